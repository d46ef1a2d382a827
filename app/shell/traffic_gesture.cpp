#include "shell/traffic_gesture.h"

#include "shell/traffic_launcher.h"

namespace darnovi {

void InspectorGesture::fired() {
    TrafficLauncher::instance().open();
}

}  // namespace darnovi
