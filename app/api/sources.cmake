# The server layer: the HTTP client and its interceptors.
target_sources(app PRIVATE
  api/http_client.cpp api/http_client.h
)
