# The shell: root view, start-up gate, navigator and route table, toast, shared elements, hidden server menu and traffic inspector.
target_sources(app PRIVATE
  shell/app_runtime.cpp shell/app_runtime.h
  shell/app_services.cpp shell/app_services.h
  shell/device_services.cpp shell/device_services.h
  shell/home_widget.cpp shell/home_widget.h
  shell/navigator.cpp shell/navigator.h
  shell/popup_keys.cpp shell/popup_keys.h
  shell/program_host.cpp shell/program_host.h
  shell/server_gesture.cpp shell/server_gesture.h
  shell/server_menu_state.cpp shell/server_menu_state.h
  shell/session_end.cpp shell/session_end.h
  shell/shell_services.cpp shell/shell_services.h
  shell/state_facade.cpp shell/state_facade.h
  shell/traffic_gesture.cpp shell/traffic_gesture.h
  shell/traffic_launcher.cpp shell/traffic_launcher.h
  shell/transition_presses.cpp shell/transition_presses.h
  shell/widgets/round_image.cpp shell/widgets/round_image.h
  shell/widgets/toast_utils.cpp shell/widgets/toast_utils.h
)
set_source_files_properties(shell/widgets/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
qt_target_qml_sources(app
  QML_FILES
    shell/HomeWidget.qml
    shell/Main.qml
    shell/MainBody.qml
    shell/PlaceholderScreen.qml
    shell/SplashScreen.qml
    shell/TrafficScreen.qml
    shell/widgets/AnimatedView.qml
    shell/widgets/BaseTextInput.qml
    shell/widgets/ControlText.qml
    shell/widgets/DoubleGrayCard.qml
    shell/widgets/GrayButton2.qml
    shell/widgets/GrayCard.qml
    shell/widgets/PasswordTextInput.qml
    shell/widgets/PrimaryButton.qml
    shell/widgets/SettingItem.qml
    shell/widgets/Theme.qml
    shell/widgets/Toast.qml
  RESOURCES
    assets/images/dv_logo.svg
    assets/images/dv_nophoto1.svg
    assets/icons/visibility.svg
    assets/icons/visibility_off.svg
    assets/icons/chevron_right.svg
    assets/icons/calendar.svg
    assets/icons/clock.svg
    assets/icons/arrow_back.svg
    assets/icons/close.svg
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/widgets)
