// The recent-mark question on the desktop, walked in the real program against the simulator: a colleague's
// arrival by QR code (the code typed on the webcam page) whose colleague was marked a moment ago. Under the
// question the desktop's capture step is a bare progress indicator without a back button, so a question
// closed without an answer (a click outside it, Escape) leaves the step as "НАЗАД" does: the dashboard shows
// again, nothing is sent, recent_marks.json stays byte for byte, and the dashboard has the keyboard back.
// "ПРОДОЛЖИТЬ" sends and renews the record; Escape while the mark is being sent does not leave the step.
#include "app_test_env.h"
#include "capture_test_support.h"
#include "demo_shop.h"
#include "program_view.h"
#include "walk.h"

#include "dashboard/dashboard_screen_state.h"
#include "marks/mark_handler.h"
#include "pelwick/engine.h"
#include "pelwick_plugins/plugins.h"
#include "storage/app_paths.h"
#include "storage/local_storage.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace darnovi;
using namespace darnovi::test;

namespace {

// Another employee is known by QR code and marked without a photo.
Json rules() {
    return Json::parse(R"({"app_reports_config":{
        "geoposition_config":{"required":true,"agreements_uuids":[],"send_photo":false},
        "photo_recognition_config":{"required":false,"agreements_uuids":[],"send_photo":false},
        "another_employee_report_config":{"send_photo":false,"recognition_type":"qr"}}})");
}

QString recentMarksFile() {
    return documentsDir() + QStringLiteral("/recent_marks.json");
}

}  // namespace

