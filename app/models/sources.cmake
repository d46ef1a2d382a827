# Server and file records, the result types and their decoders.
target_sources(app PRIVATE
  models/absense.cpp models/absense.h
  models/base_model.h
  models/dates.cpp models/dates.h
  models/decode.cpp models/decode.h
  models/demand.cpp models/demand.h
  models/demand_messages.cpp models/demand_messages.h
  models/documents.cpp models/documents.h
  models/json_io.cpp models/json_io.h
  models/mark.cpp models/mark.h
  models/object.cpp models/object.h
  models/organization_settings.cpp models/organization_settings.h
  models/password.cpp models/password.h
  models/pdn.cpp models/pdn.h
  models/proxy.cpp models/proxy.h
  models/push.cpp models/push.h
  models/reference.cpp models/reference.h
  models/server_error.cpp models/server_error.h
  models/user.cpp models/user.h
  models/user_data.cpp models/user_data.h
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
