#pragma once
// The hidden tap gestures. A series of quick taps (each less than 300 ms after the one before) fires an
// action once the count passes a threshold, and again at every further quick tap of the same series; a tap
// after a pause starts a new series at 0. ServerGesture (threshold 8: the 10th quick tap) wraps the login
// logo and opens the server menu; InspectorGesture (threshold 4: the 6th) opens the traffic inspector.
#include <QElapsedTimer>
#include <QObject>
#include <QQmlEngine>

namespace darnovi {

class TapSeries {
public:
    static constexpr qint64 kQuickTapMs = 300;
    // madeAtMs: the time the element was made; a first tap within 300 ms of it counts up. The times are
    // those of one steady count (the gesture's: milliseconds since it was made).
    TapSeries(int threshold, qint64 madeAtMs) : _threshold(threshold), _lastTapMs(madeAtMs) {}
    // One tap at `nowMs`; true when the action runs for it.
    bool tap(qint64 nowMs);
    int count() const { return _count; }

private:
    int _threshold;
    int _count = 0;
    qint64 _lastTapMs;
};

// A hidden gesture for QML: tap() for each tap on its element; triggered() when the series fires.
class TapGesture : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    Q_INVOKABLE void tap();
    int count() const { return _series.count(); }

signals:
    void triggered();
    void countChanged();

protected:
    TapGesture(int threshold, QObject* parent);
    // The gesture's own action, run before triggered().
    virtual void fired() {}

private:
    // The intervals between taps, since the gesture was made.
    QElapsedTimer _since;
    TapSeries _series;
};

// The login logo's detector; QML opens the menu on triggered().
class ServerGesture : public TapGesture {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int kThreshold = 8;
    explicit ServerGesture(QObject* parent = nullptr) : TapGesture(kThreshold, parent) {}
};

}  // namespace darnovi
