#include "shell/server_gesture.h"

#include "platform/console.h"

namespace darnovi {

bool TapSeries::tap(qint64 nowMs) {
    bool fire = false;
    if (nowMs - _lastTapMs >= kQuickTapMs) {
        _count = 0;
    } else {
        consoleLine(QStringLiteral("Consecutive tap"));
        ++_count;
        consoleLine(QStringLiteral("taps = %1").arg(_count));
        fire = _count > _threshold;
    }
    _lastTapMs = nowMs;
    return fire;
}

TapGesture::TapGesture(int threshold, QObject* parent) : QObject(parent), _series(threshold, 0) {
    _since.start();
}

void TapGesture::tap() {
    const bool fire = _series.tap(_since.elapsed());
    emit countChanged();
    if (!fire) return;
    fired();
    emit triggered();
}

}  // namespace darnovi
