# Local state: paths, preferences, secure keys, the local JSON files, the server sets, the session and the logouts.
if(NOT TARGET Qt6Keychain::Qt6Keychain)
  find_package(Qt6Keychain REQUIRED)
endif()
target_link_libraries(app PUBLIC Qt6Keychain::Qt6Keychain)
target_sources(app PRIVATE
  storage/app_paths.cpp storage/app_paths.h
  storage/atomic_file.cpp storage/atomic_file.h
  storage/backend_pathway.cpp storage/backend_pathway.h
  storage/demand_seen.cpp
  storage/data_folder.cpp storage/data_folder.h
  storage/local_storage.cpp storage/local_storage.h
  storage/local_stores.cpp storage/local_stores.h
  storage/peer_names.cpp storage/peer_names.h
  storage/preferences_store.cpp storage/preferences_store.h
  storage/secure_store.cpp storage/secure_store.h
  storage/session.cpp storage/session.h
  storage/user_preferences.cpp storage/user_preferences.h
  storage/typed_preferences.cpp
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
