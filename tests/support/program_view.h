#pragma once
// For the tests that run the program's real QML against the simulator: the demo user signed in past the PIN
// offer, the program's window over the built data folder, and the warnings Qt logs on the way.
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

#include <memory>

#include "app_test_env.h"
#include "marks/mark_argument.h"
#include "pelwick/engine.h"
#include "program_services.h"
#include "shell/app_services.h"
#include "shell/navigator.h"
#include "state/user_provider.h"

namespace darnovi::test {

// Warnings and worse logged while collectWarnings is the message handler.
inline QStringList& loggedWarnings() {
    static QStringList warnings;
    return warnings;
}

inline void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) loggedWarnings() << msg;
}

// The demo user signed in and offered the PIN already: the dashboard opens alone (the program's window
// knows the user from the start, see openProgramView).
inline bool signInPastPinOffer(AppTestEnv& env) {
    if (!env.signInDemo()) return false;
    return env.prefs().saveAskPin();
}

// The program's window (720 x 980) over the data folder of this build, on the test's local stores, running
// as `platform`; see lastError() when it has no engine. A stored user is known to the program's user holder
// at once, as after the start-up gate.
inline std::unique_ptr<pelwick::ViewController> openProgramView(AppTestEnv& env,
                                                                Platform platform = runPlatform()) {
    pelwick::EngineProject project =
        pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
    project.hostObject = &env.host(platform);
    auto view = std::make_unique<pelwick::ViewController>(720, 980, project);
    if (view->engine())
        if (const std::optional<User> user = env.prefs().getUser())
            engineServices(*view).users().setUser(*user);
    return view;
}

// With PELWICK_TEST_SHOTS naming a folder, a picture of the window there as "<name>.png" once it has settled.
inline void saveTestShot(QQuickWindow& window, const QString& name) {
    const QString folder = qEnvironmentVariable("PELWICK_TEST_SHOTS");
    if (folder.isEmpty()) return;
    QTest::qWait(darnovi::test::scaledMs(400));
    window.grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Opens "/marks" for an arrival over a cleared stack ("/maybeupdate" beneath it, as the dashboard leaves it):
// first waits until `state` finds no screen of the last test, then until it finds the new one.
template <class StateOf>
bool openMarksScreen(Navigator& navigator, bool isSelf, StateOf state) {
    Argument a;
    a.isArrival = true;
    a.isSelf = isSelf;
    navigator.closeSheet();
    while (navigator.pop()) {
    }
    if (!QTest::qWaitFor([&] { return state() == nullptr; }, scaledMs(5000))) return false;
    navigator.push(QStringLiteral("/maybeupdate"));
    navigator.push(QStringLiteral("/marks"), QVariant::fromValue(a));
    return QTest::qWaitFor([&] { return state() != nullptr; }, scaledMs(10000));
}

// A test's program window: the demo user signed in past the PIN offer, the program's QML shown on the
// dashboard, and Qt's warnings collected while it is open. Tests derive from it next to QObject.
class ProgramWindow {
public:
    ~ProgramWindow() { closeProgram(); }

    // Opens the window on the dashboard, the program running as `platform`; false with the reason in
    // programError().
    bool openProgram(AppTestEnv& env, Platform platform = runPlatform()) {
        env.fresh();
        if (!signInPastPinOffer(env)) {
            _error = QStringLiteral("the demo user did not sign in");
            return false;
        }
        _previous = qInstallMessageHandler(collectWarnings);
        _view = openProgramView(env, platform);
        if (!_view->engine()) {
            _error = _view->lastError();
            return false;
        }
        window().show();
        navigator().pushAndClear(QStringLiteral("/dashboard"));
        return true;
    }
    void closeProgram() {
        if (!_view) return;
        _view.reset();
        qInstallMessageHandler(_previous);
    }
    const QString& programError() const { return _error; }
    // The services of the program in the window, and its navigator.
    AppServices& services() const { return engineServices(*_view); }
    Navigator& navigator() const { return services().navigator(); }

    QQuickWindow& window() const { return _view->engine()->window(); }
    QQuickItem* content() const { return window().contentItem(); }
    template <class T = QObject>
    T* find(const char* name) const {
        return content()->findChild<T*>(name);
    }

private:
    std::unique_ptr<pelwick::ViewController> _view;
    QtMessageHandler _previous = nullptr;
    QString _error;
};

}  // namespace darnovi::test
