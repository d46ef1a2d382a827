# The server layer: the HTTP client and its interceptors, the repository, the traffic inspector and the
# shared state holders.
target_sources(app PRIVATE
  api/http_client.cpp api/http_client.h
  api/http_date.cpp api/http_date.h
  api/http_traffic.cpp api/http_traffic.h
  api/repo_support.h
  api/api_repo_provider.cpp api/api_repo_provider.h
  api/api_repo_operations.cpp
  api/api_repo_ws.cpp
  api/typed_preferences.cpp
  api/demands_provider.cpp api/demands_provider.h
  api/user_provider.cpp api/user_provider.h
  api/background_resend.cpp api/background_resend.h
  biometrics/mark_handler.cpp biometrics/mark_handler.h
)
