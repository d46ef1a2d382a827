#pragma once
// Qt's animations on a clock that only the test moves. While a HeldAnimations lives, every animation of the
// thread (Qt Quick's transitions and behaviours, a popup's enter and exit among them) stands still between
// the test's steps: a test that needs a moving item at some position steps the clock until the item is there
// and acts, whatever frame rate the machine manages (a wait for a frame in which the item passes a point
// misses it on a machine that drops frames). Release it to let the animations run on the real clock again.
//
// Qt reads the wall clock instead of the installed driver whenever its driver stands stopped: when no
// animation runs, and when the only ones running are pauses (the toast's hold). An animation that starts then
// first receives the wall time that passed meanwhile, tens of milliseconds on a loaded machine, and a 200 ms
// opening stepped to 180 ms would already have ended. A keeper animation of our own runs for as long as the
// clock is held, so the driver runs and every animation moves by the test's steps alone.
//
// Qt takes one installed driver per thread: where a render loop has installed its own (a threaded loop, a
// fixed animation step), ours is refused with only a warning and the animations keep the real clock. Then
// the test fails here, at the clock's construction, instead of stepping a clock that moves nothing.
#include <QAnimationDriver>
#include <QCoreApplication>
#include <QTest>
#include <QVariantAnimation>

#include <climits>

#include <functional>

namespace darnovi::test {

class HeldAnimations : public QAnimationDriver {
public:
    // One frame of a 60 Hz display.
    static constexpr int kFrameMs = 16;

    HeldAnimations() {
        install();
        _keeper.setStartValue(0);
        _keeper.setEndValue(1);
        _keeper.setDuration(INT_MAX);
        _keeper.setLoopCount(-1);
        _keeper.start();
        // The keeper starts over a turn or two of the event loop; the first tick after hands the wall time
        // that passed since the last one to whatever ran. From then on only the steps move the clock.
        for (int turns = 0; turns < 100 && !isRunning(); ++turns) step(0);
        // Qt starts only the driver it took: ours standing still means another one holds the thread.
        if (!isRunning()) {
            _installed = false;
            _keeper.stop();
            QTest::qFail(
                "the held animation clock was not installed: another animation driver runs this "
                "thread",
                __FILE__, __LINE__);
            return;
        }
        step(0);
    }
    ~HeldAnimations() override { release(); }
    HeldAnimations(const HeldAnimations&) = delete;
    HeldAnimations& operator=(const HeldAnimations&) = delete;

    // The animations run on the real clock again, from where they stand.
    void release() {
        if (!_installed) return;
        _installed = false;
        _keeper.stop();
        uninstall();
    }

    qint64 elapsed() const override { return _ms; }

    // Moves every animation `ms` on (the animations that start meanwhile are started first).
    void step(int ms = kFrameMs) {
        QCoreApplication::processEvents();
        _ms += ms;
        advance();
        QCoreApplication::processEvents();
    }

    // Steps a frame at a time until `reached` holds, at most `limitMs` of animation time (time on this clock,
    // not the machine's): whether it held.
    bool stepUntil(const std::function<bool()>& reached, int limitMs) {
        if (!_installed) return false;
        for (int ms = 0; !reached(); ms += kFrameMs) {
            if (ms >= limitMs) return false;
            step();
        }
        return true;
    }

private:
    QVariantAnimation _keeper;
    qint64 _ms = 0;
    bool _installed = true;
};

}  // namespace darnovi::test
