# Shared helpers below every domain: coroutine gates, bounded waits, the wait for a network reply's end, the
# time source of the waits, serial reloads and work off the UI thread, date and text helpers (and the cut of
# outside texts for screens), the string table, pictures drawn over white and written as JPEG.
target_sources(app PRIVATE
  common/bounded_wait.h
  common/ext.cpp common/ext.h
  common/locale_table.cpp common/locale_table.h
  common/off_thread.h
  common/on_white.cpp common/on_white.h
  common/reply_end.h
  common/serial_reload.h
  common/shown_text.cpp common/shown_text.h
  common/time_source.cpp common/time_source.h
  common/wait_gate.h
  common/while_alive.h
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
