// The capture step against the simulator over real HTTPS: the desktop's webcam-photo and QR modes through the
// navigator (the webcam page closes with the photo kept in the mark handler, or with the code as its result),
// the uuid rule of a code, the recent-mark question on a repeated mark for a colleague, a mark the simulator
// does not answer (queued, "Отметка сохранена", waiting on "/markqueue"), a mark it refuses for good (422,
// and a password-expiration 403 that stays queued), the retry from the error screen, and a send that goes on
// once the user has left the step.
#include "app_test_env.h"
#include "capture_test_support.h"

#include "marks/mark_handler.h"
#include "marks/mark_result_states.h"
#include "marks/mark_send.h"
#include "marks/sign_in_state.h"
#include "platform/platform.h"
#include "storage/local_stores.h"

#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;
using namespace capture_test;

namespace {
const QString kPhoto = QStringLiteral("/9j/4AAQSkZJRgABAQ==");
}  // namespace

// A biometric prompt with enrolled kinds and a fixed answer.
struct FakeBiometrics final : Biometrics {
    QList<Kind> kinds;
    Answer answer;
    int prompts = 0;
    QList<Kind> enrolled() override { return kinds; }
    QCoro::Task<Answer> authenticate(QString) override {
        ++prompts;
        co_return answer;
    }
};

class TestCaptureStep : public QObject, capture_test::CaptureFixture {
    Q_OBJECT

    void prepareMark(bool isFriend, std::optional<bool> onObject = true) {
        capture_test::prepareMark(marks(), _services->clocks.device, isFriend, onObject);
    }

    // Opens the step in place of the marks screen (over the dashboard) and starts it.
    std::unique_ptr<SignInState> openStep() {
        if (nav().depth() == 0) nav().push(QStringLiteral("/dashboard"));
        nav().push(QStringLiteral("/marks"));
        if (!SignInState::open(nav(), true)) return {};
        auto step = std::make_unique<SignInState>(*_services);
        step->start();
        return step;
    }

    // Waits for the webcam page and closes it with `result`, the photo (if any) stored first as the page
    // does.
    bool closeWebcam(const QVariant& result, const std::optional<QString>& photo = std::nullopt) {
        if (!QTest::qWaitFor([&] { return nav().currentRoute() == SignInState::kWebcamRoute; },
                             scaledMs(5000)))
            return false;
        // The page closes with the photo it took, as {"photo": Base64 JPEG}.
        if (photo) return nav().pop(QVariantMap{{QStringLiteral("photo"), *photo}});
        return nav().pop(result);
    }

    std::vector<Json> sentMarks() const { return capture_test::sentMarks(_env); }

    bool waitSheet() {
        return QTest::qWaitFor([&] { return nav().sheetRoute() == QLatin1String("/recsuccess"); },
                               scaledMs(8000));
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        QVERIFY(_env.signInDemo());
    }

    void init() { QVERIFY(beginTest(Platform::DESKTOP)); }

    void cleanup() { closeScreens(); }

    // A code leads to a look-up only when, with every "http://" removed, it is a canonical uuid.
    void uuidRule_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("uuid");
        const QString u = kColleague;
        QTest::newRow("bare") << u << u;
        QTest::newRow("http prefix") << QStringLiteral("http://") + u << u;
        QTest::newRow("http twice") << QStringLiteral("http://http://") + u << u;
        QTest::newRow("upper case") << u.toUpper() << u.toUpper();
        QTest::newRow("https") << QStringLiteral("https://") + u << QString();
        QTest::newRow("path") << QStringLiteral("../organization-settings?x=") + u << QString();
        QTest::newRow("trailing") << u + QStringLiteral("/qr") << QString();
        QTest::newRow("line break") << u + QStringLiteral("\n") << QString();
        QTest::newRow("no dashes") << QString(u).remove(QLatin1Char('-')) << QString();
        QTest::newRow("not hex") << QStringLiteral("9c4d2a30-0000-4000-8000-30000000000g") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void uuidRule() {
        QFETCH(QString, code);
        QFETCH(QString, uuid);
        QCOMPARE(SignInState::employeeUuidFromCode(code).value_or(QString()), uuid);
    }

