/*
 * Opens the traffic inspector through the shared TrafficLauncher when fired() runs.
 */
#include "traffic_gesture.h"

#include "ui/traffic/traffic_launcher.h"

namespace darnovi {

void InspectorGesture::fired() {
    TrafficLauncher::instance().open();
}

}  // namespace darnovi
