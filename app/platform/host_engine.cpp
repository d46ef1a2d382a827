#include "platform/host_engine.h"

#include "pelwick/engine.h"

namespace darnovi {

namespace {
pelwick::Engine* g_engine = nullptr;
}

pelwick::Engine* hostEngine() {
    return g_engine;
}

void setHostEngine(pelwick::Engine* engine) {
    g_engine = engine;
}

pelwick::Messenger* hostMessenger() {
    return g_engine ? &g_engine->messenger() : nullptr;
}

}  // namespace darnovi