    // A typed code that is not a uuid goes to "/recerror" 2 without any request; an empty text closes the
    // step.
    void desktopQrRefusesWhatIsNotAUuid() {
        prepareMark(true);
        auto step = openStep();
        QVERIFY(step);
        QCOMPARE(step->mode(), SignInState::Mode::WEBCAM_QR);
        QVERIFY(closeWebcam(QStringLiteral("http://../../organization-settings")));
        QTRY_COMPARE(nav().currentRoute(), QStringLiteral("/recerror"));
        QCOMPARE(nav().currentArgument().toInt(), 2);
        QCOMPARE(_env.calls(QStringLiteral("/quarnApi/")).size(), size_t(0));

        nav().pop();
        auto second = openStep();
        QVERIFY(closeWebcam(QString()));
        QTRY_COMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
        QCOMPARE(_env.calls(QStringLiteral("/quarnApi/")).size(), size_t(0));
    }

    // A colleague's mark by QR code: the look-up, the mark without a photo (the handler's stale photo is not
    // sent), the result sheet with the colleague's name. A repeat within 180,000 ms asks: "НАЗАД" sends
    // nothing, "ПРОДОЛЖИТЬ" sends and renews the record.
    void colleagueByQrWithRecentMarkQuestion() {
        prepareMark(true);
        marks().setPhoto(QStringLiteral("stale"));
        auto step = openStep();
        QCOMPARE(marks().photo(), std::optional<QString>());
        QVERIFY(closeWebcam(QStringLiteral("http://") + kColleague));
        QVERIFY(waitSheet());
        QCOMPARE(nav().sheetArgument().toString(), kColleagueName);
        QCOMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
        QCOMPARE(_env.sent("GET", QStringLiteral("/quarnApi/employees/") + kColleague).size(), 1);
        std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(js(sent[0]["employee_uuid"]), kColleague);
        QVERIFY(!sent[0].contains("photo_content_encoded"));
        QVERIFY(sent[0]["is_on_object"] == Json(true));
        QVERIFY(marks().lastSendOk());
        QVERIFY(!_services->storage.recentMarks().checkCanMakeMarkNow(kColleague,
                                                                      _services->clocks.device.nowMs()));
        nav().closeSheet();

        // The repeat: "НАЗАД".
        auto again = openStep();
        QVERIFY(closeWebcam(kColleague));
        QTRY_VERIFY(again->recentDialog());
        again->answerRecent(SignInState::RECENT_BACK);
        QCOMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
        QVERIFY(!again->sending());  // a send would have begun at once
        QVERIFY(_time->settle());
        QCOMPARE(sentMarks().size(), size_t(1));
        QVERIFY(nav().sheetRoute().isEmpty());

        // A tap outside the dialog: the desktop step has no back button of its own, so it leaves as with
        // "НАЗАД"; "ПРОДОЛЖИТЬ" then sends from a new step.
        auto third = openStep();
        QVERIFY(closeWebcam(kColleague));
        QTRY_VERIFY(third->recentDialog());
        QVERIFY(!third->backButton());
        third->answerRecent(SignInState::RECENT_DISMISSED);
        QCOMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
        QVERIFY(!third->recentDialog());
        QVERIFY(_time->settle());
        QCOMPARE(sentMarks().size(), size_t(1));
        QVERIFY(nav().sheetRoute().isEmpty());
        auto fourth = openStep();
        QVERIFY(closeWebcam(kColleague));
        QTRY_VERIFY(fourth->recentDialog());
        fourth->answerRecent(SignInState::RECENT_PROCEED);
        QVERIFY(waitSheet());
        QCOMPARE(sentMarks().size(), size_t(2));
    }

    // A code the server does not know: "/recerror" 2 after the look-up.
    void unknownColleagueIsQrNotRecognised() {
        prepareMark(true);
        auto step = openStep();
        QVERIFY(closeWebcam(QStringLiteral("00000000-0000-4000-8000-000000000000")));
        QTRY_COMPARE(nav().currentRoute(), QStringLiteral("/recerror"));
        QCOMPARE(nav().currentArgument().toInt(), 2);
        QCOMPARE(sentMarks().size(), size_t(0));
    }

