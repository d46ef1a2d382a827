# The holders the screens observe: sign-in notifier, current user, demand lists.
target_sources(app PRIVATE
  state/auth_state.h
  state/demands_provider.cpp state/demands_provider.h
  state/user_provider.cpp state/user_provider.h
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
