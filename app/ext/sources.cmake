# The device position over the geolocation channel.
target_sources(app PRIVATE ext/position.cpp ext/position.h)
# Push messages (no push service on the desktop).
target_sources(app PRIVATE pushes.cpp pushes.h)

# A one-shot gate coroutines await.
target_sources(app PRIVATE ext/wait_gate.h ext/bounded_wait.h)

# The network connection the dashboard watches.
target_sources(app PRIVATE ext/connectivity.cpp ext/connectivity.h)
