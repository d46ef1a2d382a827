# The platform layer: console, biometric prompt, device and monotonic clocks, the platform the program runs
# as, position and connectivity.
target_sources(app PRIVATE
  platform/barcode_reader.cpp platform/barcode_reader.h
  platform/biometrics.cpp platform/biometrics.h
  platform/clocks.h
  platform/connectivity.cpp platform/connectivity.h
  platform/console.cpp platform/console.h
  platform/device_clock.cpp platform/device_clock.h
  platform/file_picker.cpp platform/file_picker.h
  platform/heap.cpp platform/heap.h
  platform/monotonic_clock.cpp platform/monotonic_clock.h
  platform/platform.cpp platform/platform.h
  platform/position.cpp platform/position.h
  platform/task_scheduler.cpp platform/task_scheduler.h
  platform/webcam_bridge.cpp platform/webcam_bridge.h
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# The connection is read from NetworkManager over the system bus.
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_link_libraries(app PRIVATE Qt6::DBus)
