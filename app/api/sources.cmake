# The server layer: the HTTP client, the request path (ApiClient, one declaration per endpoint grouped by
# domain), the demand channel, the repository facade and the traffic log.
target_sources(app PRIVATE
  api/api_client.cpp api/api_client.h
  api/api_repo_provider.cpp api/api_repo_provider.h
  api/demand_contracts.h
  api/api_result.h
  api/endpoint.h
  api/endpoints.h
  api/endpoints_demands.cpp
  api/endpoints_documents.cpp
  api/endpoints_marks.cpp
  api/endpoints_profile.cpp
  api/endpoints_signin.cpp
  api/http_client.cpp api/http_client.h
  api/http_date.cpp api/http_date.h
  api/http_traffic.cpp api/http_traffic.h
  api/api_repo_operations.cpp
  api/demand_channel.cpp api/demand_channel.h
  api/reconnect_backoff.h
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
