# The PIN screens.
target_sources(app PRIVATE
  ui/passcode/passcode_screen_state.cpp ui/passcode/passcode_screen_state.h
  ui/passcode/lock_screen.cpp ui/passcode/lock_screen.h
)
qt_target_qml_sources(app
  QML_FILES
    ui/passcode/PasscodeScreen.qml
    ui/passcode/PinSetupPopup.qml
  RESOURCES
    assets/icons/close.svg
    assets/icons/backspace.svg
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui/passcode)
