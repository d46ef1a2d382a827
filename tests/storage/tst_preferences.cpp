// Preferences: stored formats read back from the file, defaults, the unreadable-cache rule, the server bases,
// and the secrets (token, password, PIN hash) that must never sit in the settings file in the clear.
#include "../support/console_lines.h"
#include "platform/console.h"
#include "storage/app_paths.h"
#include "storage/backend_pathway.h"
#include "storage/local_storage.h"
#include "storage/preferences_store.h"
#include "storage/secure_store.h"
#include "storage/session.h"
#include "storage/user_preferences.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace darnovi;
using Json = nlohmann::ordered_json;

namespace {
// Reads the file itself, past the store, so a test can look for a secret in the raw bytes. A file
// that cannot be opened gives an empty array, in which no secret is found either.
QByteArray settingsBytes() {
    QFile file(settingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

// A keychain whose jobs answer from a script, one kind per job in order (past its end every job is done); a
// job that is done reads and writes `values`.
class ScriptedKeychain final : public KeychainSecureStore {
public:
    // Kept as plain ints, the type of the test data column, and cast back to a kind in runJob().
    QList<int> script;
    // Changed by jobs that end as done, so it shows what really reached the keychain and not the
    // memory fallback.
    QHash<QString, QString> values;

protected:
    // Stands in for the platform call, so the fallback rules of KeychainSecureStore run unchanged
    // on scripted answers.
    QCoro::Task<JobAnswer> runJob(Job job, QString key, QString value) override {
        JobAnswer answer;
        // Each job uses up one entry. With {DONE, REFUSED} the first job succeeds, the second is
        // refused, and the third finds the script empty and succeeds again.
        answer.kind = script.isEmpty() ? JobAnswer::DONE : JobAnswer::Kind(script.takeFirst());
        // A job that did not succeed leaves `values` alone and carries the same error text
        // whatever its kind, so the caller has only the kind to tell the cases apart.
        if (answer.kind != JobAnswer::DONE) {
            answer.error = QStringLiteral("org.freedesktop.DBus.Error.NoReply");
            co_return answer;
        }
        if (job == Job::WRITE) values.insert(key, value);
        if (job == Job::REMOVE) values.remove(key);
        // A missing key turns the scripted success into NOT_FOUND. A key stored with an empty text
        // stays DONE with empty text, which keeps the two cases apart.
        if (job == Job::READ) {
            if (values.contains(key))
                answer.text = values.value(key);
            else
                answer.kind = JobAnswer::NOT_FOUND;
        }
        co_return answer;
    }
};

// The tests share one settings file and one storage root, and init() empties both the preferences
// and the secrets before each of them. Values go in through the typed UserPreferences view or as
// raw text through prefs(), and come back through the other route, through a second store on the
// same file or from its bytes. Tests of the fallback rules put a credential store of their own in
// place of the default one.
class TestPreferences : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    // Not owned: the storage holds the object, and init() renews both. After a test installs
    // another store this pointer must not be used.
    MemorySecureStore* _secure = nullptr;
    LocalStorage _storage;

    // The raw key and text store beneath UserPreferences, used to plant values the typed setters
    // would not write and to check the stored form.
    PreferencesStore& prefs() { return _storage.preferencesStore(); }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        // Set before initPrefs(), so the preferences are opened in the throwaway folder.
        qputenv("PELWICK_DATA_DIR", _dir.path().toUtf8());
        QCoro::waitFor(_storage.session().initPrefs());
    }

    void init() {
        // The settings file outlives each test, so its keys are removed one by one and the next
        // test starts from the defaults.
        for (const QString& key : prefs().keys()) prefs().remove(key);
        auto secure = std::make_unique<MemorySecureStore>(true);
        // Taken before the move, after which `secure` holds null.
        _secure = secure.get();
        _storage.secure().setStore(std::move(secure));
    }

    // What one run writes, the next run reads back unchanged (a second store reads the file itself).
    void textsSurviveTheFile_data() {
        // The rows hold text that an INI file could take for syntax: separators, quotes, escapes,
        // outer blanks, and the "@Variant(" prefix by which QSettings marks a serialised value.
        QTest::addColumn<QString>("text");
        QTest::newRow("json with commas and quotes")
            << "[{\"uuid\":\"a\",\"title\":\"Склад, ворота \\\"2\\\"\"}]";
        QTest::newRow("cyrillic") << "Иванов Иван";
        QTest::newRow("empty") << "";
        QTest::newRow("looks like a variant") << "@Variant(abc)";
        QTest::newRow("backslashes and line breaks") << "a\\b\nc\td";
        QTest::newRow("surrounding blanks") << "  x  ";
        QTest::newRow("the word true") << "true";
        QTest::newRow("semicolon and equals") << "a=b; c#d";
    }
    void textsSurviveTheFile() {
        QFETCH(QString, text);
        QVERIFY(prefs().setString("avatar_link", text));
        // Opened while the first store is still alive, so the write must already have reached the
        // file. The empty row must come back as an empty text and not as no value.
        PreferencesStore second(settingsFilePath());
        QCOMPARE(second.getString("avatar_link"), std::optional<QString>(text));
    }

    // A store that syncs on closing reads its writes back at once and writes the file only when it closes.
    void writesKeptUntilClosing() {
        // A folder of its own, since the shared settings file is held by a store that already
        // exists.
        QTemporaryDir dir;
        const QString path = dir.filePath("kept.ini");
        {
            // The inner scope matters: its end destroys the store, and that is the moment the file
            // gets written.
            PreferencesStore store(path, PreferencesStore::Syncing::OnClose);
            QVERIFY(store.setString("objects", "[{\"uuid\":\"o1\"}]"));
            QVERIFY(store.setStrings({{"uuid", "u1"}, {"employee_uuid", "e1"}}));
            QVERIFY(store.setBool("askPin", false));
            // Removes a key that was set but not yet written, so the later check shows that the
            // file never receives it.
            QVERIFY(store.remove("uuid"));
            QCOMPARE(store.getString("objects"), std::optional<QString>("[{\"uuid\":\"o1\"}]"));
            QCOMPARE(store.getBool("askPin"), std::optional<bool>(false));
            QVERIFY(!store.contains("uuid"));
            // The size is 0 for a file that is empty and for one that does not exist, so either
            // state passes.
            QCOMPARE(QFileInfo(path).size(), 0);
        }
        // A new store has no pending writes to answer from, so these values come from the file.
        const PreferencesStore reopened(path);
        QCOMPARE(reopened.getString("objects"), std::optional<QString>("[{\"uuid\":\"o1\"}]"));
        QCOMPARE(reopened.getString("employee_uuid"), std::optional<QString>("e1"));
        QCOMPARE(reopened.getBool("askPin"), std::optional<bool>(false));
        QVERIFY(!reopened.contains("uuid"));
    }

    // A damaged settings file gives what can be read, and the original bytes are kept before any rewrite.
    void damagedSettingsFileIsKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        // Two kinds of damage around one good line: a section header without its closing bracket
        // and a line without an equals sign.
        const QByteArray damaged("[General\nphone=+79001234567\ngarbage line without a value\n");
        {
            // The scope closes the file, so the bytes are written out before the store opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        // Must exist before the store, whose one message is expected on opening and not on the
        // first write.
        ConsoleLines lines;
        PreferencesStore store(path);
        QCOMPARE(lines.size(), 1);
        // The first write after the damage was noticed. The copy checked below must hold the bytes
        // from before it.
        QVERIFY(store.setBool("askPin", false));
        // The end of the name varies, hence the pattern; exactly one match means that the write
        // made no second copy.
        const QStringList copies = QDir(dir.path()).entryList({"settings.ini.corrupt-*"});
        QCOMPARE(copies.size(), 1);
        QFile copy(dir.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);
    }

    void storedFormats() {
        UserPreferences up = _storage.preferences();
        QVERIFY(up.saveServerTime(1700000000000, 123456, 1700000000123));
        // The three numbers are joined with "##" in the order they were passed, and
        // getServerTimeRecord() splits the same text back into integers.
        QCOMPARE(up.getServerTime(), QString("1700000000000##123456##1700000000123"));
        const auto record = up.getServerTimeRecord();
        QVERIFY(record);
        QCOMPARE(record->serverMs, 1700000000000);
        QCOMPARE(record->monotonicMs, 123456);
        QCOMPARE(record->deviceMs, 1700000000123);

        QVERIFY(up.saveLastTime(1700000000999));
        QCOMPARE(up.getLastTime(), QString("1700000000999"));
        QVERIFY(up.saveFailLoginTime(5));
        QCOMPARE(up.getFailLoginTime(), QString("5"));

        QVERIFY(up.savePhone("+79001234567"));
        QCOMPARE(prefs().getString("phone"), QString("+79001234567"));
        // The phone is stored twice. isSameUserAsLast() compares against this second key.
        QCOMPARE(prefs().getString("phone_last"), QString("+79001234567"));

        // Covers two conversions at once: the null "auth_login" is stored as an empty text, and
        // "active" does not come back in the record read below.
        QVERIFY(up.saveUserJson(Json{{"uuid", "u1"},
                                     {"employee_uuid", "e1"},
                                     {"auth_login", nullptr},
                                     {"visible_name", "Иванов"},
                                     {"active", true}}));
        QCOMPARE(prefs().getString("auth_login"), QString(""));
        QCOMPARE(up.getUserJson()->dump(),
                 R"({"uuid":"u1","employee_uuid":"e1","auth_login":"","visible_name":"Иванов"})");

        // A record keeps its member order and its numbers as they were.
        const Json settings = Json::parse(R"({"z":1,"a":1.0,"m":[2,3.5]})");
        // The order z, a, m and the 1.0 must both come back as they were: sorted keys or a 1.0
        // shortened to 1 would change the text compared below.
        QVERIFY(up.saveOrganizationSettingsJson(settings));
        QCOMPARE(prefs().getString("organization_settings"), QString(R"({"z":1,"a":1.0,"m":[2,3.5]})"));
        QVERIFY(*up.getOrganizationSettingsJson() == settings);

        // A bad value for a key writes nothing.
        QVERIFY(!up.saveAvatarLink(QString()));
        // init() left the key absent, so its absence here shows that the refused save wrote
        // nothing. The refused value was a null QString, which differs from an empty one.
        QVERIFY(!prefs().contains("avatar_link"));
        // An object is refused because the key holds a list.
        QVERIFY(!up.saveObjectsJson(Json::object()));
        QVERIFY(!prefs().contains("objects"));
    }

    void serverTimeRecordNeedsThreeIntegers_data() {
        // One row has too few parts, one has three parts with a middle one that is no number, and
        // one has no text at all.
        QTest::addColumn<QString>("stored");
        QTest::newRow("two parts") << "1##2";
        QTest::newRow("text part") << "1##x##3";
        QTest::newRow("empty") << "";
    }
    void serverTimeRecordNeedsThreeIntegers() {
        QFETCH(QString, stored);
        // Written raw, since saveServerTime() takes three numbers and could not produce such a
        // text.
        prefs().setString("server_time", stored);
        QVERIFY(!_storage.preferences().getServerTimeRecord());
    }

    void defaultsAndRemoveUser() {
        UserPreferences up = _storage.preferences();
        // With nothing stored, two flags are true, the password renewal has no value at all, and
        // the rights to make marks are false.
        QCOMPARE(up.getAskPin(), true);
        QCOMPARE(up.getOnlyMyObjects(), true);
        QCOMPARE(up.getPasswordRenew(), std::nullopt);
        QCOMPARE(up.getCanMakeMarks(), false);
        QVERIFY(!up.getPhone());
        QVERIFY(!up.getUserJson());
        QVERIFY(up.getObjectsJson() == Json::array());

        // Saving without an argument stores false, the opposite of the default, so the return to
        // true after removeUser() is visible.
        QVERIFY(up.saveAskPin());
        QCOMPARE(up.getAskPin(), false);
        QVERIFY(up.saveOnlyMyObjects(false));
        // This call is a setter: it stores the flag that getPasswordRenew() reads back.
        QVERIFY(up.needPasswordRenew(true));
        QCOMPARE(up.getPasswordRenew(), std::optional<bool>(true));
        // Member pointers let one loop set all eight flags. They are set to true because their
        // default is false, and a flag left behind by removeUser() would then show in the second
        // loop.
        for (auto setter :
             {&UserPreferences::saveCanShowQr, &UserPreferences::saveHaveMarksInProfile,
              &UserPreferences::setHaveFriendRecognition, &UserPreferences::setHaveCalendar,
              &UserPreferences::saveHaveMarket, &UserPreferences::saveCanMakeMarks,
              &UserPreferences::setFaceRecognitionEnabled, &UserPreferences::setIntermediateSetPasswordState})
            QVERIFY((up.*setter)(true));
        // This token and the documents address below are the two values expected to outlast
        // removeUser(). The current server is saved as well, to show that it does not.
        QVERIFY(up.saveLastSentPushToken("push-1"));
        QVERIFY(up.saveCurrentServer("https://other/quarnApi/"));
        QVERIFY(up.saveCurrentDocsServer("https://other/documents-ms/"));
        QVERIFY(QCoro::waitFor(up.saveToken("tok")));
        // A booleans survives the file as a boolean.
        QCOMPARE(PreferencesStore(settingsFilePath()).getBool("can_show_qr"), std::optional<bool>(true));

        // Has to be awaited, since the token lies in the secure store, whose calls are tasks.
        QVERIFY(QCoro::waitFor(up.removeUser()));
        QCOMPARE(up.getAskPin(), true);
        QCOMPARE(up.getOnlyMyObjects(), true);
        QCOMPARE(up.getPasswordRenew(), std::nullopt);
        for (auto getter :
             {&UserPreferences::getCanShowQr, &UserPreferences::getHaveMarksInProfile,
              &UserPreferences::getHaveFriendRecognition, &UserPreferences::getHaveCalendar,
              &UserPreferences::getHaveMarket, &UserPreferences::getCanMakeMarks,
              &UserPreferences::getFaceRecognitionEnabled, &UserPreferences::getIntermediateSetPasswordState})
            QCOMPARE((up.*getter)(), false);
        QVERIFY(!QCoro::waitFor(up.getToken()));
        QCOMPARE(up.getLastSentPushToken(), QString("push-1"));
        // The saved address is gone, so the getter falls back to the base address of the current
        // pathway.
        QCOMPARE(up.getCurrentServer(), BackendPathwayExtension::baseUrl(backendPathway()));
        QCOMPARE(up.getCurrentDocsServer(), QString("https://other/documents-ms/"));
        // The full key list also catches keys that have no getter in the loops above.
        QCOMPARE(prefs().keys(), QStringList({"current_docs_server", "push_token"}));
    }

    void isSameUserAsLast_data() {
        // A null QString marks the row in which the key is not written, which is a different case
        // from the row that writes an empty text.
        QTest::addColumn<QString>("last");  // null: never written
        QTest::addColumn<bool>("differs");
        QTest::newRow("never written") << QString() << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("same phone") << "+79001234567" << false;
        QTest::newRow("other phone") << "+79007654321" << true;
    }
    void isSameUserAsLast() {
        QFETCH(QString, last);
        QFETCH(bool, differs);
        if (!last.isNull()) prefs().setString("phone_last", last);
        // The result is true when the phones differ: +79007654321 stored against +79001234567
        // gives true, the same number gives false. With no stored phone, or an empty one, nobody
        // counts as different and the result is false.
        QCOMPARE(_storage.preferences().isSameUserAsLast("+79001234567"), differs);
    }

    void serverBases() {
        UserPreferences up = _storage.preferences();
        const QString base = BackendPathwayExtension::baseUrl(backendPathway());
        const QString docs = BackendPathwayExtension::docUrl(backendPathway());
        // Nothing is saved yet, so the instance getter and the static readers that take a session
        // must agree on the defaults of the current pathway.
        QCOMPARE(up.getCurrentServer(), base);
        QCOMPARE(UserPreferences::getCurrentServerSync(_storage.session()), base);
        QCOMPARE(UserPreferences::getCurrentDocsServerSync(_storage.session()), docs);
        // An empty address counts as not saved; otherwise requests would be built on an empty
        // base.
        up.saveCurrentServer("");
        QCOMPARE(UserPreferences::getCurrentServerSync(_storage.session()), base);
        // A saved address wins over the default, whether it is read through the static reader or
        // the instance getter.
        up.saveCurrentServer(BackendPathwayExtension::baseUrl(BackendPathway::TEST));
        up.saveCurrentDocsServer(BackendPathwayExtension::docUrl(BackendPathway::TEST));
        QCOMPARE(UserPreferences::getCurrentServerSync(_storage.session()),
                 BackendPathwayExtension::baseUrl(BackendPathway::TEST));
        QCOMPARE(up.getCurrentDocsServer(), BackendPathwayExtension::docUrl(BackendPathway::TEST));
    }

    // A cached record that cannot be read counts as absent (and is said once on the console).
    void unreadableCacheCountsAsAbsent_data() {
        // Each row spoils a single key. The rows cover text that ends too early, valid JSON of the
        // wrong type, an empty text, and nesting that is too deep.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("objects cut") << "objects"
                                     << R"([{"uuid":"a")";
        QTest::newRow("objects not a list") << "objects"
                                            << R"({"uuid":"a"})";
        QTest::newRow("objects empty text") << "objects"
                                            << "";
        QTest::newRow("settings cut") << "organization_settings"
                                      << R"({"app_reports_config":)";
        QTest::newRow("settings a list") << "organization_settings"
                                         << "[]";
        QTest::newRow("settings empty text") << "organization_settings"
                                             << "";
        QTest::newRow("user without employee uuid") << "employee_uuid"
                                                    << "";
        // Nested far deeper than the decoders accept, inside a record with further members.
        const QString deep = QString(200000, u'[') + QString(200000, u']');
        // The brackets are balanced, 200000 opening and as many closing, so the text is well
        // formed and just its depth makes it unreadable.
        QTest::newRow("objects nested too deep") << "objects"
                                                 << R"([{"track_areas":)" + deep + R"(,"uuid":"a"}])";
        QTest::newRow("settings nested too deep") << "organization_settings"
                                                  << R"({"app_reports_config":)" + deep + R"(,"z":1})";
    }
    void unreadableCacheCountsAsAbsent() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        // Begins collecting before the getters run, so their messages are counted.
        ConsoleLines lines;
        prefs().setString(key, stored);
        // The user has a uuid in each row but never a usable "employee_uuid", so getUserJson()
        // must give nothing throughout.
        prefs().setString("uuid", "u1");
        UserPreferences up = _storage.preferences();
        // An absent list reads as an empty array, whereas absent settings and an absent user read
        // as no value. The getters for the untouched keys run as well and must stay silent.
        QVERIFY(up.getObjectsJson() == Json::array());
        QVERIFY(!up.getOrganizationSettingsJson());
        QVERIFY(!up.getUserJson());
        // A damaged text costs one line. An empty text is simply absent and costs none, and
        // neither does the incomplete user record.
        QCOMPARE(lines.size(), stored.isEmpty() ? 0 : 1);
    }

