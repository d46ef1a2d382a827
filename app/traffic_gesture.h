#pragma once
// Six quick taps on the dashboard logo or the add-document title open the traffic inspector (see
// server_gesture.h for the series rule).
#include "server_gesture.h"

namespace darnovi {

class InspectorGesture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    static constexpr int kThreshold = 4;
    explicit InspectorGesture(QObject* parent = nullptr);
    // Counts the tap; on the 6th quick one opens the inspector (TrafficLauncher) and emits triggered().
    Q_INVOKABLE void tap();
    int count() const { return _series.count(); }

signals:
    void triggered();
    void countChanged();

private:
    TapSeries _series;
};

}  // namespace darnovi
