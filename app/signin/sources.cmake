# Sign-in: login, recovery by code or temporary password, new-password screens, PIN pad and PIN set-up.
target_sources(app PRIVATE
  signin/forgot_password_screen_state.cpp signin/forgot_password_screen_state.h
  signin/lock_screen.cpp signin/lock_screen.h
  signin/login_screen_state.cpp signin/login_screen_state.h
  signin/new_password_context.cpp signin/new_password_context.h
  signin/new_password_screen_state.cpp signin/new_password_screen_state.h
  signin/passcode_screen_state.cpp signin/passcode_screen_state.h
  signin/password_rules.cpp signin/password_rules.h
)
qt_target_qml_sources(app
  QML_FILES
    signin/ForgotPasswordScreen.qml
    signin/LoginScreen.qml
    signin/NewCodePasswordScreen.qml
    signin/NewPasswordScreen.qml
    signin/PasscodeScreen.qml
    signin/PinSetupPopup.qml
    signin/ProfileNewPasswordScreen.qml
    signin/RecoveryNewPasswordScreen.qml
  RESOURCES
    assets/icons/backspace.svg
    assets/images/dv_login_icon.svg
    assets/images/ic_warning.svg
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
