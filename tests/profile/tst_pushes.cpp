// Push-token registration against the simulator: nothing without a token (the desktop), one registration per
// token, the older token deleted first, and the logout's deletion.
#include "app_test_env.h"

#include "api/api_repo_provider.h"
#include "platform/platform.h"
#include "profile/pushes.h"

using namespace darnovi;
using namespace darnovi::test;

class TestPushes : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<ApiRepoProvider> _repo;
    Pushes _pushes{Platform::DESKTOP};

    int callsTo(const char* method, const QString& prefix) const {
        int n = 0;
        for (const Json& e : _env.calls(prefix))
            if (e.value("method", "") == method) ++n;
        return n;
    }

private slots:
    void initTestCase() {
        QVERIFY(_env.start());
        _repo = std::make_unique<ApiRepoProvider>(_env.storage, _env.clocks);
        const auto signedIn = QCoro::waitFor(_repo->login(kPhone1, kPassword1));
        QVERIFY(signedIn.data.has_value());
    }
    void init() {
        _env.sim.clearJournal();
        _pushes.setCurrentToken(std::nullopt);
        _env.prefs().saveLastSentPushToken(QString());
    }

    void desktopHoldsNoTokenAndTouchesNothing() {
        QCoro::waitFor(_pushes.init());
        QVERIFY(!_pushes.currentToken().has_value());
        QVERIFY(!QCoro::waitFor(_pushes.saveTokenIfNeeded(*_repo)));
        QCOMPARE(int(_env.calls("/quarnApi/push").size()), 0);
        QVERIFY(!QCoro::waitFor(_pushes.deleteToken(*_repo)));  // nothing registered either
    }

    void registersOncePerToken() {
        Pushes android(Platform::ANDROID);
        android.setCurrentToken(QStringLiteral("token-a"));
        QVERIFY(QCoro::waitFor(android.saveTokenIfNeeded(*_repo)));
        QCOMPARE(_env.prefs().getLastSentPushToken().value_or(QString()), QStringLiteral("token-a"));
        QVERIFY(QCoro::waitFor(android.saveTokenIfNeeded(*_repo)));
        QCOMPARE(callsTo("POST", "/quarnApi/push-user-device-token"), 1);

        // A new token: the older registration goes first.
        android.setCurrentToken(QStringLiteral("token-b"));
        QVERIFY(QCoro::waitFor(android.saveTokenIfNeeded(*_repo)));
        QCOMPARE(callsTo("DELETE", "/quarnApi/push-user-device-token"), 1);
        QCOMPARE(callsTo("POST", "/quarnApi/push-user-device-token"), 2);
        QCOMPARE(_env.prefs().getLastSentPushToken().value_or(QString()), QStringLiteral("token-b"));
    }

    void refusedDeletionKeepsTheOldRegistration() {
        _env.prefs().saveLastSentPushToken(QStringLiteral("old"));
        _pushes.setCurrentToken(QStringLiteral("new"));
        _env.answer("DELETE", "/quarnApi/push-user-device-token/delete", 500, Json{{"message", "busy"}});
        QVERIFY(QCoro::waitFor(_pushes.saveTokenIfNeeded(*_repo)));
        QCOMPARE(callsTo("POST", "/quarnApi/push-user-device-token"), 0);
        QCOMPARE(_env.prefs().getLastSentPushToken().value_or(QString()), QStringLiteral("old"));
    }

    void logoutDeletesTheLastRegistration() {
        _env.prefs().saveLastSentPushToken(QStringLiteral("registered"));
        QVERIFY(QCoro::waitFor(_pushes.deleteToken(*_repo)));
        QCOMPARE(callsTo("DELETE", "/quarnApi/push-user-device-token"), 1);
    }
};

QTEST_MAIN(TestPushes)
#include "tst_pushes.moc"
