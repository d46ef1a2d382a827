# Face detection and recognition: frame preparation, detector, embeddings, services, camera and painter.
target_link_libraries(app PUBLIC Qt6::Concurrent)
target_sources(app PRIVATE
  face/anchors.cpp face/anchors.h
  face/camera_service.cpp face/camera_service.h
  face/face_detection.cpp face/face_detection.h
  face/face_detection_service.cpp face/face_detection_service.h
  face/face_log.h
  face/face_net_service.cpp face/face_net_service.h
  face/face_painter.cpp face/face_painter.h
  face/image_utils.cpp face/image_utils.h
  face/reference_embeddings.cpp face/reference_embeddings.h
  face/short_range_detector.cpp face/short_range_detector.h
  face/tflite_runtime.cpp face/tflite_runtime.h
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The TensorFlow Lite C library goes to bin/blobs/ and the embedding and detector models among the engine's
# assets, from what scripts/setup fetched. A missing one is left out: the application then says so and finds no face.
set(PELWICK_FACE_ASSETS_DIR "${PELWICK_BIN_DIR}/data/engine_assets/assets" CACHE INTERNAL "")
set(_face_outputs)
# Copies one fetched file into the build tree when it exists, and warns when it does not (but in the fuzz build,
# whose targets run no model and load no library).
function(pelwick_face_runtime_file source dir name)
  if(EXISTS "${source}")
    add_custom_command(OUTPUT "${dir}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${dir}/${name}"
      DEPENDS "${source}" VERBATIM)
    set(_face_outputs ${_face_outputs} "${dir}/${name}" PARENT_SCOPE)
  elseif(NOT PELWICK_FUZZ)
    message(WARNING "face: ${source} is missing; run scripts/setup")
  endif()
endfunction()
pelwick_face_runtime_file("${PELWICK_DEPS_DIR}/blobs/libtensorflowlite_c.so" "${PELWICK_BIN_DIR}/blobs"
  libtensorflowlite_c.so)
pelwick_face_runtime_file("${PELWICK_DEPS_DIR}/models/MobileFaceNet.tflite" "${PELWICK_FACE_ASSETS_DIR}"
  mobilefacenet.tflite)
pelwick_face_runtime_file("${PELWICK_DEPS_DIR}/models/face_detection_short_range.tflite"
  "${PELWICK_FACE_ASSETS_DIR}" face_detection_short_range.tflite)
add_custom_target(face_runtime_files ALL DEPENDS ${_face_outputs})
add_dependencies(app face_runtime_files)
