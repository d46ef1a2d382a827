// Soft and hard logout over the real stores in a throwaway data folder.
#include "../support/console_lines.h"
#include "marks/mark_queue.h"
#include "platform/console.h"
#include "platform/device_clock.h"
#include "storage/app_paths.h"
#include "storage/local_storage.h"
#include "storage/local_stores.h"
#include "storage/preferences_store.h"
#include "storage/secure_store.h"
#include "storage/session.h"
#include "storage/user_preferences.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace darnovi;
using Json = nlohmann::ordered_json;

namespace {

// A file that is missing or cannot be opened gives the same empty array as an empty file, so a
// before-and-after comparison proves something only when the first reading is known to hold bytes.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A credential store that refuses every write, as a locked or broken keyring would.
class RefusingSecureStore final : public SecureStore {
public:
    // Any key reads as absent, so the store never gives back a value that a refused write might
    // have left behind.
    QCoro::Task<SecureRead> read(QString) override { co_return SecureRead{SecureStatus::NOT_FOUND, {}, {}}; }
    QCoro::Task<SecureWrite> write(QString, QString) override {
        co_return SecureWrite{SecureStatus::FAILED, "locked"};
    }
    QCoro::Task<SecureWrite> remove(QString) override {
        co_return SecureWrite{SecureStatus::FAILED, "locked"};
    }
    // Claims to be durable, so the logout meets a lasting store that fails rather than the memory
    // fallback.
    bool isDurable() const override { return true; }
};

// A working credential store that refuses to write the PIN hash only.
class PinRefusingSecureStore final : public SecureStore {
public:
    // Public so that a test can put "pi" here directly, past the refusal in write().
    MemorySecureStore values;
    QCoro::Task<SecureRead> read(QString key) override { return values.read(key); }
    QCoro::Task<SecureWrite> write(QString key, QString value) override {
        // write() is a plain function that hands on the task of either branch. A co_return here
        // would turn it into a coroutine, and the plain returns beside it would no longer compile,
        // hence the separate _refuse().
        if (key == QLatin1String("pi")) return _refuse();
        return values.write(key, value);
    }
    QCoro::Task<SecureWrite> remove(QString key) override { return values.remove(key); }
    bool isDurable() const override { return true; }

private:
    static QCoro::Task<SecureWrite> _refuse() { co_return SecureWrite{SecureStatus::FAILED, "locked"}; }
};

}  // namespace

