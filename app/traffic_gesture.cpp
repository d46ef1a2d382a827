#include "traffic_gesture.h"

#include "shell_clock.h"
#include "ui/traffic/traffic_launcher.h"

namespace darnovi {

InspectorGesture::InspectorGesture(QObject* parent) : QObject(parent), _series(kThreshold, deviceNowMs()) {}

void InspectorGesture::tap() {
    const bool fire = _series.tap(deviceNowMs());
    emit countChanged();
    if (!fire) return;
    TrafficLauncher::instance().open();
    emit triggered();
}

}  // namespace darnovi
