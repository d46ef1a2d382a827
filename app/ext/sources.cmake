# The device position over the geolocation channel.
target_sources(app PRIVATE ext/position.cpp ext/position.h)
