// The logout from the settings with a mark not yet sent, walked in the real program against the simulator by
// mouse: an own arrival made at the shop while the server refuses marks waits in the offline queue; the
// logout's question says that one mark is not yet sent and will be deleted; "yes" tries it once more before
// the queue is emptied. With the server back, the mark reaches it exactly once (however the "yes" is clicked)
// and the sign-in opens alone; with a server that holds its answers, the sign-in opens all the same within
// the logout's bound, the progress showing meanwhile; with an empty queue the question is the plain one. A
// mark whose send the program's end cut short (its window closed, its process killed) is sent by the next
// start. PELWICK_WALK_SHOTS=<dir> keeps a picture of each step.
#include "app_test_env.h"
#include "child_ending.h"
#include "demo_shop.h"
#include "walk.h"

#include "marks/mark_handler.h"
#include "pelwick_plugins/plugins.h"
#include "profile/settings_screen_state.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cstdio>

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kTrack = QStringLiteral("/quarnApi/mobile-track");
// The data folder a process of this test started by another one works on.
constexpr const char* kSharedData = "PELWICK_TEST_SHARED_DATA";
}  // namespace

class TestLogoutQueue : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    Walk _walk{QStringLiteral("logout_queue")};

    QString route() const { return _walk.navigator().currentRoute(); }
    MarkQueue& queue() const { return _walk.services().marks().marksStore(); }
    static QString marksFile() { return documentsDir() + QStringLiteral("/marks.json"); }

    // The demo employee signed in before, past the PIN offer: the program opens on the dashboard, whose first
    // refresh reads rules without a photo.
    void openSignedIn(bool emptyQueue = true) {
        _walk.close();
        _env.fresh();
        QVERIFY(signInPastPinOffer(_env));
        _env.answer("GET", QStringLiteral("/quarnApi/organization-settings"), 200, rulesWithoutPhoto());
        QString error;
        QVERIFY2(_walk.open(_env, &error), qPrintable(error));
        GeolocationPluginRegisterWithRegistrar(
            _walk.view().engine()->registrarForPlugin("GeolocationPlugin"));
        QVERIFY(_walk.waitFor("makeMarkButton", scaledMs(30000)));
        QTRY_VERIFY_WITH_TIMEOUT(
            !_walk.shown("dashboardProgress") && _walk.services().marks().organizationSettings(),
            Walk::stepMs());
        QTRY_VERIFY(queue().isLoaded());
        if (emptyQueue) QCOMPARE(queue().count(), 0);
    }

    // An arrival at the shop by the make-a-mark sheet while the server answers every mark with 503: the
    // result sheet says it was saved, and it waits in the queue. The sheet goes with a tap beside it.
    void makeQueuedMark() {
        _env.answer("POST", kTrack, 503, Json{{"message", "Service Unavailable"}, {"error", "unavailable"}},
                    1000);
        tapAMarkAtTheShop();
        if (QTest::currentTestFailed()) return;
        QTRY_COMPARE_WITH_TIMEOUT(_walk.navigator().sheetRoute(), QStringLiteral("/recsuccess"),
                                  Walk::stepMs());
        QTRY_COMPARE(_walk.text("resultTitle"), QStringLiteral("Отметка сохранена"));
        QCOMPARE(queue().count(), 1);
        _walk.shot("saved_in_queue");
        QTRY_VERIFY(!_walk.stackBusy());
        QVERIFY(_walk.tap("avatarCard"));  // beside the sheet: it closes, nothing opens
        QTRY_VERIFY(_walk.navigator().sheetRoute().isEmpty() && !_walk.stackBusy());
        QVERIFY(!_walk.shown("resultTitle"));
    }

    // An arrival at the shop by the make-a-mark sheet: the shop's card opens and the mark goes out.
    void tapAMarkAtTheShop() {
        QVERIFY(_walk.tap("makeMarkButton"));
        QVERIFY(_walk.tap("markBegin"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/marks"), Walk::stepMs());
        const QString shop = QString::fromUtf8(kShopTitle);
        QTRY_VERIFY_WITH_TIMEOUT(Walk::withText(_walk.item("nearList"), shop), Walk::stepMs());
        // The list may lay its rows out again as the objects and the position come in: the row is tapped
        // once it stands, again if it went before the tap landed.
        QElapsedTimer choosing;
        choosing.start();
        while (!_walk.shown("objectCard") && choosing.elapsed() < Walk::stepMs()) {
            if (_walk.tapItem(Walk::withText(_walk.item("nearList"), shop), scaledMs(2000)))
                (void)QTest::qWaitFor([this] { return _walk.shown("objectCard"); }, scaledMs(2000));
            else
                QTest::qWait(50);
        }
        QVERIFY(_walk.shown("objectCard"));
    }

    // A mark made while the server holds its answer, up to "Отправляем отметку..": the request is at the
    // server and marks.json already holds it. Gives the mark's time ("track_time"), 0 on a failure.
    qint64 markWhoseAnswerIsHeld() {
        _env.queue(Json{{"method", "POST"}, {"path", kTrack.toStdString()}, {"drop", true}});
        tapAMarkAtTheShop();
        if (QTest::currentTestFailed()) return 0;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(_walk.withText(QStringLiteral("Отправляем отметку..")), Walk::stepMs());
            QTRY_COMPARE_WITH_TIMEOUT(_env.sent("POST", kTrack).size(), 1, Walk::stepMs());
        }();
        if (QTest::currentTestFailed()) return 0;
        const Json sent = Json::parse(_env.sent("POST", kTrack)[0].value("body", std::string("{}")));
        const Json queued = Json::parse(AppTestEnv::readFile(marksFile()).toStdString(), nullptr, false);
        if (!queued.is_array() || queued.size() != 1 || queued[0] != sent) {
            QTest::qFail(qPrintable("marks.json during the send: " + AppTestEnv::readFile(marksFile())),
                         __FILE__, __LINE__);
            return 0;
        }
        return sent.value("track_time", qint64(0));
    }

    // The program starts again on the same folders: its dashboard sends the queued mark, which reaches the
    // server once with the time it was made at, and leaves the queue.
    void nextStartSendsTheMark(qint64 trackTime) {
        openSignedIn(false);
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY_WITH_TIMEOUT(queue().count() == 0 && AppTestEnv::readFile(marksFile()) == "[]",
                                 Walk::stepMs());
        const QList<Json> sent = _env.sent("POST", kTrack);
        QCOMPARE(sent.size(), 1);
        const Json mark = Json::parse(sent[0].value("body", std::string("{}")));
        QCOMPARE(mark.value("track_time", qint64(0)), trackTime);
        QCOMPARE(js(mark["object_uuid"]), QString::fromLatin1(kShopUuid));
        QCOMPARE(js(mark["track_type"]), QStringLiteral("in"));
    }

    // From the dashboard through the profile and the settings to the logout's question.
    void openLogoutQuestion() {
        QVERIFY(_walk.tap("avatarCard"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/profile"), Walk::stepMs());
        QVERIFY(_walk.tap("settingsButton"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/settings"), Walk::stepMs());
        QVERIFY(_walk.tap("logoutButton"));
        QVERIFY(_walk.waitFor("logoutYes"));
        QCOMPARE(_walk.object("logoutDialog")->property("title").toString(), QStringLiteral("Выход"));
        QCOMPARE(_walk.text("logoutQuestion"), QStringLiteral("Вы уверены, что хотите выйти?"));
        QCOMPARE(_walk.text("logoutCancel"), QStringLiteral("Отмена"));
        QCOMPARE(_walk.text("logoutYes"), QStringLiteral("Да"));
    }

    // The sign-in alone on the stack, no user, the queue and marks.json empty, one hard logout.
    void signedOut() {
        QVERIFY(_walk.waitFor("loginScreen", Walk::stepMs()));
        QCOMPARE(_walk.navigator().routes(), QStringList{"/auth"});
        QVERIFY(!_env.prefs().getUser().has_value());
        QCOMPARE(queue().count(), 0);
        QCOMPARE(AppTestEnv::readFile(marksFile()), QByteArray("[]"));
        QCOMPARE(_env.lines.filter(QRegularExpression("^HARD LOGOUT$")).size(), 1);
    }

private slots:
    void initTestCase() {
        // A second process of this test (see programEndsDuringTheSend) works on the first one's folders.
        QVERIFY2(_env.start(qEnvironmentVariable(kSharedData)), qPrintable(_env.sim.error()));
        qputenv("PELWICK_FIXED_POSITION", kAtTheShop);
        _env.sim.exportTileEnvironment();
    }
    void cleanupTestCase() {
        _walk.close();
        qunsetenv("PELWICK_FIXED_POSITION");
    }

    void logoutWithAQueuedMark_data() {
        QTest::addColumn<bool>("serverBack");  // false: the server takes marks and never answers
        QTest::newRow("the server back before yes") << true;
        QTest::newRow("the server away") << false;
    }
    void logoutWithAQueuedMark() {
        QFETCH(bool, serverBack);
        openSignedIn();
        if (QTest::currentTestFailed()) return;
        makeQueuedMark();
        if (QTest::currentTestFailed()) return;
        openLogoutQuestion();
        if (QTest::currentTestFailed()) return;
        QCOMPARE(_walk.text("logoutUnsentMarks"),
                 QStringLiteral("Неотправленных отметок: 1. Они будут удалены."));
        QVERIFY(!_walk.shown("logoutProgress"));
        _walk.shot(serverBack ? "question_server_back" : "question_server_away");

        // The dashboard under the settings goes on resending the mark, and the refusals keep it queued. They
        // end when the logout's last try begins (the queue's run under way while the settings log out), on
        // the simulator in this process and with no event handled in between: what comes next is answered
        // normally, or held without an answer, and the journal starts there. So no resend of the dashboard
        // can deliver the mark before "yes"; one under way at the click takes its refusal, and the logout's
        // try follows it.
        QQuickItem* yes = _walk.waitFor("logoutYes");
        QVERIFY(yes);
        const QPoint middle = yes->mapToScene(QPointF(yes->width() / 2, yes->height() / 2)).toPoint();
        const QPointer<QObject> settings = _walk.object("settingsState");
        QVERIFY(settings);
        bool serverSwitched = false;
        const QMetaObject::Connection switching =
            connect(&queue(), &MarkQueue::resendingChanged, this, [&, settings, serverBack] {
                if (serverSwitched || !queue().isResending() || !settings ||
                    !settings->property("loggingOut").toBool())
                    return;
                serverSwitched = true;
                _env.sim.sim().clearQueuedAnswers();
                _env.sim.clearJournal();
                if (!serverBack)
                    _env.queue(Json{
                        {"method", "POST"}, {"path", kTrack.toStdString()}, {"drop", true}, {"count", 1000}});
            });
        const auto disconnect = qScopeGuard([switching] { QObject::disconnect(switching); });
        _env.lines.clear();
        QElapsedTimer took;
        took.start();
        if (serverBack) {
            // A double click starts one logout.
            QTest::mouseDClick(&_walk.window(), Qt::LeftButton, Qt::NoModifier, middle);
            QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/auth"), Walk::stepMs());
            QVERIFY(serverSwitched);
            const QList<Json> sent = _env.sent("POST", kTrack);
            QCOMPARE(sent.size(), 1);
            const Json mark = Json::parse(sent[0].value("body", std::string("{}")));
            QCOMPARE(js(mark["object_uuid"]), QString::fromLatin1(kShopUuid));
            QCOMPARE(js(mark["employee_uuid"]), QString::fromLatin1(kEmployee1));
            QCOMPARE(js(mark["track_type"]), QStringLiteral("in"));
            QVERIFY(!_env.lines.contains(QStringLiteral("HARD LOGOUT: 1 unsent marks deleted")));
        } else {
            QTest::mouseClick(&_walk.window(), Qt::LeftButton, Qt::NoModifier, middle);
            // The progress shows while the last try waits for the server, and the buttons take nothing.
            QTRY_VERIFY(_walk.shown("logoutProgress"));
            QVERIFY(!_walk.item("logoutYes")->isEnabled());
            QVERIFY(!_walk.item("logoutCancel")->isEnabled());
            _walk.shot("logout_progress");
            QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/auth"), Walk::stepMs());
            // The bound, with a generous allowance for a loaded machine; a send's own time-out is 15 s.
            QVERIFY2(took.elapsed() < SettingsScreenState::kLogoutResendMs + scaledMs(5000),
                     qPrintable(QString::number(took.elapsed())));
            QVERIFY(_env.lines.contains(QStringLiteral("HARD LOGOUT: 1 unsent marks deleted")));
        }
        signedOut();
        _walk.shot(serverBack ? "signed_out_sent" : "signed_out_unsent");
        const QStringList warnings = Walk::takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // The program ends while a mark's answer is held ("Отправляем отметку.." showing): its window closed,
    // or its process killed. The mark was in marks.json before it went; the next start sends it, and the
    // server gets it once, with the time it was made at.
    void programEndsDuringTheSend_data() {
        QTest::addColumn<bool>("killed");
        QTest::newRow("the window closed") << false;
        QTest::newRow("the process killed") << true;
    }
    void programEndsDuringTheSend() {
        QFETCH(bool, killed);
        if (qEnvironmentVariableIsSet(kSharedData)) QSKIP("the first run of another process of this test");
        qint64 trackTime = 0;
        if (!killed) {
            openSignedIn();
            if (QTest::currentTestFailed()) return;
            trackTime = markWhoseAnswerIsHeld();
            if (QTest::currentTestFailed()) return;
            // The program's window goes the way its close goes in the program: the engine and its services
            // with it, the send cut short.
            _walk.close();
        } else {
            _walk.close();
            QProcess first;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kSharedData, _env.dir.path());
            // A killed process leaves its temporary files: they go with this folder.
            const QTemporaryDir temporary;
            QVERIFY(temporary.isValid());
            env.insert("TMPDIR", temporary.path());
            first.setProcessEnvironment(env);
            first.setProcessChannelMode(QProcess::SeparateChannels);
            first.start(QCoreApplication::applicationFilePath(), {"markSentUntilKilled"});
            QVERIFY(first.waitForStarted());
            const auto ending = qScopeGuard([&first] {
                first.kill();
                first.waitForFinished();
            });
            QByteArray out;
            (void)QTest::qWaitFor(
                [&] {
                    return (out += first.readAllStandardOutput()).contains("SENDING ") ||
                           first.state() == QProcess::NotRunning;
                },
                scaledMs(180000));
            const qsizetype at = out.indexOf("SENDING ");
            if (at < 0) {
                // How the copy ended (killed here when it still runs), its crash's report and its last lines.
                const bool ended = first.state() == QProcess::NotRunning;
                first.kill();
                first.waitForFinished();
                QFAIL(childEnding(first, ended,
                                  out + first.readAllStandardOutput() + first.readAllStandardError())
                          .constData());
            }
            trackTime = out.mid(at + 8, out.indexOf('\n', at) - at - 8).trimmed().toLongLong();
            first.kill();  // SIGKILL: nothing of the program runs on
            QVERIFY(first.waitForFinished(scaledMs(30000)));
            QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        }
        QVERIFY(trackTime > 0);
        nextStartSendsTheMark(trackTime);
        const QStringList warnings = Walk::takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // The killed program of programEndsDuringTheSend, in a process of its own on that test's folders: it
    // makes a mark whose answer its simulator holds, says so, and waits to be killed.
    void markSentUntilKilled() {
        if (!qEnvironmentVariableIsSet(kSharedData))
            QSKIP("run by programEndsDuringTheSend in a process of its own");
        openSignedIn();
        if (QTest::currentTestFailed()) return;
        const qint64 trackTime = markWhoseAnswerIsHeld();
        if (QTest::currentTestFailed()) return;
        std::printf("SENDING %lld\n", static_cast<long long>(trackTime));
        std::fflush(stdout);
        QTest::qWait(scaledMs(120000));
        QFAIL("not killed");
    }

    // Nothing queued: the question as it always was, and the logout sends nothing.
    void logoutWithAnEmptyQueue() {
        openSignedIn();
        if (QTest::currentTestFailed()) return;
        openLogoutQuestion();
        if (QTest::currentTestFailed()) return;
        QVERIFY(!_walk.shown("logoutUnsentMarks"));
        _walk.shot("question_plain");
        _env.sim.clearJournal();
        _env.lines.clear();
        QVERIFY(_walk.tap("logoutYes"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/auth"), Walk::stepMs());
        signedOut();
        QCOMPARE(_env.sent("POST", kTrack).size(), 0);
        const QStringList warnings = Walk::takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }
};

QTEST_MAIN(TestLogoutQueue)
#include "tst_logout_queue.moc"
