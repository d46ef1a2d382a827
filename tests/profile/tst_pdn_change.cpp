// The personal-data change screen's request: progress shown while it runs, cleared whatever the answer.
#include <QSignalSpy>

#include "api/api_repo_provider.h"
#include "app_test_env.h"
#include "profile/pdn_change_state.h"

using namespace darnovi;
using namespace darnovi::test;

// Sends one two-field request through PdnChangeState for each data row, with the simulator's
// answer set beforehand, then checks the result, the recorded progress values and the body that
// was sent.
class TestPdnChange : public QObject {
    Q_OBJECT
    AppTestEnv _env;

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }
    // Both rows share one simulator, so without this the second row would also count the first
    // row's call.
    void init() { _env.sim.clearJournal(); }

    void progressWhileTheRequestRuns_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << 200 << true;
        QTest::newRow("refused") << 422 << false;
    }
    void progressWhileTheRequestRuns() {
        QFETCH(int, status);
        QFETCH(bool, accepted);
        ApiRepoProvider repo(_env.storage, _env.clocks);
        PdnChangeState state;
        QList<bool> seen;
        // Connected before send() so that the first change is caught; the value is read at each
        // signal, which keeps the order.
        connect(&state, &PdnChangeState::changed, this, [&] { seen << state.pdnInProgress(); });
        _env.answer("POST", "/quarnApi/pdn-request-action", status, Json{{"message", "x"}});
        QCOMPARE(QCoro::waitFor(state.send(repo, {{"Фамилия", "Иванов"}, {"Имя", "Пётр"}})), accepted);
        // An extra changed signal, even with the same value, would fail here.
        QCOMPARE(seen, (QList<bool>{true, false}));
        const auto calls = _env.calls("/quarnApi/pdn-request-action");
        QCOMPARE(calls.size(), std::size_t(1));
        // Parsed before comparing, so key order and spacing don't matter; the two pairs become
        // "label -> value" lines in the order given, with no newline at the end.
        QVERIFY(Json::parse(calls[0]["body"].get<std::string>()) ==
                (Json{{"action", "create"}, {"data", {{"message", "Фамилия -> Иванов\nИмя -> Пётр"}}}}));
    }
};

QTEST_GUILESS_MAIN(TestPdnChange)
#include "tst_pdn_change.moc"
