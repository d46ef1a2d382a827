# Local state and shared non-screen pieces: paths, preferences, secure keys, the four JSON stores, the server
# sets, the string table, the session and the shared helpers. Paths are relative to app/.
if(NOT TARGET Qt6Keychain::Qt6Keychain)
  find_package(Qt6Keychain REQUIRED)
endif()
target_link_libraries(app PUBLIC Qt6Keychain::Qt6Keychain)
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_paths.cpp ${CMAKE_CURRENT_LIST_DIR}/app_paths.h
  ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp ${CMAKE_CURRENT_LIST_DIR}/atomic_file.h
  ${CMAKE_CURRENT_LIST_DIR}/backend_pathway.cpp ${CMAKE_CURRENT_LIST_DIR}/backend_pathway.h
  ${CMAKE_CURRENT_LIST_DIR}/preferences_store.cpp ${CMAKE_CURRENT_LIST_DIR}/preferences_store.h
  ${CMAKE_CURRENT_LIST_DIR}/secure_store.cpp ${CMAKE_CURRENT_LIST_DIR}/secure_store.h
  ${CMAKE_CURRENT_LIST_DIR}/user_preferences.cpp ${CMAKE_CURRENT_LIST_DIR}/user_preferences.h
  ${CMAKE_CURRENT_LIST_DIR}/local_stores.cpp ${CMAKE_CURRENT_LIST_DIR}/local_stores.h
  ${CMAKE_CURRENT_LIST_DIR}/../session.cpp ${CMAKE_CURRENT_LIST_DIR}/../session.h
  ${CMAKE_CURRENT_LIST_DIR}/../locale_table.cpp ${CMAKE_CURRENT_LIST_DIR}/../locale_table.h
  ${CMAKE_CURRENT_LIST_DIR}/../ext/console.cpp ${CMAKE_CURRENT_LIST_DIR}/../ext/console.h
  ${CMAKE_CURRENT_LIST_DIR}/../ext/ext.cpp ${CMAKE_CURRENT_LIST_DIR}/../ext/ext.h
)
