# The dashboard: the home screen after sign-in.
target_sources(app PRIVATE
  ui/dashboard/dashboard_screen_state.cpp ui/dashboard/dashboard_screen_state.h
  ui/dashboard/mark_argument.h
)
qt_target_qml_sources(app
  QML_FILES
    ui/dashboard/DashboardScreen.qml
    ui/dashboard/DashboardCard.qml
    ui/dashboard/MarkSheets.qml
  RESOURCES
    assets/images/dv_qr_code.svg
    assets/images/dv_nosignal.svg
    assets/images/dv_market_card.svg
    assets/images/dv_cal_card.svg
    assets/images/dv_recognition.svg
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui/dashboard)
