# The server layer: the HTTP client, the endpoints, the demand channel, the repository facade and the traffic log.
target_sources(app PRIVATE
  api/api_repo_provider.cpp api/api_repo_provider.h
  api/demand_contracts.h
  api/http_client.cpp api/http_client.h
  api/http_date.cpp api/http_date.h
  api/http_traffic.cpp api/http_traffic.h
  api/repo_support.h
  api/api_repo_operations.cpp
  api/api_repo_ws.cpp
)
# The generated QML type registration includes headers by their file names.
target_include_directories(app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
