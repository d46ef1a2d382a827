# Face detection and recognition.
target_sources(app PRIVATE
  biometrics/face_detection/anchors.cpp biometrics/face_detection/anchors.h
  biometrics/face_detection/face_detection.cpp biometrics/face_detection/face_detection.h
  biometrics/face_detection/face_detection_service.cpp biometrics/face_detection/face_detection_service.h
  biometrics/face_detection/face_log.h
  biometrics/face_detection/face_net_service.cpp biometrics/face_detection/face_net_service.h
  biometrics/face_detection/image_utils.cpp biometrics/face_detection/image_utils.h
  ext/platform.cpp ext/platform.h
  biometrics/face_detection/reference_embeddings.cpp biometrics/face_detection/reference_embeddings.h
  biometrics/face_detection/tflite_runtime.cpp biometrics/face_detection/tflite_runtime.h
  biometrics/camera_service.cpp biometrics/camera_service.h
  biometrics/face_painter.cpp biometrics/face_painter.h
  biometrics/employee_fetchers.cpp biometrics/employee_fetchers.h
)
target_link_libraries(app PUBLIC Qt6::Concurrent)
# The QML type registrations include the painter by its file name.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The TensorFlow Lite C library goes to bin/blobs/ and the embedding model among the engine's assets, from
# what scripts/setup fetched. A missing one is left out: the application then says so and finds no face.
set(PELWICK_FACE_ASSETS_DIR "${PELWICK_BIN_DIR}/data/engine_assets/assets" CACHE INTERNAL "")
set(_face_outputs)
# Copies one fetched file into the build tree when it exists, and warns when it does not.
function(pelwick_face_runtime_file source dir name)
  if(EXISTS "${source}")
    add_custom_command(OUTPUT "${dir}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${dir}/${name}"
      DEPENDS "${source}" VERBATIM)
    set(_face_outputs ${_face_outputs} "${dir}/${name}" PARENT_SCOPE)
  else()
    message(WARNING "face: ${source} is missing; run scripts/setup")
  endif()
endfunction()
pelwick_face_runtime_file("${PELWICK_DEPS_DIR}/blobs/libtensorflowlite_c.so" "${PELWICK_BIN_DIR}/blobs"
  libtensorflowlite_c.so)
pelwick_face_runtime_file("${PELWICK_DEPS_DIR}/models/MobileFaceNet.tflite" "${PELWICK_FACE_ASSETS_DIR}"
  mobilefacenet.tflite)
add_custom_target(face_runtime_files ALL DEPENDS ${_face_outputs})
add_dependencies(app face_runtime_files)
