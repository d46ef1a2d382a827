#pragma once
// Six quick taps on the dashboard logo or the add-document title open the traffic inspector (see
// server_gesture.h for the series rule).
#include "shell/server_gesture.h"

namespace darnovi {

class InspectorGesture : public TapGesture {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int kThreshold = 4;
    explicit InspectorGesture(QObject* parent = nullptr) : TapGesture(kThreshold, parent) {}

protected:
    // Opens the inspector (TrafficLauncher).
    void fired() override;
};

}  // namespace darnovi
