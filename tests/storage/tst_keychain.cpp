// The QtKeychain secure store on this machine. Under run_with_keyring.sh (PELWICK_KEYRING=real) it must use
// the Secret Service; run plainly with the session bus taken away (PELWICK_KEYRING=none) it must fall back to
// memory for the run, say so once, and still write no secret into the settings file.
#include "../support/console_lines.h"
#include "platform/console.h"
#include "storage/app_paths.h"
#include "storage/local_storage.h"
#include "storage/preferences_store.h"
#include "storage/secure_store.h"
#include "storage/user_preferences.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace darnovi;

class TestKeychain : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    bool _real = false;
    ConsoleLines _lines;
    LocalStorage _storage;

private slots:
    void initTestCase() {
        _real = qgetenv("PELWICK_KEYRING") == "real";
        if (!_real) {
            for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
                qunsetenv(name);
        }
        qputenv("PELWICK_DATA_DIR", _dir.path().toUtf8());
        _storage.secure().setStore(std::make_unique<KeychainSecureStore>(QStringLiteral("DarnoviTest")));
    }

    void roundTrip() {
        const QString value = QStringLiteral("Пароль-42 %1").arg(QCoreApplication::applicationPid());
        QVERIFY(QCoro::waitFor(securitySet(_storage.secure(), "secret", value)));
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "secret")), value);
        const UserPreferences up = _storage.preferences();
        QVERIFY(QCoro::waitFor(up.saveToken("tok-" + value)));
        QCOMPARE(QCoro::waitFor(up.getToken()), "tok-" + value);
        QVERIFY(QCoro::waitFor(up.softLogout()));
        QVERIFY(!QCoro::waitFor(up.getToken()));
        QVERIFY(QCoro::waitFor(securityRemove(_storage.secure(), "secret")));
        QVERIFY(!QCoro::waitFor(securityGet(_storage.secure(), "secret")));

        QFile settings(settingsFilePath());
        if (settings.open(QIODevice::ReadOnly)) QVERIFY(!settings.readAll().contains(value.toUtf8()));
        QCOMPARE(_storage.secure().store().isDurable(), _real);
        const QStringList caught = _lines.all();
        const auto fallbackLines = std::count_if(caught.begin(), caught.end(),
                                                 [](const QString& l) { return l.contains("in memory"); });
        QCOMPARE(fallbackLines, _real ? 0 : 1);
        for (const QString& line : _lines.all()) QVERIFY2(!line.contains(value), qPrintable(line));
    }

    // A durable keychain takes over a plain legacy value; the run-only fallback serves it and keeps it.
    void legacyPlainValue() {
        QVERIFY(prefsSet(_storage.preferencesStore(), "pi", "0123456789abcdef0123456789abcdef"));
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "pi")),
                 QString("0123456789abcdef0123456789abcdef"));
        QCOMPARE(_storage.preferencesStore().contains("pi"), !_real);
        QCOMPARE(QCoro::waitFor(securityGet(_storage.secure(), "pi")),
                 QString("0123456789abcdef0123456789abcdef"));
        QVERIFY(QCoro::waitFor(securityRemove(_storage.secure(), "pi")));
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
