# The sign-in area: the start-up gate, the login, recovery and new-password screens, the hidden gestures, and
# the top-level files of the shell (home_widget, server_gesture, traffic_gesture, shell_clock).
target_sources(app PRIVATE
  home_widget.cpp home_widget.h
  server_gesture.cpp server_gesture.h
  traffic_gesture.cpp traffic_gesture.h
  shell_clock.cpp shell_clock.h
  ui/login/shell_services.cpp ui/login/shell_services.h
  ui/login/password_rules.cpp ui/login/password_rules.h
  ui/login/new_password_context.cpp ui/login/new_password_context.h
  ui/login/new_password_screen_state.cpp ui/login/new_password_screen_state.h
  ui/login/login_screen_state.cpp ui/login/login_screen_state.h
  ui/login/forgot_password_screen_state.cpp ui/login/forgot_password_screen_state.h
  ui/login/server_menu_state.cpp ui/login/server_menu_state.h
)
qt_target_qml_sources(app
  QML_FILES
    ui/login/HomeWidget.qml
    ui/login/LoginScreen.qml
    ui/login/ForgotPasswordScreen.qml
    ui/login/NewPasswordScreen.qml
    ui/login/RecoveryNewPasswordScreen.qml
    ui/login/NewCodePasswordScreen.qml
    ui/login/ProfileNewPasswordScreen.qml
  RESOURCES
    assets/images/dv_login_icon.svg
    assets/images/ic_warning.svg
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui/login)
