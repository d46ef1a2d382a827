# Attendance marks: the mark handler, the offline mark queue and its resend, and the marking screens.
target_sources(app PRIVATE
  marks/background_resend.cpp marks/background_resend.h
  marks/camera_preview.cpp marks/camera_preview.h
  marks/capture_camera.cpp marks/capture_camera.h
  marks/capture_mode.cpp marks/capture_mode.h
  marks/face_capture.cpp marks/face_capture.h
  marks/mark_argument.h
  marks/mark_camera.cpp marks/mark_camera.h
  marks/mark_handler.cpp marks/mark_handler.h
  marks/mark_queue.cpp marks/mark_queue.h
  marks/mark_result_states.cpp marks/mark_result_states.h
  marks/mark_send.cpp marks/mark_send.h
  marks/marks_screen_base.cpp marks/marks_screen_base.h
  marks/marks_screen_state.cpp marks/marks_screen_state.h
  marks/marks_screen_win_state.cpp marks/marks_screen_win_state.h
  marks/objects_list_model.cpp marks/objects_list_model.h
  marks/photo_capture.cpp marks/photo_capture.h
  marks/qr_capture.cpp marks/qr_capture.h
  marks/sign_in_state.cpp marks/sign_in_state.h
  marks/scanner_overlay.cpp marks/scanner_overlay.h
  marks/scanner_screen_windows_state.cpp marks/scanner_screen_windows_state.h
  marks/trusted_time.cpp marks/trusted_time.h
  marks/webcam_page.cpp marks/webcam_page.h
)
# The desktop webcam page and the pieces of the phone QR scanner view.
qt_target_qml_sources(app
  QML_FILES
    marks/ScannerErrorView.qml
    marks/ScannerOverlayView.qml
    marks/ScannerScreenWindows.qml
)
qt_target_qml_sources(app
  QML_FILES
    marks/GeoPin.qml
    marks/GlobalSearchChooseScreen.qml
    marks/MarkButton.qml
    marks/MarkPill.qml
    marks/MarkQueueScreen.qml
    marks/MarksScreen.qml
    marks/MarksScreenView.qml
    marks/MarksScreenWin.qml
    marks/RecErrorScreen.qml
    marks/RecStatusView.qml
    marks/RecSuccessScreen.qml
    marks/SignIn.qml
  RESOURCES
    assets/images/arrow_left.svg
    assets/images/arrow_right.svg
    assets/images/dv_alarm.svg
    assets/images/dv_face_error_live.svg
    assets/images/dv_face_error_verify.svg
    assets/images/dv_geo.svg
    assets/images/dv_geo_off.svg
    assets/images/dv_light.svg
    assets/images/dv_signal_off.svg
    assets/images/person.svg
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
