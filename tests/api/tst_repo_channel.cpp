// The demand channel over WSS against the simulator: frames, the event gate, reopening and its pacing.
#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>

#include "api/api_repo_provider.h"
#include "api/reconnect_backoff.h"
#include "app_test_env.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {

const char* kEvent = "{\"event\":\"demand.update_event\",\"uuid\":\"d1\"}";

DemandFilter filter() {
    DemandFilter f;
    f.organizationUuid = QStringLiteral("org-1");
    f.startDate = QStringLiteral("2024-03-01");
    f.endDate = QStringLiteral("2024-03-31");
    f.unitUuids = QStringList{QStringLiteral("u1")};
    f.specialityUuids = QStringList{};
    return f;
}

}  // namespace

class TestRepoChannel : public QObject {
    Q_OBJECT
    AppTestEnv _env;

    std::vector<std::string> sentFrames() const {
        std::vector<std::string> out;
        for (const Json& e : _env.sim.journal())
            if (e.value("kind", "") == "ws" && e.contains("frame"))
                out.push_back(e["frame"].get<std::string>());
        return out;
    }
    int upgrades() const { return int(_env.calls("/ws").size() + _env.calls("/web-sockets").size()); }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        QVERIFY(QCoro::waitFor(_env.prefs().saveToken(_env.sim.tokenFor(kPhone1))));
    }

    void init() {
        _env.lines.clear();
        _env.sim.clearJournal();
    }

    // Drop then set, exactly; a second open() reuses the open channel; after close() a new one is opened.
    void framesAndChannelReuse() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QCoro::waitFor(repo.demandChannel().open(filter(), [] {}));
        QVERIFY(repo.demandChannel().isConnected());
        QTRY_COMPARE(sentFrames().size(), std::size_t(2));
        const std::vector<std::string> frames = sentFrames();
        QCOMPARE(frames[0], std::string("{\"action\":\"dropDemandFilter\"}"));
        QCOMPARE(QByteArray::fromStdString(frames[1]), filter().setFrame());
        QVERIFY(frames[1].rfind("{\"action\":\"setDemandFilter\",\"filter\":{\"organizationUuid\":\"org-1\"",
                                0) == 0);
        QCOMPARE(upgrades(), 1);

        QCoro::waitFor(repo.demandChannel().open(filter(), [] {}));
        QTRY_COMPARE(sentFrames().size(), std::size_t(4));
        QCOMPARE(upgrades(), 1);

        // close() then open() at once: a new channel; the old one's end neither closes it nor opens
        // another.
        repo.demandChannel().close();
        QVERIFY(!repo.demandChannel().isConnected());
        repo.demandChannel().dropFilter();  // skipped while closed
        QCoro::waitFor(repo.demandChannel().open(filter(), [] {}));
        QTRY_COMPARE(sentFrames().size(), std::size_t(6));
        QTest::qWait(scaledMs(1500));
        QVERIFY(repo.demandChannel().isConnected());
        QCOMPARE(upgrades(), 2);

        // The token never shows on the console.
        const QString token = *QCoro::waitFor(_env.prefs().getToken());
        const QString console = _env.lines.join('\n');
        QVERIFY(console.contains("Connected to WS: "));
        QVERIFY(console.contains("access_token=***"));
        QVERIFY(!console.contains(token));
        repo.demandChannel().close();
    }

    // One event per 2,500 ms: those that come sooner are held and passed on as one when the gap is over, so a
    // change is never left to the next periodic reload; heartbeats and frames that are not JSON never run the
    // callback.
    void eventGate() {
        // The gap counts from the channel's making, before the opening, which a loaded machine makes slow.
        QElapsedTimer made;
        made.start();
        ApiRepoProvider repo(_env.storage, _env.clocks);
        int calls = 0;
        QCoro::waitFor(repo.demandChannel().open(filter(), [&calls] { ++calls; }));
        QVERIFY(repo.demandChannel().isConnected());

        // Too soon after the repository was made: held, then passed on once the gap is over.
        QCOMPARE(_env.sim.pushFrame("/ws", kEvent), 1);
        QTRY_VERIFY(repo.demandChannel().eventHeld());
        QCOMPARE(calls, 0);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, scaledMs(5000));
        QVERIFY2(made.elapsed() >= DemandChannel::kEventGapMs - 300,
                 qPrintable(QStringLiteral("passed %1 ms after the making").arg(made.elapsed())));
        const qint64 passed = repo.demandChannel().lastEventMs();

        // A burst right after: one more call, at the end of the gap, not one per frame.
        _env.sim.pushFrame("/ws", kEvent);
        _env.sim.pushFrame("/ws", "{\"event\":\"demand.create_event\"}");
        _env.sim.pushFrame("/ws", "{\"type\":\"heartbeat\"}");
        _env.sim.pushFrame("/ws", "demand.delete_event <not json>");
        _env.sim.pushFrame("/ws", "{\"event\":\"demand.delete_ev");
        // All five are in once the last one is dropped; none passed before the gap is over.
        QTRY_COMPARE(_env.lines.filter("Dropped a WebSocket frame that is not JSON").size(), 2);
        QCOMPARE(calls, 1);
        QCOMPARE(repo.demandChannel().lastEventMs(), passed);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, scaledMs(5000));
        QVERIFY(repo.demandChannel().lastEventMs() - passed >= DemandChannel::kEventGapMs);
        QVERIFY(!repo.demandChannel().eventHeld());
        QTest::qWait(DemandChannel::kEventGapMs + scaledMs(300));
        QCOMPARE(calls, 2);

        // After the gap: the next one passes at once, also with the device clock set back a day (the gap is
        // measured on the monotonic clock); with the callback dropped the gate still moves.
        _env.clocks.device.setForTesting([] { return QDateTime::currentMSecsSinceEpoch() - 86400000; });
        _env.sim.pushFrame("/ws", kEvent);
        QTRY_COMPARE(calls, 3);
        const qint64 third = repo.demandChannel().lastEventMs();
        QTest::qWait(DemandChannel::kEventGapMs + scaledMs(100));
        repo.demandChannel().dropCallback();
        _env.sim.pushFrame("/ws", kEvent);
        QTRY_VERIFY(repo.demandChannel().lastEventMs() > third);
        _env.clocks.device.setForTesting({});
        QCOMPARE(calls, 3);
        QVERIFY(repo.demandChannel().isConnected());  // the channel stays open
        repo.demandChannel().close();
    }

    // A server that ends the channel: reopened after a short delay, not in a tight loop, and the delays are
    // bounded.
    void reopeningIsPaced() {
        for (int attempt = 0; attempt < 40; ++attempt) {
            const int d = DemandChannel::randomDelayMs(attempt);
            QVERIFY(d > 0 && d <= 30000);
            if (attempt == 0) QVERIFY(d < 1000);
        }
        QVERIFY(DemandChannel::randomDelayMs(30) >= 15000);

        // An unknown token: the simulator accepts and closes at once, every time.
        UserPreferences prefs = _env.prefs();
        const QString good = *QCoro::waitFor(prefs.getToken());
        QVERIFY(QCoro::waitFor(prefs.saveToken("unknown-token")));
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QElapsedTimer watched;
        watched.start();
        QCoro::waitFor(repo.demandChannel().open(filter(), [] {}));
        QTRY_VERIFY_WITH_TIMEOUT(upgrades() >= 2, scaledMs(5000));  // it does come back
        // But not in a tight loop: watched for 3 s from the opening, no more openings than the first and one
        // after each of the shortest waits the back-off gives (half the ceiling: 400 ms, 800 ms, 1.6 s, ...)
        // that fit in the window, and one more for the timers' slack.
        const int windowMs = scaledMs(3000);
        QTest::qWait(int(std::max<qint64>(0, windowMs - watched.elapsed())));
        const int opened = upgrades();
        int allowed = 2;
        for (int attempt = 1, waited = 0; (waited += reconnectCeilingMs(attempt) / 2) <= windowMs; ++attempt)
            ++allowed;
        QVERIFY2(opened <= allowed,
                 qPrintable(QStringLiteral("%1 openings in %2 ms").arg(opened).arg(watched.elapsed())));
        QVERIFY(repo.demandChannel().reconnectAttempts() >= 2);
        QVERIFY(_env.lines.filter("Reopening the demand channel in").size() >= opened - 1);

        // With a good token again, the next open() gives a listened channel with the filter.
        QVERIFY(QCoro::waitFor(prefs.saveToken(good)));
        repo.demandChannel().close();
        _env.sim.clearJournal();
        int calls = 0;
        QCoro::waitFor(repo.demandChannel().open(filter(), [&calls] { ++calls; }));
        QVERIFY(repo.demandChannel().isConnected());
        QTRY_COMPARE(sentFrames().size(), std::size_t(2));
        _env.sim.pushFrame("/ws", kEvent);
        QTRY_COMPARE(calls, 1);
        QTest::qWait(scaledMs(1500));
        QCOMPARE(upgrades(), 1);
        repo.demandChannel().close();
    }

    // A server that refuses three upgrades and then accepts: each refusal plans exactly one reopening, the
    // failures in a row count 1, 2, 3, and the channel is back after the three waits the back-off gives.
    void threeRefusalsThenBack() {
        QString e;
        QVERIFY2(
            _env.sim.queueAnswer(
                Json{{"method", "GET"}, {"path", "/ws"}, {"status", 503}, {"body", "down"}, {"count", 3}},
                &e),
            qPrintable(e));
        ApiRepoProvider repo(_env.storage, _env.clocks);
        std::vector<int> asked;
        repo.demandChannel().setBackoff([&asked](int attempt) {
            asked.push_back(attempt);
            return attempt * 50;
        });
        QSignalSpy opened(&repo, &ApiRepoProvider::wsOpened);
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(repo.demandChannel().open(filter(), [] {}));
        QVERIFY(!repo.demandChannel().isConnected());
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, scaledMs(10000));
        const qint64 took = clock.elapsed();
        QVERIFY(repo.demandChannel().isConnected());
        QCOMPARE(asked, (std::vector<int>{1, 2, 3}));
        QCOMPARE(repo.demandChannel().reconnectAttempts(), 3);
        // 50 + 100 + 150 ms of waiting, and four openings on loopback (slower in a sanitizer build).
        QVERIFY2(took < 300 + scaledMs(1500), qPrintable(QString::number(took)));

        QTest::qWait(scaledMs(700));  // a reopening planned twice would have run by now
        QCOMPARE(upgrades(), 4);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(_env.lines.filter("Reopening the demand channel in").size(), 3);
        QVERIFY(repo.demandChannel().isConnected());
        repo.demandChannel().close();
    }

    // Signed out, the channel does not knock with no token; a sign-in opens it again.
    void noTokenNoKnockingUntilASignIn() {
        UserPreferences prefs = _env.prefs();
        const QString good = *QCoro::waitFor(prefs.getToken());
        QVERIFY(QCoro::waitFor(prefs.softLogout()));
        ApiRepoProvider repo(_env.storage, _env.clocks);
        repo.demandChannel().setBackoff([](int) { return 50; });
        QSignalSpy opened(&repo, &ApiRepoProvider::wsOpened);
        QCoro::waitFor(repo.demandChannel().open(filter(), [] {}));
        QCoro::waitFor(repo.demandChannel().reconnect());  // as after the server ended the channel
        QTest::qWait(scaledMs(1500));
        QCOMPARE(upgrades(), 0);
        QVERIFY(!repo.demandChannel().isConnected());
        QCOMPARE(opened.count(), 0);

        QVERIFY(QCoro::waitFor(repo.login(kPhone1, kPassword1)).data);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, scaledMs(10000));
        QVERIFY(repo.demandChannel().isConnected());
        QCOMPARE(upgrades(), 1);
        repo.demandChannel().close();
        QVERIFY(QCoro::waitFor(prefs.saveToken(good)));
    }

    // A message over the channel's limit, as one frame or as many, closes the channel with one console line
    // instead of being read whole, and the back-off reopens it; nothing of it reaches the console. A long
    // message under the limit is logged cut, with its length, and still passes the event gate.
    void oversizedMessageClosesTheChannel_data() {
        QTest::addColumn<qint64>("frameBytes");
        QTest::newRow("one frame") << qint64(8 << 20);
        QTest::newRow("frames of 512 KiB") << qint64(0);
    }
    void oversizedMessageClosesTheChannel() {
        QFETCH(qint64, frameBytes);
        ApiRepoProvider repo(_env.storage, _env.clocks);
        repo.demandChannel().setBackoff([](int) { return 100; });
        int calls = 0;
        QCoro::waitFor(repo.demandChannel().open(filter(), [&calls] { ++calls; }));
        QVERIFY(repo.demandChannel().isConnected());
        QSignalSpy opened(&repo, &ApiRepoProvider::wsOpened);
        const auto event = [](int padding) {
            return QStringLiteral("{\"event\":\"demand.update_event\",\"pad\":\"") +
                   QString(padding, QLatin1Char('x')) + QStringLiteral("\"}");
        };
        QCOMPARE(_env.sim.pushFrame("/ws", event(6 << 20), frameBytes), 1);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, scaledMs(20000));
        QVERIFY(repo.demandChannel().isConnected());
        QCOMPARE(upgrades(), 2);
        QCOMPARE(_env.lines.filter("the server sent a message over 4194304 bytes").size(), 1);
        QCOMPARE(calls, 0);
        for (const QString& line : _env.lines.all()) QVERIFY(line.size() < 8192);

        // Past the event gate's gap since the repository was made.
        QTest::qWait(DemandChannel::kEventGapMs + scaledMs(100));
        const QString logged = event(100000);
        QCOMPARE(_env.sim.pushFrame("/ws", logged), 1);
        QTRY_COMPARE(calls, 1);
        const QStringList lines = _env.lines.filter("websocketMessage: ");
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(QStringLiteral("websocketMessage: ") + logged.left(4096) + "..."));
        QVERIFY(lines[0].contains(QString::number(logged.size())));
        QVERIFY(lines[0].size() < 4200);
        repo.demandChannel().close();
    }

    // A refused upgrade and a binary frame: logged, nothing breaks.
    void refusedUpgrade() {
        QString e;
        QVERIFY(_env.sim.queueAnswer(
            Json{{"method", "GET"}, {"path", "/ws"}, {"status", 503}, {"body", "down"}}, &e));
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QCoro::waitFor(repo.demandChannel().open(filter(), [] {}));
        QVERIFY(!repo.demandChannel().isConnected());
        QVERIFY(sentFrames().empty());
        // The retry after the delay finds the server back.
        QTRY_VERIFY_WITH_TIMEOUT(repo.demandChannel().isConnected(), scaledMs(5000));
        repo.demandChannel().close();
    }
};

QTEST_GUILESS_MAIN(TestRepoChannel)
#include "tst_repo_channel.moc"
