// A logout closes the program's demand channel, whichever road ends the session: the settings' logout, a
// refused token (401) on a screen's load, the plain soft logout (the start-up gate, the PIN pad, the password
// renewal) and the clearing without the screen's steps (a sign-in as another user). Against the simulator
// over WSS: the channel ends with a normal close frame within a second, an event pushed after it reaches
// nothing, and no channel opens again until a sign-in has stored a token.
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketProtocol>

#include "api/demand_channel.h"
#include "app_test_env.h"
#include "demands/demand_loader.h"
#include "profile/settings_screen_state.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {

const char* kEvent = "{\"event\":\"demand.update_event\",\"data\":{\"uuid\":\"d1\"}}";

enum Road { SETTINGS, REFUSED_TOKEN, SOFT_LOGOUT, HARD_LOGOUT_WITHOUT_STEPS };

DemandFilter filter() {
    DemandFilter f;
    f.organizationUuid = QStringLiteral("org-1");
    f.startDate = QStringLiteral("2024-03-01");
    f.endDate = QStringLiteral("2024-03-31");
    return f;
}

}  // namespace

class TestLogoutChannel : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    int _calls = 0;  // the events the channel's callback was run for

    AppServices& services() { return _env.services(); }
    DemandChannel& channel() { return services().demandChannel(); }
    int openAtServer() { return _env.sim.sim().openWebSockets(QStringLiteral("/ws")); }
    int upgrades() const { return int(_env.calls(QStringLiteral("/ws")).size()); }
    // The close codes of the channels that ended at the server, -1 for one that ended without a close frame.
    std::vector<int> ends() const {
        std::vector<int> out;
        for (const Json& e : _env.sim.journal())
            if (e.value("kind", "") == "ws_end")
                out.push_back(e["code"].is_number() ? e["code"].get<int>() : -1);
        return out;
    }

    // The demo employee signed in and the program's channel open with a callback, as the market leaves it.
    void signInAndOpen() {
        QVERIFY(_env.signInDemo());
        QCoro::waitFor(channel().open(filter(), [this] { ++_calls; }));
        QVERIFY(channel().isConnected());
        QTRY_COMPARE(openAtServer(), 1);
        _env.sim.clearJournal();
        _env.lines.clear();
    }

    // The session ends by the given road, as the program takes it.
    void logOut(Road road) {
        Session& session = _env.storage.session();
        switch (road) {
            case SETTINGS: {
                SettingsScreenState state(services());
                QSignalSpy done(&state, &SettingsScreenState::loggedOut);
                state.logout();
                QVERIFY(!done.isEmpty() || done.wait(scaledMs(20000)));
                break;
            }
            case REFUSED_TOKEN: {
                // The market's load answered 401.
                services().users().setUser(*_env.prefs().getUser());
                const QDateTime now = _env.clocks.device.now();
                services().demands().setDate(now, now.addDays(30));
                const Json refused{{"message", "invalid token"}, {"error", "invalid_token"}};
                _env.answer("POST", "/quarnApi/demand-aggregate-filter", 401, refused);
                _env.answer("POST", "/quarnApi/demand-aggregate-market-filter", 401, refused);
                DemandLoader loader(services(), DemandLoader::marketOptions());
                QSignalSpy done(&loader, &DemandLoader::passFinished);
                QVERIFY(loader.start(true));
                QVERIFY(!done.isEmpty() || done.wait(scaledMs(20000)));
                QCOMPARE(done.first().at(1).value<DemandLoader::Outcome>(), DemandLoader::Outcome::LEFT);
                QCOMPARE(services().navigator().routes(), QStringList{"/auth"});
                break;
            }
            case SOFT_LOGOUT:
                QCoro::waitFor(session.softLogout());
                break;
            case HARD_LOGOUT_WITHOUT_STEPS:
                QCoro::waitFor(session.hardLogout());
                break;
        }
        QVERIFY(!QCoro::waitFor(_env.prefs().getToken()));
    }

    // Signed out, nothing reaches the program and nothing opens a channel, also with a back-off that would
    // reopen one within 50 ms; a sign-in opens it again.
    void staysClosedUntilASignIn() {
        QCOMPARE(_env.sim.pushFrame(QStringLiteral("/ws"), kEvent), 0);
        QTest::qWait(scaledMs(1500));
        QCOMPARE(upgrades(), 0);
        QCOMPARE(openAtServer(), 0);
        QVERIFY(!channel().isConnected());
        QVERIFY(channel().isWaitingForToken());
        QCOMPARE(_calls, 0);
        QVERIFY(_env.lines.filter("websocketMessage: ").isEmpty());

        QSignalSpy opened(&services().repository(), &ApiRepoProvider::wsOpened);
        QVERIFY(_env.signInDemo());
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, scaledMs(5000));
        QTRY_COMPARE(openAtServer(), 1);
        QCOMPARE(upgrades(), 1);
    }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }

    void init() {
        _env.fresh();
        _calls = 0;
        channel().setBackoff([](int) { return 50; });
    }

    void cleanup() {
        channel().dropCallback();
        channel().close();
        QTRY_COMPARE(openAtServer(), 0);
    }

    void logoutClosesTheChannel_data() {
        QTest::addColumn<int>("road");
        QTest::newRow("hard logout from the settings") << int(SETTINGS);
        QTest::newRow("refused token (401)") << int(REFUSED_TOKEN);
        QTest::newRow("soft logout") << int(SOFT_LOGOUT);
        QTest::newRow("hard logout without the screen's steps") << int(HARD_LOGOUT_WITHOUT_STEPS);
    }
    void logoutClosesTheChannel() {
        QFETCH(int, road);
        signInAndOpen();
        logOut(Road(road));
        QTRY_COMPARE_WITH_TIMEOUT(openAtServer(), 0, scaledMs(1000));
        QTRY_COMPARE(ends(), std::vector<int>{QWebSocketProtocol::CloseCodeNormal});
        staysClosedUntilASignIn();
    }

    // A logout while the channel is still opening: the opening is given up, not completed with the removed
    // token.
    void logoutWhileTheChannelOpens() {
        QVERIFY(_env.signInDemo());
        _env.sim.clearJournal();
        _env.lines.clear();
        QCoro::Task<> opening = channel().open(filter(), [this] { ++_calls; });
        QCoro::waitFor(_env.storage.session().softLogout());
        QCoro::waitFor(std::move(opening));
        for (const int code : ends()) QCOMPARE(code, -1);  // ended before it was open, if at all
        _env.sim.clearJournal();
        staysClosedUntilASignIn();
    }

    // A close while the channel is still opening (at once, or as its socket connects) gives the opening up:
    // no channel is open then, nor after a logout and a sign-in; the next open() opens one.
    void closeWhileTheChannelOpens_data() {
        QTest::addColumn<bool>("asItConnects");
        QTest::newRow("at once") << false;
        QTest::newRow("as its socket connects") << true;
    }
    void closeWhileTheChannelOpens() {
        QFETCH(bool, asItConnects);
        QVERIFY(_env.signInDemo());
        _env.sim.clearJournal();
        QSignalSpy opened(&channel(), &DemandChannel::opened);
        const QList<QWebSocket*> before = channel().findChildren<QWebSocket*>();
        QCoro::Task<> opening = channel().open(filter(), [this] { ++_calls; });
        bool closedAsItConnected = false;
        QObject scope;  // the close as the socket connects is this test's only
        if (asItConnects) {
            // The socket is made once the token is read; it connects several turns later.
            const auto made = [&]() -> QWebSocket* {
                for (QWebSocket* s : channel().findChildren<QWebSocket*>())
                    if (!before.contains(s)) return s;
                return nullptr;
            };
            QDeadlineTimer limit(scaledMs(10000));
            QWebSocket* socket = nullptr;
            while (!(socket = made()) && !limit.hasExpired()) QCoreApplication::processEvents();
            QVERIFY(socket);
            QVERIFY(socket->state() != QAbstractSocket::ConnectedState);
            connect(socket, &QWebSocket::connected, &scope, [this, &closedAsItConnected] {
                closedAsItConnected = true;
                channel().close();
            });
        } else {
            channel().close();
        }
        QCoro::waitFor(std::move(opening));
        QCOMPARE(closedAsItConnected, asItConnects);
        QTRY_COMPARE(openAtServer(), 0);
        QTest::qWait(scaledMs(500));
        QVERIFY(!channel().isConnected());
        QCOMPARE(opened.count(), 0);
        QCOMPARE(openAtServer(), 0);

        QCoro::waitFor(_env.storage.session().softLogout());
        QVERIFY(_env.signInDemo());
        QTest::qWait(scaledMs(1000));
        QCOMPARE(opened.count(), 0);
        QCOMPARE(openAtServer(), 0);

        QCoro::waitFor(channel().open(filter(), [this] { ++_calls; }));
        QVERIFY(channel().isConnected());
        QTRY_COMPARE(openAtServer(), 1);
    }

    // A sign-in as another user clears the last one's data: that user's channel ends with a normal close
    // frame, and the one that opens after carries the new user's token.
    void signInAsAnotherUserSwapsTheChannel() {
        signInAndOpen();
        QVERIFY(QCoro::waitFor(services().repository().login(kPhone2, kPassword2)).data);
        QTRY_COMPARE_WITH_TIMEOUT(ends(), std::vector<int>{QWebSocketProtocol::CloseCodeNormal},
                                  scaledMs(1000));
        QTRY_COMPARE(openAtServer(), 1);
        // The server counts the socket before the client hears that it is open.
        QTRY_VERIFY(channel().isConnected());
        const std::vector<Json> upgrade = _env.calls(QStringLiteral("/ws"));
        QCOMPARE(int(upgrade.size()), 1);
        const QString token = QCoro::waitFor(_env.prefs().getToken()).value_or(QString());
        QCOMPARE(js(upgrade[0]["query"]), QStringLiteral("access_token=") + token);
    }
};

QTEST_GUILESS_MAIN(TestLogoutChannel)
#include "tst_logout_channel.moc"