    void tokenIsASecret() {
        UserPreferences up = _storage.preferences();
        QVERIFY(QCoro::waitFor(up.saveToken("eyJ-secret-token")));
        QCOMPARE(QCoro::waitFor(up.getToken()), QString("eyJ-secret-token"));
        // The raw file is searched as well as the keys, so the token would be found under another
        // key too.
        QVERIFY(!settingsBytes().contains("eyJ-secret-token"));
        QVERIFY(!prefs().contains("token"));
        QVERIFY(QCoro::waitFor(up.softLogout()));
        QVERIFY(!QCoro::waitFor(up.getToken()));
        // The entry itself is gone from the store, not just blanked.
        QVERIFY(!_secure->contains("token"));
    }

    // The secrets and the preferences belong to the storage root that holds them: a root of its own neither
    // sees nor changes them and opens its preferences where the data folder is when they are first used; a
    // second view of the same device shares both, the token's memo included.
    void secretsAndPreferencesBelongToTheirRoot() {
        QTemporaryDir elsewhere;
        LocalStorage other;  // made before its data folder is chosen
        // A second view made from the first storage, in contrast to `other`, which is a root of
        // its own.
        LocalStorage sameDevice(_storage);
        // Works for `other` because it has not used its preferences yet. _storage opened its own
        // in initTestCase() and keeps that file.
        qputenv("PELWICK_DATA_DIR", elsewhere.path().toUtf8());
        // Restores the folder even when a failing check returns early; later tests would otherwise
        // run against a deleted folder.
        const auto back = qScopeGuard([this] { qputenv("PELWICK_DATA_DIR", _dir.path().toUtf8()); });
        other.secure().setStore(std::make_unique<MemorySecureStore>(true));

        QVERIFY(QCoro::waitFor(_storage.preferences().saveToken("tok-root")));
        QCOMPARE(QCoro::waitFor(sameDevice.preferences().getToken()), QString("tok-root"));
        // No token yet, although _storage has just saved one: the roots share neither a store nor
        // a memo.
        QVERIFY(!QCoro::waitFor(other.preferences().getToken()));
        QVERIFY(QCoro::waitFor(other.preferences().saveToken("tok-other")));
        QCOMPARE(QCoro::waitFor(_storage.preferences().getToken()), QString("tok-root"));
        // Logs out through the second view and reads through the first. If each view remembered
        // the token by itself, the first would still return "tok-root".
        QVERIFY(QCoro::waitFor(sameDevice.preferences().softLogout()));
        QVERIFY(!QCoro::waitFor(_storage.preferences().getToken()));
        QCOMPARE(QCoro::waitFor(other.preferences().getToken()), QString("tok-other"));

        QVERIFY(other.preferences().savePhone("+79001112233"));
        // The file lies in the folder that was chosen after `other` was constructed, which proves
        // that the path is settled on first use.
        QCOMPARE(other.preferencesStore().path(), QDir(elsewhere.path()).filePath("settings.ini"));
        QVERIFY(!_storage.preferences().getPhone());
        // Compares addresses: both views use the very same store object and not two stores on one
        // file.
        QCOMPARE(&sameDevice.preferencesStore(), &_storage.preferencesStore());
        QVERIFY(sameDevice.preferences().savePhone("+79004445566"));
        QCOMPARE(_storage.preferences().getPhone(), QString("+79004445566"));
    }

