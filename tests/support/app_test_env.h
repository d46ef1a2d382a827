#pragma once
// The one fixture of the tests that talk to the simulator: the simulator on a loopback port over real
// HTTPS/WSS, the application pointed at it, a throwaway data folder, an in-memory credential store, the
// console lines of the run caught (to prove that no secret reaches them), and a fresh device state per test.
#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

#include "api/api_repo_provider.h"
#include "common/ext.h"
#include "console_lines.h"
#include "models/mark.h"
#include "own_services.h"
#include "platform/clocks.h"
#include "platform/console.h"
#include "shell/navigator.h"
#include "shell/program_host.h"
#include "shell/state_facade.h"
#include "shell/widgets/toast_utils.h"
#include "sim_fixture.h"
#include "storage/app_paths.h"
#include "storage/backend_pathway.h"
#include "storage/local_storage.h"
#include "storage/secure_store.h"
#include "storage/session.h"
#include "storage/user_preferences.h"

namespace darnovi::test {

inline constexpr const char* kPhone1 = "79990000001";
inline constexpr const char* kPassword1 = "Demo-2026!";
inline constexpr const char* kPhone2 = "79990000002";
inline constexpr const char* kPassword2 = "Second-2026!";
inline constexpr const char* kDemoPhone = kPhone1;
inline constexpr const char* kDemoPassword = kPassword1;
inline constexpr const char* kEmployee1 = "9c4d2a30-0000-4000-8000-300000000001";

// The n-th mark of a test queue: the demo employee, an arrival at object "obj-n".
inline MarkRequest testMark(int n) {
    MarkRequest m;
    m.employee_uuid = QString(kEmployee1);
    m.object_uuid = QStringLiteral("obj-%1").arg(n);
    m.track_time = 1700000000 + n;
    m.track_type = QStringLiteral("in");
    return m;
}

// A JSON text member as a QString (empty for anything else).
inline QString js(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

struct AppTestEnv {
    QTemporaryDir dir;
    SimFixture sim;
    // The console lines of the run, caught for the fixture's whole life.
    ConsoleLines lines;
    // The local stores of the run, the same for the test and the program it opens.
    LocalStorage storage;
    // The clocks of the test's root: its program-wide services and the repositories a test makes read them.
    Clocks clocks;

    // Call from initTestCase, before anything builds a repository. The program's data folder is `dataFolder`
    // when given (a second process of the test going on with the first one's files), else a fresh one.
    bool start(const QString& dataFolder = QString()) {
        if (!dir.isValid() || !sim.start()) return false;
        sim.exportAppEnvironment();
        trustLocalCaByDefault();
        qputenv("PELWICK_DATA_DIR", (dataFolder.isEmpty() ? dir.path() : dataFolder).toUtf8());
        storage.secure().setStore(std::make_unique<MemorySecureStore>(true));
        QCoro::waitFor(storage.session().initPrefs());
        // The program's offline mark queue in the data folder, the one the hard logout empties.
        _markStore = std::make_unique<MarksDataBaseService>();
        _markQueue = std::make_unique<MarkQueue>(*_markStore);
        storage.session().emptyMarkQueue = [queue = _markQueue.get()] { return queue->emptyForLogout(); };
        return true;
    }

    // The journal entries of HTTP calls to paths starting with the prefix (control calls are never there).
    std::vector<Json> calls(const QString& pathPrefix = QStringLiteral("/")) const {
        std::vector<Json> out;
        for (const Json& e : sim.journal()) {
            if (e.value("kind", "") != "http") continue;
            if (!js(e.value("path", Json())).startsWith(pathPrefix)) continue;
            out.push_back(e);
        }
        return out;
    }

    // Queues one answer: status and JSON body (a string body is sent raw).
    void answer(const char* method, const QString& path, int status, const Json& body, int count = 1) {
        Json cannedAnswer{{"method", method},
                          {"path", path.toStdString()},
                          {"status", status},
                          {"body", body},
                          {"count", count}};
        QString error;
        QVERIFY2(sim.queueAnswer(cannedAnswer, &error), qPrintable(error));
    }

    // Queues a raw answer (status, body as sent, JSON content type), or a connection closed without an
    // answer.
    void rawAnswer(const char* method, const char* path, int status, const QString& body, bool drop) {
        Json cannedAnswer{{"method", method}, {"path", path}};
        if (drop) {
            cannedAnswer["drop"] = "close";
            // The network layer resends an idempotent request whose connection closed unanswered; a POST goes
            // out once.
            if (QByteArray(method) != "POST") cannedAnswer["count"] = 4;
        } else {
            cannedAnswer["status"] = status;
            cannedAnswer["body"] = body.toStdString();
            cannedAnswer["headers"] = Json{{"Content-Type", "application/json"}};
        }
        QString error;
        QVERIFY2(sim.queueAnswer(cannedAnswer, &error), qPrintable(error));
    }

    // A device that never signed in, a simulator back at its seed, no toast showing, an empty navigation
    // stack.
    void fresh() {
        sim.request("POST", "/__sim/reset");
        QCoro::waitFor(prefs().removeUser());
        prefs().saveCurrentServer(QStringLiteral(""));
        storage.secure().setStore(std::make_unique<MemorySecureStore>(true));
        Session& s = storage.session();
        s.passTemp.clear();
        s.phoneTemp.clear();
        s.isPasswordExpired = false;
        clocks.device.setForTesting({});
        if (_program) {
            while (_program->navigator.pop()) {
            }
            _program->toastTime.skip();  // the last test's toast is over
        }
        lines.clear();
    }

    // The preferences and the secrets of the test's storage, the program's too.
    UserPreferences prefs() { return storage.preferences(); }
    SecureKeys& secure() { return storage.secure(); }

    // The repository of services() (the test's program-wide one).
    ApiRepoProvider& repo() { return services().repository(); }

    // The running program's services (made on first use, after start()), to hand to a screen's state.
    AppServices& services() {
        if (!_program) _program = std::make_unique<ProgramServices>(markQueue(), storage, clocks);
        return *_program;
    }
    // The program's offline mark queue (over marks.json in the data folder), made by start().
    MarkQueue& markQueue() { return *_markQueue; }
    // What a program the test opens is handed (pelwick::EngineProject::hostObject): these stores, and
    // `platform` to run as. Made on first use and kept as long as the env.
    ProgramHost& host(Platform platform) {
        std::unique_ptr<ProgramHost>& made = _hosts[platform];
        if (!made) made = std::make_unique<ProgramHost>(storage, platform);
        return *made;
    }

    void queue(const Json& cannedAnswer) {
        QString error;
        QVERIFY2(sim.queueAnswer(cannedAnswer, &error), qPrintable(error));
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
        for (const QString& line : lines.all())
            if (line.contains(secret)) return false;
        return true;
    }

    // Signs the demo employee in through the app-wide repository.
    bool signInDemo() {
        const BaseModel<AuthData> r = QCoro::waitFor(repo().login(kDemoPhone, kDemoPassword));
        return r.data && r.data->user;
    }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Finds a header of a journal entry regardless of case.
    static std::optional<std::string> header(const Json& entry, const std::string& name) {
        if (!entry.contains("headers")) return std::nullopt;
        for (auto it = entry["headers"].begin(); it != entry["headers"].end(); ++it) {
            if (QString::fromStdString(it.key()).compare(QString::fromStdString(name), Qt::CaseInsensitive) ==
                0)
                return it.value().get<std::string>();
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<MarksDataBaseService> _markStore;
    std::unique_ptr<MarkQueue> _markQueue;
    std::unique_ptr<ProgramServices> _program;
    std::map<Platform, std::unique_ptr<ProgramHost>> _hosts;
};

}  // namespace darnovi::test
