#pragma once
// The engine the application runs in, as the platform services see it: its messenger reaches the native
// plug-ins (geolocation, camera, monotonic clock) and its assets folder holds the models. Set once by the
// library's entry; null in tests that run without an engine.
namespace pelwick {
class Engine;
class Messenger;
}  // namespace pelwick

namespace darnovi {

pelwick::Engine* hostEngine();
void setHostEngine(pelwick::Engine* engine);
// The engine's messenger, or null without an engine.
pelwick::Messenger* hostMessenger();

}  // namespace darnovi
