#include "shell/traffic_gesture.h"

#include "shell/app_services.h"
#include "shell/traffic_launcher.h"

#include <QQmlEngine>

namespace darnovi {

void InspectorGesture::fired() {
    // The gesture lives in a screen of the engine whose services hold the launcher.
    if (AppServices* services = AppServices::of(qmlEngine(this))) services->traffic().open();
}

}  // namespace darnovi
