# The profile: employee images, push messages, and the profile screens.
target_sources(app PRIVATE
  profile/employee_fetchers.cpp profile/employee_fetchers.h
  profile/pushes.cpp profile/pushes.h
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