// The tests share one data folder, one storage root and one mark queue, and nothing is torn down
// between them. Each test therefore starts with signIn(), which installs a fresh credential store
// and writes the user again, then runs a logout and compares the files, the preferences, the
// secrets and the console lines with what is expected.
class TestLogout : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    ConsoleLines _lines;
    // The program's mark queue over marks.json in the data folder, the one the hard logout empties.
    std::unique_ptr<MarksDataBaseService> _markStore;
    // Built over *_markStore and declared after it, so it is destroyed first.
    std::unique_ptr<MarkQueue> _markQueue;
    // Declared last and so destroyed first: the session's callback set in initTestCase() reaches
    // into _markQueue.
    LocalStorage _storage;

    // A signed-in user with everything the app keeps.
    void signIn() {
        // Replaces whatever store the previous test left, such as one that refuses writes, so the
        // secure writes below succeed.
        _storage.secure().setStore(std::make_unique<MemorySecureStore>(true));
        UserPreferences up = _storage.preferences();
        // By default a failing QVERIFY returns from signIn() alone: the test is marked failed, but
        // its own body still runs on.
        QVERIFY(QCoro::waitFor(up.saveToken("tok-1")));
        up.saveUserJson(
            Json{{"uuid", "u1"}, {"employee_uuid", "e1"}, {"auth_login", "+7900"}, {"visible_name", "И"}});
        up.savePhone("+79001234567");
        // Without an argument this stores false. The default is true, so a true after the hard
        // logout shows that the key is gone.
        up.saveAskPin();
        up.saveCanMakeMarks(true);
        up.saveLastTime(1700000000000);
        up.saveServerTime(1, 2, 3);
        up.saveObjectsJson(Json::array({Json{{"uuid", "o1"}}}));
        up.saveLastSentPushToken("push-1");
        // Both server addresses differ from the defaults, which lets the hard logout test see that
        // just the documents address is kept.
        up.saveCurrentServer("https://elsewhere/quarnApi/");
        up.saveCurrentDocsServer("https://elsewhere/documents-ms/");
        QVERIFY(QCoro::waitFor(securitySet(_storage.secure(), "secret", "Пароль-1")));
        QVERIFY(QCoro::waitFor(securitySet(_storage.secure(), "pi", "81dc9bdb52d04dc20036dbd8313ed055")));

        MarkQueue& marks = (*_markQueue);
        marks.load();
        QVERIFY(marks
                    .add(MarkRequest::fromJson(
                        Json{{"employee_uuid", "e1"}, {"track_time", 1}, {"track_type", "in"}}))
                    .ok);
        // With one record stored, a later "{}" in emb.json means that the logout emptied the file,
        // not that it had been empty before.
        DataBaseService& embeddings = _storage.embeddings();
        embeddings.loadDB();
        QVERIFY(embeddings.saveData("e1", {0.5}).ok);
        _storage.recentMarks().addRequest("e1", DeviceClock().nowMs());
        _storage.seenDemands().init();
        _storage.seenDemands().addSeen("d1", DeviceClock().nowMs());
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        // Has to come before initPrefs() and before the mark store is made, so that both work in
        // the throwaway folder.
        qputenv("PELWICK_DATA_DIR", _dir.path().toUtf8());
        QCoro::waitFor(_storage.session().initPrefs());
        _markStore = std::make_unique<MarksDataBaseService>();
        _markQueue = std::make_unique<MarkQueue>(*_markStore);
        // The session reaches the mark queue through this callback. Without it the checks on
        // marks.json and on the queue count would have nothing to empty the queue through.
        _storage.session().emptyMarkQueue = [this] { return _markQueue->emptyForLogout(); };
    }

    // signIn() runs after this, so the checks on _lines.first() also require that signing in
    // prints nothing.
    void init() { _lines.clear(); }

    void softLogoutDropsOnlyTheToken() {
        signIn();
        // Raw bytes are compared, so even a rewrite with the same marks in another layout would
        // fail the test.
        const QByteArray marksBefore = readBytes(documentsDir() + "/marks.json");
        QCoro::waitFor(_storage.session().softLogout());
        UserPreferences up = _storage.preferences();
        QVERIFY(!QCoro::waitFor(up.getToken()));
        QVERIFY(up.getUserJson().value()["employee_uuid"] == Json("e1"));
        QCOMPARE(up.getPhone(), QString("+79001234567"));
        QCOMPARE(up.getCanMakeMarks(), true);
        // The time is saved as a number and read back as its decimal text.
        QCOMPARE(up.getLastTime(), QString("1700000000000"));
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "secret")), QString("Пароль-1"));
        QCOMPARE(readBytes(documentsDir() + "/marks.json"), marksBefore);
        QCOMPARE(_lines.first(), QStringLiteral("SOFT LOGOUT"));
    }

    void hardLogoutForgetsTheUser() {
        signIn();
        const QByteArray recentBefore = readBytes(documentsDir() + "/recent_marks.json");
        const QByteArray seenBefore = readBytes(documentsDir() + "/seen_demands.json");
        // Guards the comparisons at the end: two unreadable files would also count as equal.
        QVERIFY(!recentBefore.isEmpty() && !seenBefore.isEmpty());

        // The caller's server steps run first, its holder resets last.
        QStringList order;
        HardLogoutSteps steps;
        // The coroutine reaches `order` through the captures held in this lambda, so `steps` must
        // live until waitFor() returns.
        steps.beforeClearing = [&]() -> QCoro::Task<> {
            order << (_storage.preferences().getUserJson() ? "before, user stored" : "before, user gone");
            // Stores an empty text rather than removing the key, which is why "push_token" is
            // still among the keys afterwards.
            _storage.preferences().saveLastSentPushToken("");
            co_return;
        };
        steps.afterClearing = [&] {
            // Expects a count of 0, which places the emptying of the queue before this step.
            order << ((*_markQueue).count() == 0 ? "after, queue empty" : "after, queue full");
        };
        QCoro::waitFor(_storage.session().hardLogout(steps));
        QCOMPARE(order, QStringList({"before, user stored", "after, queue empty"}));
        QCOMPARE(_lines.first(), QStringLiteral("HARD LOGOUT"));

        UserPreferences up = _storage.preferences();
        QVERIFY(!up.getUserJson());
        QVERIFY(!up.getPhone());
        QVERIFY(!QCoro::waitFor(up.getToken()));
        QCOMPARE(up.getAskPin(), true);
        QCOMPARE(up.getCanMakeMarks(), false);
        QCOMPARE(up.getLastSentPushToken(), QString(""));
        QCOMPARE(up.getCurrentDocsServer(), QString("https://elsewhere/documents-ms/"));
        // The exact list proves that the other saved keys are gone, including "phone_last", which
        // savePhone() writes beside "phone".
        QCOMPARE(_storage.preferencesStore().keys(), QStringList({"current_docs_server", "push_token"}));
        // The keys exist and hold the empty text.
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "secret")), QString(""));
        // Secrets are overwritten with an empty text, while the token above reads as absent.
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "pi")), QString(""));

        // The file stays as an empty list. A deleted file would read as no bytes at all and fail
        // here.
        QCOMPARE(readBytes(documentsDir() + "/marks.json"), QByteArray("[]"));
        QCOMPARE(readBytes(documentsDir() + "/emb.json"), QByteArray("{}"));
        // The queue in memory must be empty too, or its next save could bring the old marks back.
        QCOMPARE((*_markQueue).count(), 0);
        QVERIFY(_storage.embeddings().embeddings().empty());
        // Recent marks and seen demands are kept byte for byte, unlike the mark queue and the
        // embeddings.
        QCOMPARE(readBytes(documentsDir() + "/recent_marks.json"), recentBefore);
        QCOMPARE(readBytes(documentsDir() + "/seen_demands.json"), seenBefore);
        QVERIFY(_storage.seenDemands().checkSeen("d1"));

        // Nothing secret reached the console or the settings file.
        for (const QString& line : _lines.all())
            QVERIFY2(!line.contains("Пароль-1") && !line.contains("tok-1") && !line.contains("81dc9bdb"),
                     qPrintable(line));
    }

    // A secure store that refuses does not stop the logout; the failure is printed.
    void hardLogoutGoesOnPastARefusingSecureStore() {
        signIn();
        // Installed after signIn(), whose own secure writes have to succeed.
        _storage.secure().setStore(std::make_unique<RefusingSecureStore>());
        QCoro::waitFor(_storage.session().hardLogout());
        QCOMPARE(_storage.preferences().getLastSentPushToken(),
                 QString("push-1"));  // no screen: registration kept
        // Held in a local so that begin() and end() belong to the same list.
        const QStringList caught = _lines.all();
        QVERIFY(std::any_of(caught.begin(), caught.end(),
                            [](const QString& line) { return line.startsWith("Exception occured: "); }));
        // The user, the marks and the embeddings are cleared although the secure writes failed.
        QVERIFY(!_storage.preferences().getUserJson());
        QCOMPARE(readBytes(documentsDir() + "/marks.json"), QByteArray("[]"));
        QCOMPARE(readBytes(documentsDir() + "/emb.json"), QByteArray("{}"));
    }

    // The PIN hash cannot be emptied: the password is emptied all the same, and the refusal is one line that
    // names the key and no secret.
    void hardLogoutEmptiesThePasswordWhenThePinIsRefused() {
        signIn();
        // Seeded through the raw pointer while the test still owns it; ownership passes to the
        // storage with setStore().
        auto* store = new PinRefusingSecureStore;
        QVERIFY(QCoro::waitFor(store->values.write("secret", "Пароль-1")).ok());
        QVERIFY(QCoro::waitFor(store->values.write("pi", "81dc9bdb52d04dc20036dbd8313ed055")).ok());
        _storage.secure().setStore(std::unique_ptr<SecureStore>(store));
        // Drops what came before, so the count of failures below covers the logout alone.
        _lines.clear();
        QCoro::waitFor(_storage.session().hardLogout());
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "secret")), QString(""));
        // The refused write leaves the old hash in place, which shows that the refusal really
        // happened.
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "pi")),
                 QString("81dc9bdb52d04dc20036dbd8313ed055"));
        QStringList failures;
        for (const QString& line : _lines.all())
            if (line.startsWith("Exception occured: ")) failures << line;
        // Exactly one line: emptying "secret" and dropping the token must not fail along with
        // "pi".
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains("\"pi\""), qPrintable(failures.first()));
        for (const QString& line : _lines.all())
            QVERIFY2(!line.contains("Пароль-1") && !line.contains("81dc9bdb"), qPrintable(line));
        QCOMPARE(readBytes(documentsDir() + "/marks.json"), QByteArray("[]"));
    }
};

// Runs the tests under a QCoreApplication without a GUI; waitFor() needs its event loop when a
// task suspends.
QTEST_GUILESS_MAIN(TestLogout)
#include "tst_logout.moc"