    // The own mark on the desktop: the webcam page's photo goes out with the mark and is cleared after it.
    // A page closed without a photo is "/recerror" 1, also when an earlier step left a photo behind; a page
    // that found no face detector has said so, and the step leaves without a mark or the error screen.
    void ownPhotoMarkSendsThePhoto() {
        prepareMark(false);
        auto step = openStep();
        QCOMPARE(step->mode(), SignInState::Mode::WEBCAM_PHOTO);
        QVERIFY(closeWebcam(QVariant(), kPhoto));
        QVERIFY(waitSheet());
        QCOMPARE(nav().sheetArgument().toString(), QStringLiteral("Иванова Анна Сергеевна"));
        const std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(js(sent[0]["employee_uuid"]), QString(kEmployee1));
        QCOMPARE(js(sent[0]["photo_content_encoded"]), kPhoto);
        QVERIFY(sent[0]["track_type"] == Json("in"));
        QCOMPARE(sent[0]["track_time"].get<qint64>(), *marks().inProgress().markTimeMs / 1000);
        QCOMPARE(marks().photo(), std::optional<QString>());

        nav().closeSheet();
        shiftClock(_services->clocks.device);
        marks().setPhoto(kPhoto);  // left by an abandoned step
        auto second = openStep();
        QVERIFY(closeWebcam(QVariant()));
        QTRY_COMPARE(nav().currentRoute(), QStringLiteral("/recerror"));
        QCOMPARE(nav().currentArgument().toInt(), 1);
        QCOMPARE(sentMarks().size(), size_t(1));

        nav().pop();
        auto third = openStep();
        QVERIFY(closeWebcam(QVariantMap{{QStringLiteral("detectorUnavailable"), true}}));
        QTRY_COMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
        QVERIFY(!nav().routes().contains(QStringLiteral("/recerror")));
        QCOMPARE(sentMarks().size(), size_t(1));
    }

    // Another employee by face has no capture on the desktop: "/recerror" 1 at once, no webcam page.
    void desktopFriendByFaceFailsAtOnce() {
        marks().setOrganizationSettings(settingsWith("photo", false));
        prepareMark(true);
        auto step = openStep();
        QCOMPARE(step->mode(), SignInState::Mode::FRIEND_BY_FACE);
        QTRY_COMPARE(nav().currentRoute(), QStringLiteral("/recerror"));
        QCOMPARE(nav().currentArgument().toInt(), 1);
        QVERIFY(!nav().routes().contains(SignInState::kWebcamRoute));
    }