    // Earlier builds kept "secret", "pi" and the token as plain preferences.
    void plainSecretsMoveToTheSecureStore_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("password") << "secret";
        QTest::newRow("pin hash") << "pi";
        QTest::newRow("token") << "token";
    }
    void plainSecretsMoveToTheSecureStore() {
        QFETCH(QString, key);
        QVERIFY(prefsSet(_storage.preferencesStore(), key, "old-plain-value"));
        // Shows that the plain value did reach the file, so its absence further down means
        // something.
        QVERIFY(settingsBytes().contains("old-plain-value"));
        // Reading is what moves the value: this one call returns it, puts it in the secure store
        // and removes the plain copy.
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), key)), QString("old-plain-value"));
        QVERIFY(!prefs().contains(key));
        QVERIFY(!settingsBytes().contains("old-plain-value"));
        // Asks the memory store directly, past securityGet(), which could also have answered from
        // a plain copy.
        QCOMPARE(QCoro::waitFor(_secure->read(key)).value, QString("old-plain-value"));
        // A second read finds no plain copy and must be answered from the secure side.
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), key)), QString("old-plain-value"));
    }

    void secureHelpers() {
        // A secret that was never written gives no value, while prefsGet() on the next line gives
        // an empty text for a missing key.
        QVERIFY(!QCoro::waitFor(securityGet(_storage.secure(), "secret")));
        QCOMPARE(prefsGet(_storage.preferencesStore(), "secret"), QString(""));
        QVERIFY(QCoro::waitFor(securitySet(_storage.secure(), "secret", "Пароль-1")));
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "secret")), QString("Пароль-1"));
        QVERIFY(!settingsBytes().contains("Пароль-1"));
        // An empty text is an entry of its own, not an absent one.
        QVERIFY(QCoro::waitFor(securitySet(_storage.secure(), "pi", "")));
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "pi")), QString(""));
        // A new value replaces a plain copy left behind by an earlier build.
        prefsSet(_storage.preferencesStore(), "pi", "stale");
        // A stale plain copy left in place could be taken for the current value by a later read,
        // so the write has to remove it.
        QVERIFY(QCoro::waitFor(securitySet(_storage.secure(), "pi", "fresh")));
        QVERIFY(!prefs().contains("pi"));
    }

    // Secrets go to memory for the run only when the machine has no credential store: it says so at once, or
    // its service fails before it ever answered. Once it has answered, a service error fails that call only.
    void keychainFallsBackOnlyWithoutAStore_data() {
        using Answer = KeychainSecureStore::JobAnswer;
        // A row's script covers the write and the two reads in order; where it is shorter, the
        // remaining jobs succeed. "-" in the expected reads stands for no value.
        QTest::addColumn<QList<int>>("script");  // the kinds the jobs answer: write, read, read
        QTest::addColumn<bool>("durable");
        QTest::addColumn<QStringList>("reads");
        // The very first job reports that there is no store, so "v1" goes to memory and both reads
        // are answered from there.
        QTest::newRow("no store") << QList<int>{Answer::NO_STORE} << false << QStringList{"v1", "v1"};
        QTest::newRow("no service") << QList<int>{Answer::SERVICE_ERROR} << false << QStringList{"v1", "v1"};
        // The write succeeded, so the service is known to exist. The failed first read gives no
        // value, and the second finds "v1" still in the keychain.
        QTest::newRow("a passing service error")
            << QList<int>{Answer::DONE, Answer::SERVICE_ERROR, Answer::DONE} << true
            << QStringList{"-", "v1"};
        QTest::newRow("a refusal") << QList<int>{Answer::DONE, Answer::REFUSED} << true
                                   << QStringList{"-", "v1"};
    }
    void keychainFallsBackOnlyWithoutAStore() {
        QFETCH(QList<int>, script);
        QFETCH(bool, durable);
        QFETCH(QStringList, reads);
        auto keychain = std::make_unique<ScriptedKeychain>();
        // Kept for the checks below, since the storage owns the store after the move.
        ScriptedKeychain* store = keychain.get();
        store->script = script;
        _storage.secure().setStore(std::move(keychain));
        ConsoleLines lines;
        // Must succeed in every row: falling back to memory still counts as a successful write.
        QVERIFY(QCoro::waitFor(securitySet(_storage.secure(), "secret", "v1")));
        QStringList got;
        // Reads twice, because a passing error must spoil the first read and leave the second
        // intact.
        for (int i = 0; i < 2; ++i)
            got << QCoro::waitFor(securityGet(_storage.secure(), "secret")).value_or("-");
        QCOMPARE(got, reads);
        QCOMPARE(store->isDurable(), durable);
        // After a fallback the value must not be in the keychain, so presence there and durability
        // go together.
        QCOMPARE(store->values.contains("secret"), durable);
        // The notice about the fallback appears once for the whole run of three calls, and not at
        // all while the keychain remains in use.
        QCOMPARE(lines.filter("kept in memory for this run").size(), durable ? 0 : 1);
    }

    // With the run-only fallback a plain value is served but kept, so that it is not lost at the end of the
    // run.
    void noDurableStoreKeepsThePlainCopy() {
        // False makes the store report that it is not durable, which is what stops securityGet()
        // from removing the plain copy.
        auto memory = std::make_unique<MemorySecureStore>(false);
        _storage.secure().setStore(std::move(memory));
        prefsSet(_storage.preferencesStore(), "secret", "legacy");
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "secret")), QString("legacy"));
        // Still present after the read, unlike in plainSecretsMoveToTheSecureStore(), where a
        // durable store took the value over.
        QCOMPARE(prefsGet(_storage.preferencesStore(), "secret"), QString("legacy"));
        // An explicit write removes the plain copy even without a durable store: "legacy" is
        // outdated by now, and "new" must not reach the file, so it lasts for this run alone.
        QVERIFY(QCoro::waitFor(securitySet(_storage.secure(), "secret", "new")));
        QVERIFY(!settingsBytes().contains("new"));
        QVERIFY(!prefs().contains("secret"));
    }
};

// Gives the tests a QCoreApplication without a GUI. The moc include after it is needed because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
