# The profile: employee images, push messages, and the profile screens: the profile, settings and logout,
# notification switches, the personal QR code, personal-data requests and their history, the mark cards.
find_package(PkgConfig REQUIRED)
pkg_check_modules(APP_QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(app PRIVATE PkgConfig::APP_QRENCODE)
target_sources(app PRIVATE
  profile/data_change_history_state.cpp profile/data_change_history_state.h
  profile/data_change_state.cpp profile/data_change_state.h
  profile/document_barcodes.cpp profile/document_barcodes.h
  profile/document_edit_state.cpp profile/document_edit_state.h
  profile/document_images.cpp profile/document_images.h
  profile/document_screen_state.cpp profile/document_screen_state.h
  profile/document_texts.cpp profile/document_texts.h
  profile/documents_screen_state.cpp profile/documents_screen_state.h
  profile/employee_fetchers.cpp profile/employee_fetchers.h
  profile/marks_list_state.cpp profile/marks_list_state.h
  profile/my_qr.cpp profile/my_qr.h
  profile/net_image.cpp profile/net_image.h
  profile/notification_settings_state.cpp profile/notification_settings_state.h
  profile/pdn_change_state.cpp profile/pdn_change_state.h
  profile/profile_screen_state.cpp profile/profile_screen_state.h
  profile/pushes.cpp profile/pushes.h
  profile/settings_screen_state.cpp profile/settings_screen_state.h
)
qt_target_qml_sources(app
  QML_FILES
    profile/DataChangeHistoryScreen.qml
    profile/DataChangeScreen.qml
    profile/MarkScreen.qml
    profile/MarksListScreen.qml
    profile/MarksListWidget.qml
    profile/MyQrScreen.qml
    profile/NotificationSettingsScreen.qml
    profile/ProfileScreen.qml
    profile/SettingsScreen.qml
  RESOURCES
    assets/images/ic_green_check.svg
    assets/images/arrow_right.svg
    assets/images/arrow_left.svg
    assets/images/person.svg
    assets/icons/settings.svg
    assets/icons/logout.svg
    assets/icons/account.svg
    assets/icons/lock.svg
    assets/icons/bell.svg
    assets/icons/document.svg
    assets/icons/plus.svg
    assets/icons/history.svg
    assets/icons/pencil.svg
    assets/icons/location.svg
    assets/icons/person_pin.svg
    assets/icons/home.svg
)
qt_target_qml_sources(app
  QML_FILES
    profile/AddDocumentScreen.qml
    profile/DateWheels.qml
    profile/DocumentBarcode.qml
    profile/DocumentScreen.qml
    profile/DocumentStateIcon.qml
    profile/DocumentThumb.qml
    profile/DocumentsScreen.qml
    profile/StripWheel.qml
  RESOURCES
    assets/images/dv_delete.svg
    assets/icons/doc_approved.svg
    assets/icons/doc_declined.svg
    assets/icons/doc_pending.svg
)
# Barcodes of the documents are drawn with zxing-cpp's writer, in a module opened on the first one drawn.
add_dependencies(app zxing_module)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
