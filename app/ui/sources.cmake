# The application's shell: navigation and the shared screen elements.
target_sources(app PRIVATE
  ui/navigation/navigator.cpp ui/navigation/navigator.h
  ui/widgets/svg2.cpp ui/widgets/svg2.h
  ui/widgets/toast_utils.cpp ui/widgets/toast_utils.h
  ui/widgets/round_image.cpp ui/widgets/round_image.h
)
set_source_files_properties(ui/widgets/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
qt_target_qml_sources(app
  QML_FILES
    ui/navigation/PlaceholderScreen.qml
    ui/widgets/Toast.qml
    ui/widgets/PrimaryButton.qml
    ui/widgets/BaseTextInput.qml
    ui/widgets/PasswordTextInput.qml
    ui/widgets/GrayCard.qml
    ui/widgets/DoubleGrayCard.qml
    ui/widgets/GrayButton2.qml
    ui/widgets/SettingItem.qml
    ui/widgets/Theme.qml
  RESOURCES
    assets/images/dv_nophoto1.svg
    assets/icons/visibility.svg
    assets/icons/visibility_off.svg
    assets/icons/chevron_right.svg
    assets/icons/calendar.svg
    assets/icons/clock.svg
    assets/icons/arrow_back.svg
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui/navigation ${CMAKE_CURRENT_SOURCE_DIR}/ui/widgets)
