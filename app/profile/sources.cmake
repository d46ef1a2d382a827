# The profile: employee images, push messages, and the profile screens' state.
target_sources(app PRIVATE
  profile/document_edit_state.h
  profile/employee_fetchers.cpp profile/employee_fetchers.h
  profile/pdn_change_state.cpp profile/pdn_change_state.h
  profile/pushes.cpp profile/pushes.h
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
