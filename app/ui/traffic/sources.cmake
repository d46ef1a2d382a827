# The traffic inspector's page, opened over any screen by the hidden gestures.
target_sources(app PRIVATE
  ui/traffic/traffic_launcher.cpp ui/traffic/traffic_launcher.h
)
qt_target_qml_sources(app
  QML_FILES
    ui/traffic/TrafficScreen.qml
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui/traffic)
