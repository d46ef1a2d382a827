// The two time-outs of a call on a slow link, against the simulator's pacing faults: a body that goes out
// slowly does not count against the receive time-out ("no bytes for N ms"), and an answer that trickles in
// ends at the call's overall deadline. A call, or a sign-in, still on its way when its repository goes ends
// inside the repository's destruction.
#include <QElapsedTimer>

#include "api/api_repo_provider.h"
#include "app_test_env.h"
#include "common/while_alive.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {

// The repository's time-outs here, and every pace of the server below, take the time scale together.
const int kTimeoutMs = darnovi::test::scaledMs(1000);

// Whether the task ended with OwnerGone.
QCoro::Task<bool> stoppedByOwnerGone(QCoro::Task<BaseModel<AuthData>> task) {
    bool stopped = false;
    try {
        co_await task;
    } catch (const OwnerGone&) {
        stopped = true;
    }
    co_return stopped;
}

}  // namespace

class TestRepoSlowLinks : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<ApiRepoProvider> _repo;

    // The next answer to `method path` is `body` (a 200), trickled `bytes` at a time every `intervalMs`
    // (scaled).
    void trickle(const char* method, const char* path, Json body, int bytes = 1, int intervalMs = 400) {
        _env.queue(Json{{"method", method},
                        {"path", path},
                        {"status", 200},
                        {"body", std::move(body)},
                        {"trickle_bytes", bytes},
                        {"trickle_interval_ms", scaledMs(intervalMs)}});
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _repo = std::make_unique<ApiRepoProvider>(_env.storage, _env.clocks);
        QVERIFY(QCoro::waitFor(_repo->login(kPhone1, kPassword1)).data);
        _repo->setTimeoutsForTesting(kTimeoutMs, kTimeoutMs);
        _repo->createRestClient();
    }

    void init() {
        _env.sim.clearJournal();
        _env.lines.clear();
    }

    // An 8 MB photo that the server reads at 2 MB/s: four times the receive time-out, and still answered.
    void slowUploadIsAnswered() {
        const QByteArray photo(8 * 1024 * 1024, '\x5a');
        _env.queue(Json{{"method", "POST"},
                        {"path", "/quarnApi/upload"},
                        {"read_bytes_per_s", 2 * 1024 * 1024 / scaledMs(1)}});
        QElapsedTimer clock;
        clock.start();
        const std::optional<Attach> attach = QCoro::waitFor(_repo->uploadFile(PickedFile{"big.jpg", photo}));
        QVERIFY2(attach, qPrintable(_env.lines.filter("Exception occured").join('\n')));
        QVERIFY(attach->uuid);
        QVERIFY(clock.elapsed() >= 3 * kTimeoutMs);  // the upload did outlast the time-out
        QCOMPARE(_env.calls("/quarnApi/upload").size(), std::size_t(1));
    }

    // Answers whose bytes come sooner than the receive time-out each: read when complete within the deadline,
    // byte for byte however many pieces they came in, cut as a time-out at the deadline otherwise.
    void trickledAnswers_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("nameBytes");  // 0: a short name
        QTest::addColumn<bool>("read");
        QTest::newRow("complete within the deadline") << 16 << 100 << 0 << true;
        QTest::newRow("long, in many pieces") << 100000 << 1 << 3 * 1024 * 1024 + 7 << true;
        QTest::newRow("still coming at the deadline") << 1 << 250 << 0 << false;
    }
    void trickledAnswers() {
        QFETCH(int, bytes);
        QFETCH(int, intervalMs);
        QFETCH(int, nameBytes);
        QFETCH(bool, read);
        const std::string name = nameBytes > 0 ? std::string(size_t(nameBytes), 'x') : "Отдел продаж";
        trickle("GET", "/quarnApi/get-owner-unit", Json{{"uuid", "unit-1"}, {"name", name}}, bytes,
                intervalMs);
        QElapsedTimer clock;
        clock.start();
        const BaseModel<Unit> unit = QCoro::waitFor(_repo->getOwnerUnit());
        if (read) {
            QVERIFY(unit.data);
            QCOMPARE(unit.data->uuid.value_or(""), QString("unit-1"));
            QCOMPARE(unit.data->name.value_or(QString()).toStdString(), name);
        } else {
            QVERIFY(unit.error && !unit.data);
            QCOMPARE(unit.error->code, 0);
            QVERIFY(unit.error->cause.kind == TransportKind::RECEIVE_TIMEOUT);
            // Never before the deadline the call was given.
            QVERIFY2(clock.elapsed() >= kTimeoutMs && clock.elapsed() < 3 * kTimeoutMs,
                     qPrintable(QString::number(clock.elapsed())));
        }
    }

    // The sign-in spinner: a server trickling its answer byte by byte does not hold the sign-in past the
    // deadline.
    void trickledSignInEndsAtTheDeadline() {
        trickle("POST", "/quarnApi/auth",
                Json{{"access_token", "slow-token"}, {"need_password_renewal", false}});
        QElapsedTimer clock;
        clock.start();
        const BaseModel<AuthData> result = QCoro::waitFor(_repo->login(kPhone1, kPassword1));
        QVERIFY(clock.elapsed() < 3 * kTimeoutMs);
        QVERIFY(result.error && !result.data);
        QCOMPARE(result.error->code, 0);
        QVERIFY(_repo->status() == Status::Unsuccessful);
        QVERIFY(_env.lines.join('\n').contains("no complete answer by the deadline"));
    }

    // A call still on its way when its repository goes ends then, cancelled, inside the repository's
    // destruction: at the end of a program no event loop runs again to end it later.
    void callEndsWithItsRepository() {
        trickle("GET", "/quarnApi/get-owner-unit", Json{{"uuid", "unit-1"}});
        auto repo = std::make_unique<ApiRepoProvider>(_env.storage, _env.clocks);
        QCoro::Task<BaseModel<Unit>> call = repo->getOwnerUnit();
        QTRY_COMPARE(_env.calls("/quarnApi/get-owner-unit").size(), std::size_t(1));
        QVERIFY(!call.isReady());
        repo.reset();
        QVERIFY(call.isReady());
        const BaseModel<Unit> unit = QCoro::waitFor(std::move(call));
        QVERIFY(unit.error && !unit.data);
        QVERIFY(unit.error->cause.kind == TransportKind::CANCELLED);
    }

    // A sign-in whose call is on its way when its repository goes stops there, inside the destruction, with
    // OwnerGone: nothing of the gone repository is touched afterwards (its caller's task ends quietly).
    void signInStopsWithItsRepository() {
        trickle("POST", "/quarnApi/auth",
                Json{{"access_token", "slow-token"}, {"need_password_renewal", false}});
        auto repo = std::make_unique<ApiRepoProvider>(_env.storage, _env.clocks);
        QCoro::Task<BaseModel<AuthData>> signIn = repo->login(kPhone1, kPassword1);
        QTRY_COMPARE(_env.calls("/quarnApi/auth").size(), std::size_t(1));
        QVERIFY(!signIn.isReady());
        repo.reset();
        QVERIFY(signIn.isReady());
        QVERIFY(QCoro::waitFor(stoppedByOwnerGone(std::move(signIn))));
    }
};

QTEST_GUILESS_MAIN(TestRepoSlowLinks)
#include "tst_repo_slow_links.moc"
