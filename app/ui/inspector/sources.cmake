# The traffic inspector's page, opened over any screen by the hidden gestures.
target_sources(app PRIVATE
  ui/inspector/inspector_launcher.cpp ui/inspector/inspector_launcher.h
)
qt_target_qml_sources(app
  QML_FILES
    ui/inspector/InspectorScreen.qml
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui/inspector)