    // The error screen's retry opens a new step in its place; the retried mark still carries "is_on_object"
    // (false here). On the desktop the retry of code 0 does nothing.
    void retryKeepsTheGeofenceResult() {
        prepareMark(false, false);
        nav().push(QStringLiteral("/marks"));
        nav().push(QStringLiteral("/recerror"), 0);
        RecErrorScreenState zero;
        zero.setProperty("services", QVariant::fromValue(&_services->services));
        zero.setProperty("code", 0);
        QCoro::waitFor(zero.retryTask());
        QCOMPARE(nav().currentRoute(), QStringLiteral("/recerror"));

        RecErrorScreenState one;
        one.setProperty("services", QVariant::fromValue(&_services->services));
        one.setProperty("code", 1);
        QCOMPARE(one.text(), QStringLiteral("Верификация не пройдена"));
        one.retry();
        QCOMPARE(nav().currentRoute(), SignInState::kPageName);
        QCOMPARE(nav().routes(), QStringList({QStringLiteral("/marks"), SignInState::kPageName}));
        auto step = std::make_unique<SignInState>(*_services);
        step->start();
        QVERIFY(closeWebcam(QVariant(), kPhoto));
        QVERIFY(waitSheet());
        const std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), size_t(1));
        QVERIFY(sent[0]["is_on_object"] == Json(false));
    }

    // iOS, the retry of a failed liveness check (0): Face ID decides when the device has it enrolled (a
    // platform error shows its toast and keeps the screen); fingerprint only opens the step without a prompt.
    void iosRetryOfCodeZero_data() {
        QTest::addColumn<bool>("face");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("reopens");
        QTest::addColumn<QString>("toast");
        QTest::newRow("face id passes") << true << true << QString() << true << QString();
        QTest::newRow("not enrolled") << true << false << "NotEnrolled" << false
                                      << QStringLiteral("Необходимо зарегистрировать ваше лицо в faceId");
        QTest::newRow("locked out") << true << false << "LockedOut" << false
                                    << QStringLiteral("faceId временно заблокирован");
        QTest::newRow("passcode not set") << true << false << "PasscodeNotSet" << false << QString();
        QTest::newRow("fingerprint only") << false << false << QString() << true << QString();
    }
    void iosRetryOfCodeZero() {
        QFETCH(bool, face);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(bool, reopens);
        QFETCH(QString, toast);
        runAs(Platform::IOS);
        FakeBiometrics biometrics;
        biometrics.kinds = {face ? Biometrics::Kind::FACE : Biometrics::Kind::FINGERPRINT};
        biometrics.answer = {ok, error};
        const std::unique_ptr<AppServices> services = withBiometrics(_services->services, biometrics);
        nav().push(QStringLiteral("/recerror"), 0);
        RecErrorScreenState screen;
        screen.setProperty("services", QVariant::fromValue(services.get()));
        QCoro::waitFor(screen.retryTask());
        QCOMPARE(nav().currentRoute(), reopens ? SignInState::kPageName : QStringLiteral("/recerror"));
        QCOMPARE(biometrics.prompts, face ? 1 : 0);
        QCOMPARE(_services->toast.text(), toast);
    }

    // The simulator does not answer: the sheet says "Отметка сохранена" with the button to the queue, and the
    // mark waits in the queue and on "/markqueue".
    void unansweredMarkIsQueuedAndShown() {
        _env.rawAnswer("POST", "/quarnApi/mobile-track", 0, QString(), true);
        prepareMark(false);
        auto step = openStep();
        QVERIFY(closeWebcam(QVariant(), kPhoto));
        QVERIFY(waitSheet());
        QTRY_COMPARE(_services->markQueue.count(), 1);
        QVERIFY(!marks().lastSendOk());

        RecSuccessScreenState sheet;
        sheet.setProperty("services", QVariant::fromValue(&_services->services));
        sheet.setProperty("asSheet", true);
        sheet.componentComplete();
        QCOMPARE(sheet.title(), QStringLiteral("Отметка сохранена"));
        QCOMPARE(sheet.subtitle(), QStringLiteral("(Нет сигнала. Отметка будет отправлена позже)"));
        QVERIFY(!sheet.sent());
        QVERIFY(sheet.showPhoto());
        QCOMPARE(sheet.mark().value("onObject").toBool(), true);
        sheet.openQueue();
        QVERIFY(nav().sheetRoute().isEmpty());
        QCOMPARE(nav().currentRoute(), QStringLiteral("/markqueue"));

        MarkQueueScreenState queue;
        queue.setProperty("services", QVariant::fromValue(&_services->services));
        queue.componentComplete();
        QCOMPARE(queue.shownCount(), 1);
        const QVariantMap row = queue.rows().at(0).toMap();
        QVERIFY(row.value("own").toBool());
        QVERIFY(row.value("isArrival").toBool());
        QCOMPARE(row.value("address").toString(), QStringLiteral("г. Москва, Тверская ул., д. 12"));
        QVERIFY(row.value("photo").toUrl().toString().startsWith("data:image/jpeg;base64,"));
    }

    // Refusals: 422 and a plain 403 are taken for good (not queued; the sheet says the server refused the
    // mark, with its message); a 403 about the password's expiration is not delivered and stays queued.
    void refusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("422") << 422 << QStringLiteral("время отметки вне допустимого диапазона") << true;
        QTest::newRow("403") << 403 << QStringLiteral("Нет права отмечаться") << true;
        QTest::newRow("403 expiration") << 403 << QStringLiteral("password expiration") << false;
    }
    void refusals() {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, delivered);
        _env.answer("POST", kTrack, status, Json{{"message", message.toStdString()}, {"error", "refused"}});
        prepareMark(false);
        auto step = openStep();
        QVERIFY(closeWebcam(QVariant(), kPhoto));
        QVERIFY(waitSheet());
        QCOMPARE(marks().lastSendOk(), delivered);
        QCOMPARE(_services->markQueue.count(), delivered ? 0 : 1);

        RecSuccessScreenState sheet;
        sheet.setProperty("services", QVariant::fromValue(&_services->services));
        sheet.componentComplete();
        if (delivered) {
            QCOMPARE(sheet.title(), QStringLiteral("Сервер отклонил отметку"));
            QCOMPARE(sheet.subtitle(), message);
            QVERIFY(sheet.refused());
        } else {
            QCOMPARE(sheet.title(), QStringLiteral("Отметка сохранена"));
        }
    }

    // Phones, a colleague by QR code: the 12 s limit (shortened here) shows its dialog while no code came,
    // and stands down once a code has been accepted (here the recent-mark question is open when it would
    // fire).
    void phoneQrLimitStandsDownOnceACodeIsAccepted() {
        runAs(Platform::ANDROID);
        prepareMark(true);
        nav().push(QStringLiteral("/dashboard"));
        SignInState::open(nav(), false);
        SignInState idle(*_services);
        idle.setTimeLimitForTesting(300);
        QSignalSpy stops(&idle, &SignInState::stopScannerRequested);
        idle.start();
        QCOMPARE(idle.mode(), SignInState::Mode::QR_SCANNER);
        QTRY_VERIFY(idle.qrDialog());
        QCOMPARE(stops.size(), 1);
        idle.answerQrDialog(false);
        QCOMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));

        _services->storage.recentMarks().addRequest(kColleague, _services->clocks.device.nowMs());
        SignInState::open(nav(), false);
        SignInState step(*_services);
        step.setTimeLimitForTesting(300);
        step.start();
        step.onCodeDetected(QStringLiteral("http://") + kColleague);
        step.onCodeDetected(QStringLiteral("http://") + kColleague);  // a second detection starts nothing
        QTRY_VERIFY(step.recentDialog());
        QVERIFY(_time->pass(300 + SignInState::kCloseDelayMs));
        QVERIFY(!step.qrDialog());
        QCOMPARE(_env.sent("GET", QStringLiteral("/quarnApi/employees/") + kColleague).size(), 1);
        step.answerRecent(SignInState::RECENT_PROCEED);
        QVERIFY(waitSheet());
        QCOMPARE(sentMarks().size(), size_t(1));
    }

    // Phones, a colleague by QR code: the scanner view has its back button, so a tap outside the recent-mark
    // question leaves the step as it is (no send, no new record); the back button then leaves it.
    void phoneRecentQuestionDismissedKeepsTheStep() {
        runAs(Platform::ANDROID);
        prepareMark(true);
        nav().push(QStringLiteral("/dashboard"));
        const qint64 markedAt = _services->clocks.device.nowMs();
        _services->storage.recentMarks().addRequest(kColleague, markedAt);
        SignInState::open(nav(), false);
        SignInState step(*_services);
        step.start();
        QCOMPARE(step.mode(), SignInState::Mode::QR_SCANNER);
        QVERIFY(step.backButton());
        step.onCodeDetected(kColleague);
        QTRY_VERIFY(step.recentDialog());
        step.answerRecent(SignInState::RECENT_DISMISSED);
        QVERIFY(!step.recentDialog());
        QVERIFY(_time->settle());
        QCOMPARE(nav().currentRoute(), SignInState::kPageName);
        QCOMPARE(sentMarks().size(), size_t(0));
        int records = 0;
        for (const RecentMark& r : _services->storage.recentMarks().records())
            if (r.uid == kColleague) {
                ++records;
                QCOMPARE(r.time, markedAt);
            }
        QCOMPARE(records, 1);
        step.back();
        QCOMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
        QCOMPARE(sentMarks().size(), size_t(0));
    }

    // The face search's choice: the third candidate selected is marked with the photo and the on-object flag
    // the capture step kept; a candidate marked a moment ago asks first, and "НАЗАД" keeps the screen.
    void globalSearchChoice() {
        prepareMark(true);
        marks().setPhoto(kPhoto);
        Json employees = Json::array();
        for (int i = 1; i <= 3; ++i)
            employees.push_back(
                Json{{"uuid", QStringLiteral("9c4d2a30-0000-4000-8000-30000000000%1").arg(i).toStdString()},
                     {"visible_name", "Сотрудник " + std::to_string(i)},
                     {"speciality", Json{{"name", "кассир"}}},
                     {"organization", Json{{"name", "Магазин"}}}});
        const QString search = QString::fromStdString(Json{{"employees", employees}}.dump());
        const QVariantMap argument{{"search", search}, {"onObject", false}};
        nav().push(QStringLiteral("/dashboard"));
        nav().push(QStringLiteral("/globalsearch"), argument);
        GlobalSearchChooseScreenState choice;
        choice.setProperty("services", QVariant::fromValue(&_services->services));
        choice.setArgument(argument);
        QCOMPARE(choice.candidates().size(), 3);
        QCOMPARE(choice.candidates().at(0).toMap().value("subtitle").toString(),
                 QStringLiteral("кассир / Магазин"));
        QCOMPARE(choice.selected(), 0);
        choice.select(2);
        const QString third = QStringLiteral("9c4d2a30-0000-4000-8000-300000000003");
        _services->storage.recentMarks().addRequest(third, _services->clocks.device.nowMs());
        choice.makeMark();
        QVERIFY(choice.recentDialog());
        choice.answerRecent(false);
        QCOMPARE(choice.selected(), 2);
        QCOMPARE(nav().currentRoute(), QStringLiteral("/globalsearch"));
        QCOMPARE(sentMarks().size(), size_t(0));
        choice.makeMark();
        choice.answerRecent(true);
        QVERIFY(waitSheet());
        QCOMPARE(nav().sheetArgument().toString(), QStringLiteral("Сотрудник 3"));
        QCOMPARE(nav().currentRoute(), QStringLiteral("/dashboard"));
        const std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(js(sent[0]["employee_uuid"]), third);
        QCOMPARE(js(sent[0]["photo_content_encoded"]), kPhoto);
        QVERIFY(sent[0]["is_on_object"] == Json(false));
    }

    // The queue screen checks every 5 s; a pause stops it and a return checks every 30 s; a return without a
    // pause keeps the 5 s timer. A tick redraws only when the queue's length changed.
    void queueScreenTimers() {
        MarkQueueScreenState queue;
        queue.setProperty("services", QVariant::fromValue(&_services->services));
        queue.componentComplete();
        QCOMPARE(queue.shownCount(), 0);
        QVERIFY(queue.refreshTimer()->isActive());
        QCOMPARE(queue.refreshTimer()->interval(), MarkQueueScreenState::kRefreshMs);
        queue.resumed();
        QCOMPARE(queue.refreshTimer()->interval(), MarkQueueScreenState::kRefreshMs);
        queue.setWindowActive(false);
        QVERIFY(!queue.refreshTimer()->isActive());
        queue.setWindowActive(true);
        QVERIFY(queue.refreshTimer()->isActive());
        QCOMPARE(queue.refreshTimer()->interval(), MarkQueueScreenState::kResumedRefreshMs);

        MarkRequest first = testMark(1);
        first.is_on_object = false;
        QVERIFY(_services->markQueue.add(first).ok);
        queue.silentRefresh();
        QCOMPARE(queue.shownCount(), 1);
        QCOMPARE(queue.rows().at(0).toMap().value("onObjectKnown").toBool(), true);
        QCOMPARE(queue.rows().at(0).toMap().value("onObject").toBool(), false);
        // One delivered and one queued between two ticks: the same length, the old rows stay.
        QVERIFY(_services->markQueue.remove(first).ok);
        MarkRequest other = testMark(2);
        other.track_type = QStringLiteral("exit");
        other.employee_uuid = kColleague;
        QVERIFY(_services->markQueue.add(other).ok);
        queue.silentRefresh();
        QCOMPARE(queue.rows().at(0).toMap().value("onObjectKnown").toBool(), true);
        queue.rebuild();
        const QVariantMap row = queue.rows().at(0).toMap();
        QVERIFY(!row.value("isArrival").toBool());
        QVERIFY(!row.value("own").toBool());
        QVERIFY(!row.value("onObjectKnown").toBool());
        QVERIFY(row.value("photo").toUrl().isEmpty());
    }

    // The result sheet closes itself only while it still shows: after the queue button it does nothing.
    void resultSheetCloses() {
        nav().push(QStringLiteral("/marks"));
        nav().showSheet(QStringLiteral("/recsuccess"), QStringLiteral("x"));
        RecSuccessScreenState sheet;
        sheet.setProperty("services", QVariant::fromValue(&_services->services));
        sheet.setProperty("asSheet", true);
        sheet.closeNow();
        QVERIFY(nav().sheetRoute().isEmpty());
        QCOMPARE(nav().currentRoute(), QStringLiteral("/marks"));

        nav().showSheet(QStringLiteral("/recsuccess"), QStringLiteral("x"));
        sheet.openQueue();
        QCOMPARE(nav().currentRoute(), QStringLiteral("/markqueue"));
        sheet.closeNow();
        QCOMPARE(nav().currentRoute(), QStringLiteral("/markqueue"));

        // The page of the route "/recsuccess" pops itself, and only itself.
        nav().push(QStringLiteral("/recsuccess"));
        RecSuccessScreenState page;
        page.setProperty("services", QVariant::fromValue(&_services->services));
        page.closeNow();
        QCOMPARE(nav().currentRoute(), QStringLiteral("/markqueue"));
        page.closeNow();
        QCOMPARE(nav().currentRoute(), QStringLiteral("/markqueue"));
    }

    // An unanswered send queues the mark that went out as soon as the answer is in, before the pauses: it
    // waits in the queue when the progress dialog goes. The user then leaves the screen, and the program's
    // services go, during the 300 ms: no sheet, and the mark stays queued.
    void unansweredSendQueuesAtOnce() {
        _env.rawAnswer("POST", "/quarnApi/mobile-track", 0, QString(), true);
        prepareMark(false);
        nav().push(QStringLiteral("/marks"));
        SignInState::open(nav(), false);
        auto screen = std::make_unique<QObject>();
        AppServices& own = _services->services;
        auto services = std::make_unique<AppServices>(own.parts());
        MarkSendJob job;
        job.screen = screen.get();
        job.screenRoute = SignInState::kPageName;
        job.services = services.get();
        job.employeeUuid = QString(kEmployee1);
        job.recentBeforeSend = true;
        bool sendingNow = false;
        int queuedWhenAnswered = -1;
        auto run = sendMarkAndShowResult(job, [&](bool v) {
            sendingNow = v;
            if (!v) queuedWhenAnswered = _services->markQueue.count();
        });
        QVERIFY(sendingNow);
        QTRY_VERIFY_WITH_TIMEOUT(!sendingNow, scaledMs(20000));
        QCOMPARE(queuedWhenAnswered, 1);
        nav().pop();
        screen.reset();
        services.reset();
        QCoro::waitFor(std::move(run));
        QVERIFY(nav().sheetRoute().isEmpty());
        QCOMPARE(nav().currentRoute(), QStringLiteral("/marks"));
        const std::vector<Json> sent = sentMarks();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(_services->markQueue.count(), 1);
        QVERIFY(_services->markQueue.marks().front().toJson() == sent.front());
    }

    // The server refuses the access token: the mark waits in the queue for the next sign-in, and at once the
    // sign-in is alone on the stack, with no user and no token; no sheet says the mark will be sent later.
    void refusedTokenEndsTheSession() {
        _env.answer("POST", kTrack, 401, Json{{"message", "Unauthorized"}});
        prepareMark(false);
        auto step = openStep();
        QVERIFY(closeWebcam(QVariant(), kPhoto));
        QTRY_COMPARE(nav().routes(), QStringList{"/auth"});
        QCOMPARE(_services->markQueue.count(), 1);
        QVERIFY(!_services->users.hasUser());
        QTRY_VERIFY(!QCoro::waitFor(_env.prefs().getToken()).has_value());
        QVERIFY(_time->pass(kCloseAfterSendMs + kSheetAfterCloseMs));
        QVERIFY(nav().sheetRoute().isEmpty());
        QCOMPARE(nav().routes(), QStringList{"/auth"});
    }
};

QTEST_MAIN(TestCaptureStep)
#include "tst_capture_step.moc"