class TestRecentMarkWalk : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    capture_test::CaptureClock _time;  // outlives the program that waits on it
    Walk _walk{QStringLiteral("recent")};
    QTemporaryDir _pictures;
    QString _home;  // the start-up gate's route, the dashboard its body

    QQuickWindow& window() const { return _walk.window(); }
    AppServices& services() const { return _walk.services(); }
    QString route() const { return services().navigator().currentRoute(); }
    bool popupOpen(const QString& name) const {
        for (QObject* o : _walk.all(name))
            if (o->property("opened").toBool()) return true;
        return false;
    }
    bool popupVisible(const QString& name) const {
        for (QObject* o : _walk.all(name))
            if (o->property("visible").toBool()) return true;
        return false;
    }
    QList<Json> marksSent() const { return _env.sent("POST", QStringLiteral("/quarnApi/mobile-track")); }
    // The keyboard's item lies in the named screen.
    bool keyboardIn(const QString& name) const {
        QQuickItem* screen = _walk.item(name);
        for (QQuickItem* i = window().activeFocusItem(); screen && i; i = i->parentItem())
            if (i == screen) return true;
        return false;
    }

    // From the dashboard to the recent-mark question: the make-a-mark sheet, "another employee", arrival,
    // the shop, the colleague's code typed on the webcam page.
    void walkToTheQuestion() {
        QVERIFY(_walk.tap(QStringLiteral("makeMarkButton")));
        QTRY_VERIFY(popupOpen(QStringLiteral("ownMarkSheet")));
        QVERIFY(_walk.tap(QStringLiteral("markAnother")));
        QTRY_VERIFY(popupOpen(QStringLiteral("otherMarkSheet")));
        QVERIFY(_walk.tap(QStringLiteral("markBegin")));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/marks"), scaledMs(10000));
        // The shop in the near list, once the marks screen has slid in.
        QQuickItem* shop = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            !_walk.stackBusy() && (shop = Walk::withText(_walk.item(QStringLiteral("nearList")), kShopTitle)),
            scaledMs(15000));
        QVERIFY(_walk.tapItem(shop));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/webcamera"), scaledMs(10000));
        QVERIFY(_walk.waitFor(QStringLiteral("enterTextField")));
        QVERIFY(_walk.type(QStringLiteral("enterTextField"), capture_test::kColleague));
        QTest::keyClick(&window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(popupOpen(QStringLiteral("recentMarkDialog")), scaledMs(15000));
        QVERIFY(_walk.withText(QStringLiteral("Отметка уже была совершена")));
        QCOMPARE(route(), QStringLiteral("SignIn"));
        QVERIFY(_walk.shown(QStringLiteral("captureProgress")));
        QVERIFY(!_walk.shown(QStringLiteral("captureBack")));
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        QVERIFY(signInPastPinOffer(_env));
        _env.answer("GET", QStringLiteral("/quarnApi/organization-settings"), 200, rules(), 1000);
        // The webcam plays a grey picture: the code is typed.
        qputenv("PELWICK_FIXED_POSITION", kAtTheShop);
        capture_test::greyWebcam(_pictures);
        QString error;
        QVERIFY2(_walk.open(_env, &error), qPrintable(error));
        pelwick::Engine& engine = *_walk.view().engine();
        GeolocationPluginRegisterWithRegistrar(engine.registrarForPlugin("GeolocationPlugin"));
        CameraPluginRegisterWithRegistrar(engine.registrarForPlugin("CameraPlugin"));
        BarcodeReaderPluginRegisterWithRegistrar(engine.registrarForPlugin("BarcodeReaderPlugin"));
        // The start-up gate opens the dashboard as its body, as at a real start.
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown(QStringLiteral("makeMarkButton")), scaledMs(20000));
        _home = route();
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.shown(QStringLiteral("dashboardProgress")), scaledMs(20000));
        QTRY_VERIFY_WITH_TIMEOUT(services().marks().organizationSettings().has_value(), scaledMs(20000));
        _time.shortMs = 3000;
        services().setTimeSource(&_time.clock);
    }
    void cleanupTestCase() {
        _walk.close();
        for (const char* name : {"PELWICK_FIXED_POSITION", "PELWICK_CAMERA", "PELWICK_FAKE_CAMERA"})
            qunsetenv(name);
    }
    void init() {
        services().navigator().closeSheet();
        while (route() != _home && services().navigator().pop()) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.stackBusy() && _walk.shown(QStringLiteral("makeMarkButton")),
                                 scaledMs(10000));
        // The colleague was marked a moment ago.
        RecentMarksDataBaseService& recent = services().storage().recentMarks();
        QVERIFY(recent.addRequest(capture_test::kColleague, services().clocks().device.nowMs()).ok);
        _env.sim.clearJournal();
        Walk::takeWarnings();
    }
    void cleanup() {
        QStringList ours;
        for (const QString& w : Walk::takeWarnings())
            if (w.contains(QLatin1String("Darnovi/"))) ours << w;
        QVERIFY2(ours.isEmpty(), qPrintable(ours.join('\n')));
    }

    // How the question is closed, whether that leaves the step and whether the mark goes out.
    void questionClosed_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("sends");
        QTest::newRow("click outside") << "outside" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("НАЗАД") << "recentBack" << false;
        QTest::newRow("ПРОДОЛЖИТЬ") << "recentProceed" << true;
    }
    void questionClosed() {
        QFETCH(QString, how);
        QFETCH(bool, sends);
        if (sends)  // the answer comes late enough to press Escape under the sending dialog
            _env.queue(Json{{"method", "POST"},
                            {"path", "/quarnApi/mobile-track"},
                            {"status", 200},
                            {"body", Json::object()},
                            {"delay_ms", scaledMs(600)}});
        WALK(walkToTheQuestion());
        QCOMPARE(marksSent().size(), 0);
        const QByteArray recentBefore = AppTestEnv::readFile(recentMarksFile());
        QVERIFY(!recentBefore.isEmpty());

        QSignalSpy pushed(&services().navigator(), &Navigator::pushed);
        if (how == QLatin1String("outside")) {
            // Beside the question's box, at the window's left edge.
            QObject* dialog = _walk.object(QStringLiteral("recentMarkDialog"));
            QVERIFY(dialog && dialog->property("x").toReal() > 40);
            QTest::mouseClick(&window(), Qt::LeftButton, {}, QPoint(20, window().height() / 2));
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(&window(), Qt::Key_Escape);
        } else {
            QVERIFY(_walk.tap(how));
        }

        if (!sends) {
            QTRY_COMPARE_WITH_TIMEOUT(route(), _home, scaledMs(1000));
            QTRY_VERIFY(!popupVisible(QStringLiteral("recentMarkDialog")));
            QTRY_VERIFY(!_walk.stackBusy());
            QVERIFY(!_walk.shown(QStringLiteral("signInScreen")));
            QCOMPARE(pushed.size(), 0);
            QVERIFY(services().navigator().sheetRoute().isEmpty());
            QVERIFY(_time.settle());
            QCOMPARE(marksSent().size(), 0);
            QCOMPARE(AppTestEnv::readFile(recentMarksFile()), recentBefore);
            // The dashboard takes the keys again: Escape does nothing there, F5 refreshes it.
            QTRY_VERIFY(keyboardIn(QStringLiteral("dashboardScreen")));
            QTest::keyClick(&window(), Qt::Key_Escape);
            QCOMPARE(route(), _home);
            QTest::keyClick(&window(), Qt::Key_F5);
            QTRY_VERIFY_WITH_TIMEOUT(
                !_env.sent("GET", QStringLiteral("/quarnApi/organization-settings")).isEmpty(),
                scaledMs(10000));
            QTRY_VERIFY_WITH_TIMEOUT(!_walk.shown(QStringLiteral("dashboardProgress")), scaledMs(15000));
            return;
        }

        // The sending dialog is not dismissible: Escape under it keeps the step until the send ends.
        QTRY_VERIFY_WITH_TIMEOUT(popupVisible(QStringLiteral("sendingDialog")), scaledMs(10000));
        QTest::keyClick(&window(), Qt::Key_Escape);
        QCOMPARE(route(), QStringLiteral("SignIn"));
        QTRY_COMPARE_WITH_TIMEOUT(services().navigator().sheetRoute(), QStringLiteral("/recsuccess"),
                                  scaledMs(15000));
        QCOMPARE(route(), _home);
        QTRY_COMPARE(_walk.text(QStringLiteral("resultTitle")), QStringLiteral("Отметка отправлена"));
        const QList<Json> sent = marksSent();
        QCOMPARE(sent.size(), 1);
        const Json mark = Json::parse(sent[0].value("body", std::string("{}")));
        QCOMPARE(js(mark["employee_uuid"]), capture_test::kColleague);
        QVERIFY(AppTestEnv::readFile(recentMarksFile()) != recentBefore);  // the record renewed

        // The result sheet holds the keyboard: F5 does not refresh the dashboard under it, Escape closes the
        // sheet alone, and then the dashboard has the keys (F5 refreshes it).
        auto* dashboard = _walk.object<DashboardScreenState>(QStringLiteral("dashboardState"));
        QVERIFY(dashboard);
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isLoadingOnline() && !_walk.stackBusy(), scaledMs(20000));
        QTest::keyClick(&window(), Qt::Key_F5);
        QVERIFY(!dashboard->isLoadingOnline());
        QCOMPARE(services().navigator().sheetRoute(), QStringLiteral("/recsuccess"));
        QTest::keyClick(&window(), Qt::Key_Escape);
        QTRY_VERIFY(services().navigator().sheetRoute().isEmpty());
        QCOMPARE(route(), _home);
        QTRY_VERIFY(keyboardIn(QStringLiteral("dashboardScreen")));
        QTest::keyClick(&window(), Qt::Key_F5);
        QVERIFY(dashboard->isLoadingOnline());
    }
};

QTEST_MAIN(TestRecentMarkWalk)
#include "tst_recent_mark_walk.moc"
