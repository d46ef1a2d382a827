#pragma once
// What every shell test against the simulator shares: a throwaway data folder, an in-memory secure store, the
// simulator on loopback with the app's server set pointed at it, the console lines of the run (to prove that
// no secret reaches them) and a fresh device state per test.
#include "api/api_repo_provider.h"
#include "ext/console.h"
#include "ext/ext.h"
#include "session.h"
#include "shell_clock.h"
#include "sim_fixture.h"
#include "state/management/state_facade.h"
#include "storage/app_paths.h"
#include "storage/backend_pathway.h"
#include "storage/secure_store.h"
#include "storage/user_preferences.h"
#include "ui/navigation/navigator.h"
#include "ui/widgets/toast_utils.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

namespace darnovi::test {

inline constexpr const char* kDemoPhone = "79990000001";
inline constexpr const char* kDemoPassword = "Demo-2026!";

class ShellTestEnv {
public:
    QTemporaryDir dir;
    SimFixture sim;
    QStringList lines;

    // Call from initTestCase, before anything builds a repository.
    bool setUp() {
        if (!dir.isValid() || !sim.start()) return false;
        setDataDirOverride(dir.path());
        setSecureStore(std::make_unique<MemorySecureStore>(true));
        sim.exportAppEnvironment();
        applyNetworkSettings();
        QCoro::waitFor(Session::instance().initPrefs());
        setConsoleSink([this](const QString& line) { lines << line; });
        return true;
    }

    // A device that never signed in, a simulator back at its seed, no toast showing, an empty navigation
    // stack.
    void fresh() {
        sim.request("POST", "/__sim/reset");
        QCoro::waitFor(UserPreferences().removeUser());
        UserPreferences().saveCurrentServer(QStringLiteral(""));
        setSecureStore(std::make_unique<MemorySecureStore>(true));
        Session& s = Session::instance();
        s.passTemp.clear();
        s.phoneTemp.clear();
        s.isPasswordExpired = false;
        setDeviceClockForTesting({});
        while (Navigator::instance().pop()) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!ToastUtils::instance().showing(), 3000);
        lines.clear();
    }

    ApiRepoProvider& repo() { return StateFacade::_instance().repo(); }

    void queue(const Json& spec) {
        QString error;
        QVERIFY2(sim.queueAnswer(spec, &error), qPrintable(error));
    }

    // Requests the app sent with this method and path.
    QList<Json> sent(const QString& method, const QString& path) const {
        QList<Json> out;
        for (const Json& e : sim.journal())
            if (e.value("kind", "") == "http" && e.value("method", "") == method.toStdString() &&
                e.value("path", "") == path.toStdString())
                out << e;
        return out;
    }

    // No console line of the run carries the secret.
    bool consoleHides(const QString& secret) const {
        for (const QString& line : lines)
            if (line.contains(secret)) return false;
        return true;
    }

    // Signs the demo employee in through the app-wide repository.
    bool signInDemo() {
        const BaseModel<AuthData> r = QCoro::waitFor(repo().login(kDemoPhone, kDemoPassword));
        return r.data && r.data->user;
    }
};

}  // namespace darnovi::test
