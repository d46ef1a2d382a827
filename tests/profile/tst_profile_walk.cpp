// The employee's road through the dashboard and the profile, walked in the real program against the simulator
// the way a user walks it: the sign-in typed on the login screen, the one PIN offer, the dashboard with the
// server down and then offline from local data, queued marks leaving once it is back, an own mark refused
// with the toast, a document added with two photos and edited, the photo strip moved by drags and the wheel,
// the photo dialog, Escape on the document screens, a personal-data request seen in the history, a
// notification switched, the QR code, the marks with a detail, and the logout that clears the local data.
// Each step taps the items on screen; PELWICK_WALK_SHOTS=<dir> keeps a picture of each. Qt's own texts are in
// the program's language, as the program installs them at its start.
#include "app_test_env.h"
#include "file_dialog_window.h"
#include "platform/clocks.h"
#include "qt_translations.h"
#include "walk.h"

#include "marks/mark_handler.h"
#include "models/dates.h"
#include "pelwick_plugins/plugins.h"
#include "platform/connectivity.h"
#include "profile/data_change_history_state.h"
#include "profile/document_edit_state.h"
#include "profile/documents_screen_state.h"
#include "shell/shell_services.h"
#include "signin/lock_screen.h"
#include "state/user_provider.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QTcpServer>
#include <QWheelEvent>

using namespace darnovi;
using namespace darnovi::test;

namespace {
// An arrival of the demo employee at the own work object, made offline `n` minutes before `clock`'s now.
MarkRequest queuedMark(int n, const DeviceClock& clock) {
    MarkRequest m = testMark(n);
    m.object_uuid = QStringLiteral("7a1b3c40-0000-4000-8000-400000000001");
    m.track_time = clock.nowMs() / 1000 - 60 * n;
    return m;
}
QString loc(const char* key) {
    return trText(key);
}
// Whether an item in `item`'s tree shows `text` (a button's, a label's).
bool showsText(QQuickItem* item, const QString& text) {
    if (!item || !item->isVisible()) return false;
    if (item->property("text").toString() == text) return true;
    for (QQuickItem* child : item->childItems())
        if (showsText(child, text)) return true;
    return false;
}
}  // namespace

class TestProfileWalk : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    Walk _walk{QStringLiteral("profile")};
    QTemporaryDir _files;

    QString route() const { return _walk.navigator().currentRoute(); }
    // The connection the program's engine sees.
    Connectivity& connectivity() { return engineServices(_walk.view()).connectivity(); }
    void noWarnings() {
        const QStringList w = Walk::takeWarnings();
        QVERIFY2(w.isEmpty(), qPrintable(w.join('\n')));
    }
    // A picture of `w` x `h` in that format, under a name of the test's folder.
    QString picture(const char* name, const char* format, QColor colour) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = _files.filePath(QString::fromLatin1(name));
        image.save(path, format);
        return path;
    }
    // From the profile: the documents, a new document, of the medical book's type, its fields in sight.
    void openNewMedicalBook() {
        QVERIFY(_walk.tap("documentsBlock"));
        QTRY_COMPARE(route(), QStringLiteral("/documents"));
        QVERIFY(_walk.tap("addDocumentButton"));
        QTRY_COMPARE(route(), QStringLiteral("/adddocument"));
        QVERIFY(_walk.tap("typeChoice"));
        QQuickItem* entry = nullptr;
        QTRY_VERIFY((entry = _walk.withText(QStringLiteral("Личная медицинская книжка"))) != nullptr &&
                    entry->parentItem() && !entry->objectName().startsWith("typeChoice"));
        QVERIFY(_walk.tapItem(entry));
        QVERIFY(_walk.waitFor("field_number"));
    }
    // The make-a-mark sheet goes with a tap above it once no dialog stands over it.
    void closeSheet() {
        // The location dialog is made when it first shows.
        QTRY_VERIFY(!_walk.object("geoDialog") || !_walk.object("geoDialog")->property("visible").toBool());
        QTRY_VERIFY(_walk.object("ownMarkSheet") &&
                    _walk.object("ownMarkSheet")->property("opened").toBool());
        QTest::mouseClick(&_walk.window(), Qt::LeftButton, {}, QPoint(360, 100));
        QTRY_VERIFY(!_walk.shown("markBegin"));
    }
    bool reopen() {
        _walk.close();
        QString error;
        if (!_walk.open(_env, &error)) qWarning("%s", qPrintable(error));
        FileSelectorPluginRegisterWithRegistrar(
            _walk.view().engine()->registrarForPlugin("FileSelectorPlugin"));
        return _walk.view().engine() != nullptr;
    }
    // The demo employee's profile as the simulator serves it.
    Json ownProfile() {
        const QString token = _env.sim.tokenFor(kPhone1);
        const test::HttpResult r =
            _env.sim.request("GET", QStringLiteral("/quarnApi/employees/") + kEmployee1, {},
                             {{"X-Access-Token", token.toUtf8()}});
        return r.json();
    }

    // From the settings to the screen of a date field: the personal-data request's (its birthday) or a new
    // medical book's (its start date).
    void toDateField(bool birthday) {
        QTRY_COMPARE(route(), QStringLiteral("/settings"));
        if (birthday) {
            QVERIFY(_walk.tap("dataChangeRow"));
            QTRY_COMPARE(route(), QStringLiteral("/datachange"));
            QTRY_COMPARE_WITH_TIMEOUT(_walk.text("surnameInput"), QStringLiteral("Иванова"), scaledMs(15000));
        } else {
            QVERIFY(_walk.tap("backButton"));
            QTRY_COMPARE(route(), QStringLiteral("/profile"));
            openNewMedicalBook();
        }
    }
    // The wheels of the date sheet whose button that is, left to right.
    static QList<QQuickItem*> sheetWheels(QQuickItem* button) {
        QList<QQuickItem*> wheels;
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->inherits("QQuickTumbler")) wheels << item;
            for (QQuickItem* child : item->childItems()) collect(child);
        };
        collect(button->parentItem());
        std::sort(wheels.begin(), wheels.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF()).x() < b->mapToScene(QPointF()).x();
        });
        return wheels;
    }
    // A wheel event over the middle of the wheel, as the window gets it from the system.
    void wheelOver(QQuickItem* wheel, QPoint angle, QPoint pixels) {
        const QPointF at = wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2));
        QWheelEvent event(at, _walk.window().mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&_walk.window(), &event);
    }
    // The sheet closed with `expected` taken: the field shows it, and it is what the editor keeps or what
    // the change request sends; then back to the settings.
    void dateTakenAndBack(bool birthday, QDate expected) {
        const QString field = birthday ? QStringLiteral("birthdayInput") : QStringLiteral("startDateInput");
        QTRY_VERIFY(!_walk.shown(birthday ? QStringLiteral("birthdayOk") : QStringLiteral("dateSheetSave")));
        const QString shown =
            dates::formatRu(QDateTime(expected, QTime(12, 0)), QStringLiteral("dd MMMM yyyy"));
        QTRY_COMPARE(_walk.text(field), shown);
        if (birthday) {
            _env.sim.clearJournal();
            QVERIFY(_walk.tap("sendRequestButton"));
            QList<Json> sent;
            QTRY_COMPARE_WITH_TIMEOUT((sent = _env.sent("POST", "/quarnApi/pdn-request-action")).size(), 1,
                                      scaledMs(15000));
            const Json body = Json::parse(sent[0].value("body", std::string("{}")));
            QCOMPARE(QString::fromStdString(body["data"].value("message", std::string())),
                     loc("birthday") + QStringLiteral(" -> ") + shown);
            QTRY_VERIFY_WITH_TIMEOUT(_walk.shown("sendRequestButton"), scaledMs(15000));
            QVERIFY(_walk.tap("backButton"));
        } else {
            auto* editor = _walk.object<DocumentEditState>("documentEditState");
            QVERIFY(editor && editor->startDate());
            QCOMPARE(editor->startDate()->date(), expected);
            QVERIFY(_walk.tap("closeButton"));
            QTRY_COMPARE(route(), QStringLiteral("/documents"));
            QVERIFY(_walk.tap("backButton"));
            QTRY_COMPARE(route(), QStringLiteral("/profile"));
            QVERIFY(_walk.tap("settingsButton"));
        }
        QTRY_COMPARE(route(), QStringLiteral("/settings"));
    }
    // From the settings, a date field's sheet as a tap on the field opened it: the popup, standing open; its
    // button; its wheels.
    struct DateSheet {
        QObject* drawer = nullptr;
        QQuickItem* button = nullptr;
        QList<QQuickItem*> wheels;
        int index(int part) const { return wheels[part]->property("currentIndex").toInt(); }
    };
    void openDateSheet(bool birthday, DateSheet& sheet) {
        WALK(toDateField(birthday));
        QVERIFY(_walk.tap(birthday ? QStringLiteral("birthdayInput") : QStringLiteral("startDateInput")));
        sheet.button =
            _walk.waitFor(birthday ? QStringLiteral("birthdayOk") : QStringLiteral("dateSheetSave"));
        QVERIFY(sheet.button);
        sheet.drawer =
            _walk.object(birthday ? QStringLiteral("birthdayPicker") : QStringLiteral("dateSheet"));
        QVERIFY(sheet.drawer);
        QTRY_VERIFY(sheet.drawer->property("opened").toBool());
        sheet.wheels = sheetWheels(sheet.button);
        QCOMPARE(sheet.wheels.size(), 3);
        // The wheels roll to the date the sheet opens with; a user presses once they stand.
        for (QQuickItem* wheel : sheet.wheels) QTRY_VERIFY(standsOnItsRow(wheel));
    }
    // The ring of rows that turns inside a wheel; its offset counts the rows it turned, back from the first.
    static QQuickItem* ringOf(QQuickItem* wheel) {
        for (QQuickItem* view : wheel->findChildren<QQuickItem*>())
            if (view->inherits("QQuickPathView")) return view;
        return nullptr;
    }
    static qreal turnedOf(QQuickItem* wheel) { return ringOf(wheel)->property("offset").toReal(); }
    static bool standsOnItsRow(QQuickItem* wheel) {
        const int count = wheel->property("count").toInt();
        const int index = wheel->property("currentIndex").toInt();
        return ringOf(wheel) && !wheel->property("moving").toBool() && count > 0 &&
               qFuzzyCompare(turnedOf(wheel) + 1, (count - index) % count + 1);
    }
    // The sheet stands open, the wheel under the drag at rest.
    static bool standsOpen(const DateSheet& sheet) {
        return !sheet.wheels[0]->property("moving").toBool() && sheet.drawer->property("opened").toBool() &&
               sheet.drawer->property("position").toReal() == 1.0;
    }
    // The date the wheels show taken, by the sheet's button or by Return, and back to the settings.
    void takeTheWheelsDate(bool birthday, const DateSheet& sheet, bool byReturn) {
        const int firstYear = birthday ? 1900 : 1950;
        const QDate monthStart(firstYear + sheet.index(2), sheet.index(1) + 1, 1);
        const QDate expected(monthStart.year(), monthStart.month(),
                             std::min(sheet.index(0) + 1, monthStart.daysInMonth()));
        if (byReturn)
            QTest::keyClick(&_walk.window(), Qt::Key_Return);
        else
            QVERIFY(_walk.tapItem(sheet.button));
        dateTakenAndBack(birthday, expected);
    }
    // A drag by the mouse as the window gets it: pressed at `from`, a first move by `first`, then on to `to`
    // in moves of `step` px a frame (16 ms) apart, released there (`beforeRelease` called just before). The
    // lowest position `drawer` had on the way (1: it never moved).
    qreal drag(QPoint from, QPoint first, QPoint to, int step, const QObject* drawer,
               const std::function<void()>& beforeRelease = {}) {
        QQuickWindow& window = _walk.window();
        qreal lowest = drawer->property("position").toReal();
        const auto seen = [&] { lowest = std::min(lowest, drawer->property("position").toReal()); };
        QTest::mousePress(&window, Qt::LeftButton, {}, from, 16);
        const QPoint at = from + first;
        if (!first.isNull()) {
            QTest::mouseMove(&window, at, 16);
            seen();
        }
        const int steps = std::max(std::abs(to.y() - at.y()), std::abs(to.x() - at.x())) / step;
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(&window, at + (to - at) * i / steps, 16);
            seen();
        }
        if (beforeRelease) beforeRelease();
        QTest::mouseRelease(&window, Qt::LeftButton, {}, to, 16);
        return lowest;
    }

    // Where each walk function from the date wheels on starts: a step that failed half-way left the program
    // wherever it stopped, and the next row or function goes back from there first. Empty for the earlier
    // steps, each of which goes on from where the one before it ended.
    static QString startOf(const QByteArray& function) {
        static const QHash<QByteArray, QString> starts{
            {"dateWheelsWithoutADrag", QStringLiteral("/settings")},
            {"dateWheelDraggedOutOfTheSheet", QStringLiteral("/settings")},
            {"dateWheelTurnsByABriskDrag", QStringLiteral("/settings")},
            {"notificationSwitched", QStringLiteral("/settings")},
            {"qrCode", QStringLiteral("/profile")},
            {"marksWithDetail", QStringLiteral("/profile")},
            {"logoutClearsTheLocalData", QStringLiteral("/profile")},
        };
        return starts.value(function);
    }
    // Back to the profile, or to the settings above it: an open sheet, menu or dialog closed, the screens
    // above popped, the profile opened from the dashboard and the settings from the profile where the road
    // needs it.
    void backTo(const QString& start) {
        const QString left = route();
        const QByteArray why = QStringLiteral("the step before left the program on \"%1\"; back to \"%2\"")
                                   .arg(left, start)
                                   .toUtf8();
        for (QObject* o : _walk.content()->findChildren<QObject*>())
            if (o->inherits("QQuickPopup") && o->property("visible").toBool())
                QMetaObject::invokeMethod(o, "close");
        const QString profile = QStringLiteral("/profile");
        while (route() != start && route() != profile && _walk.navigator().pop()) {
        }
        if (route() != start && route() != profile)
            QVERIFY2(_walk.tap("avatarCard"), (why + ": no profile card on the dashboard").constData());
        if (route() != start && start != profile) {
            QTRY_VERIFY2(route() == profile, (why + ": not on the profile").constData());
            QVERIFY2(_walk.tap("settingsButton"), (why + ": no settings button on the profile").constData());
        }
        QTRY_VERIFY2(route() == start && !_walk.stackBusy(),
                     (why + ", it is on \"" + route().toUtf8() + '"').constData());
    }

private slots:
    void initTestCase() {
        QVERIFY(pelwick::host::InstallQtTranslations(*qApp, pelwick::host::ProgramLocale()).isEmpty());
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        QVERIFY(_files.isValid());
        _env.fresh();
        QVERIFY(reopen());
    }
    void cleanupTestCase() {
        qunsetenv("PELWICK_FILE_SELECTOR_RESULT");
        _walk.close();
    }
    void init() {
        const QString start = startOf(QTest::currentTestFunction());
        if (!start.isEmpty() && (route() != start || _walk.stackBusy())) backTo(start);
    }
    void cleanup() {
        // What a failed step logged stays with it, not with the next one's check of its own warnings.
        if (QTest::currentTestFailed()) Walk::takeWarnings();
    }

    // The login typed in, the PIN offered once and set, the dashboard with the employee's card.
    void signInToTheDashboard() {
        QVERIFY(_walk.waitFor("loginScreen", 20000));
        _walk.shot("login");
        QVERIFY(_walk.type("phoneInput", "+79990000001"));
        QVERIFY(_walk.type("passwordInput", kDemoPassword));
        QVERIFY(_walk.tap("loginButton"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/dashboard"), scaledMs(15000));

        QVERIFY(_walk.waitFor("passcodeScreen", 20000));
        QCOMPARE(_walk.text("passcodeTitle"), loc("createPin"));
        _walk.shot("pin_offer");
        for (const char* key : {"key2", "key0", "key2", "key6"}) QVERIFY(_walk.tap(key));
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.services().lockScreen().isOpen(), scaledMs(10000));
        QCOMPARE(QCoro::waitFor(securityGet(_env.secure(), "pi")).value_or(""), generateMd5("2026"));

        QVERIFY(_walk.waitFor("dashboardContent", 20000));
        QTRY_COMPARE_WITH_TIMEOUT(_walk.text("userName"), QStringLiteral("Иванова Анна Сергеевна"),
                                  scaledMs(10000));
        for (const char* name : {"avatarCard", "qrChip", "demandsCard", "calendarCard", "makeMarkButton"})
            QVERIFY2(_walk.waitFor(name), name);
        QTRY_VERIFY_WITH_TIMEOUT(_walk.object("avatarImage")->property("loaded").toBool(), scaledMs(15000));
        _walk.shot("dashboard");
        noWarnings();
    }

    // A later start with the server unreachable: no second PIN offer, the card and the entries from the local
    // data; offline, the notice instead of the entries and the make-a-mark button still there.
    void serverDownThenOffline() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString deadHost = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        const QByteArray live = qgetenv("PELWICK_SERVER_HOST");
        qputenv("PELWICK_SERVER_HOST", deadHost.toUtf8());
        QVERIFY(reopen());
        QVERIFY(_walk.waitFor("dashboardContent", 30000));
        _walk.shot("server_down");
        QCOMPARE(_walk.text("userName"), QStringLiteral("Иванова Анна Сергеевна"));
        for (const char* name : {"avatarCard", "qrChip", "demandsCard", "calendarCard", "makeMarkButton"})
            QVERIFY2(_walk.waitFor(name), name);
        QVERIFY(!_walk.shown("passcodeScreen"));
        // The refresh that failed keeps the cached avatar, and an own mark can still be made (it waits in
        // the queue): the sheet's begin leads on to the location check, not to the refusal.
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.item("dashboardProgress") && !_walk.shown("appBarActivity"),
                                 scaledMs(20000));
        QVERIFY(_walk.object("avatarImage")->property("loaded").toBool());
        QVERIFY(_walk.tap("makeMarkButton"));
        QVERIFY(_walk.tap("markBegin"));
        QTRY_VERIFY_WITH_TIMEOUT(
            route() == QStringLiteral("/marks") ||
                (_walk.object("geoDialog") && _walk.object("geoDialog")->property("opened").toBool()),
            scaledMs(10000));
        QVERIFY(_walk.text("toastText", 0) != loc("notEnoughDataForMark") || !_walk.shown("toastBox"));
        _walk.shot("server_down_mark");
        if (route() == QStringLiteral("/marks"))
            _walk.navigator().pop();
        else
            QMetaObject::invokeMethod(_walk.object("geoDialog"), "close");
        // Back on the home: a later start shows the dashboard as the start gate's body, below every route.
        QTRY_COMPARE(route(), QString());
        closeSheet();

        connectivity().force(ConnectivityResult::none);
        QTRY_VERIFY(_walk.shown("offlineNotice"));
        QVERIFY(!_walk.shown("demandsCard"));
        QVERIFY(_walk.shown("makeMarkButton"));
        _walk.shot("offline");
        // The server is back: the program's repository (made for this window while it was down) takes the
        // live address again.
        qputenv("PELWICK_SERVER_HOST", live);
        engineServices(_walk.view()).repository().createRestClient();
        Walk::takeWarnings();  // the failed requests of the start-up are logged as such
    }

    // Marks queued while offline leave once the connection is back (the resend runs every 5 s); the refresh
    // that comes with it brings a profile with face recognition on and no photo: an own mark is refused with
    // the toast.
    void queuedMarksLeaveAndOwnMarkRefused() {
        Json profile = ownProfile();
        QVERIFY(profile.is_object());
        profile["face_recognition_enabled"] = true;
        profile["standard_photo_image_uri"] = nullptr;
        _env.answer("GET", QStringLiteral("/quarnApi/employees/") + kEmployee1, 200, profile);
        for (int n : {1, 2})
            QVERIFY(_walk.services()
                        .marks()
                        .marksStore()
                        .add(queuedMark(n, _walk.services().clocks().device))
                        .ok);
        _env.sim.clearJournal();

        connectivity().force(ConnectivityResult::wifi);
        QTRY_VERIFY_WITH_TIMEOUT(_walk.services().marks().marksStore().marks().empty(), scaledMs(10000));
        QCOMPARE(_env.sent("POST", "/quarnApi/mobile-track").size(), 2);
        QTRY_VERIFY(_walk.shown("demandsCard"));

        QTRY_VERIFY_WITH_TIMEOUT(!_walk.item("dashboardProgress") && _walk.shown("dashboardContent"),
                                 scaledMs(15000));
        QVERIFY(_walk.tap("makeMarkButton"));
        QVERIFY(_walk.waitFor("markBegin"));
        _walk.shot("mark_sheet");
        QVERIFY(_walk.tap("markBegin"));
        QTRY_COMPARE(_walk.object("toastText")->property("text").toString(), loc("notEnoughDataForMark"));
        QTRY_VERIFY(_walk.shown("toastBox"));
        _walk.shot("own_mark_refused");
        QCOMPARE(route(), QString());  // the start gate's dashboard
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.shown("toastBox"), scaledMs(5000));
        closeSheet();
        noWarnings();
    }

    // From the avatar card to the profile and its documents: a medical book with two photos is added and
    // listed "На верификации", then opened and edited.
    void documentAddedAndEdited() {
        QVERIFY(_walk.tap("avatarCard"));
        QTRY_COMPARE(route(), QStringLiteral("/profile"));
        QTRY_COMPARE_WITH_TIMEOUT(_walk.text("profileName"), QStringLiteral("Иванова Анна Сергеевна"),
                                  scaledMs(15000));
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown("docsText"), scaledMs(15000));
        _walk.shot("profile");

        QVERIFY(_walk.tap("documentsBlock"));
        QTRY_COMPARE(route(), QStringLiteral("/documents"));
        auto* documents = _walk.object<DocumentsScreenState>("documentsState");
        QTRY_VERIFY_WITH_TIMEOUT(documents && !documents->rows().isEmpty(), scaledMs(15000));
        const int before = documents->rows().size();
        _walk.shot("documents");

        QVERIFY(_walk.tap("addDocumentButton"));
        QTRY_COMPARE(route(), QStringLiteral("/adddocument"));
        // A click opens the type menu with its entries in sight; a click on one picks it.
        QVERIFY(_walk.tap("typeChoice"));
        QObject* menu = _walk.object("typeChoice")->property("popup").value<QObject*>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        auto* menuList = menu->property("contentItem").value<QQuickItem*>();
        QVERIFY(menuList);
        const QRectF inSight = menuList->mapRectToScene(QRectF(0, 0, menuList->width(), menuList->height()));
        QQuickItem* entry = nullptr;
        QTRY_VERIFY((entry = _walk.withText(QStringLiteral("Личная медицинская книжка"))) != nullptr &&
                    entry->parentItem() && !entry->objectName().startsWith("typeChoice"));
        _walk.shot("type_menu");
        const QRectF entryRect = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()));
        QVERIFY2(inSight.contains(entryRect),
                 qPrintable(QStringLiteral("menu %1 px high, the entry at %2..%3 px, the menu at %4..%5 px")
                                .arg(inSight.height())
                                .arg(entryRect.top())
                                .arg(entryRect.bottom())
                                .arg(inSight.top())
                                .arg(inSight.bottom())));
        QVERIFY(_walk.tapItem(entry));
        QVERIFY(_walk.waitFor("field_number"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QVERIFY(_walk.type("field_number", "77-123"));
        QVERIFY(_walk.tap("startDateInput"));
        QVERIFY(_walk.waitFor("dateSheetSave"));
        _walk.shot("date_sheet");
        // The wheels open at today, and saving them untouched picks today.
        QVERIFY(_walk.tap("dateSheetSave"));
        QTRY_VERIFY(!_walk.shown("dateSheetSave"));
        QCOMPARE(_walk.text("startDateInput"),
                 dates::formatRu(_walk.services().clocks().device.now(), QStringLiteral("dd MMMM yyyy")));

        qputenv("PELWICK_FILE_SELECTOR_RESULT", picture("front.png", "PNG", Qt::darkCyan).toUtf8());
        QVERIFY(_walk.tap("addPhotoTile"));
        QTRY_COMPARE(_walk.all("documentThumb").size(), 1);
        qputenv("PELWICK_FILE_SELECTOR_RESULT", picture("back.jpg", "JPG", Qt::darkYellow).toUtf8());
        QVERIFY(_walk.tap("addPhotoTile"));
        QTRY_COMPARE(_walk.all("documentThumb").size(), 2);
        _walk.shot("editor");
        _env.sim.clearJournal();
        QVERIFY(_walk.tap("saveDocumentButton"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/documents"), scaledMs(20000));
        QCOMPARE(_env.calls("/quarnApi/upload").size(), std::size_t(2));
        QTRY_COMPARE_WITH_TIMEOUT(documents->rows().size(), before + 1, scaledMs(15000));
        int row = -1;
        for (int i = 0; i < documents->rows().size(); ++i)
            if (documents->rows()[i].toMap()["title"].toString() ==
                    QStringLiteral("Личная медицинская книжка") &&
                documents->rows()[i].toMap()["status"].toString() == QStringLiteral("На верификации"))
                row = i;
        QVERIFY(row >= 0);
        // Its state icon is the clock picture, loaded (a clock character showed as an empty box).
        QQuickItem* added = _walk.waitFor(QStringLiteral("documentRow%1").arg(row));
        QVERIFY(added);
        auto* clock = added->findChild<QQuickItem*>(QStringLiteral("stateIcon"));
        QVERIFY(clock && clock->isVisible());
        QVERIFY(clock->property("source").toUrl().toString().endsWith(QStringLiteral("doc_pending.svg")));
        QTRY_COMPARE(clock->property("status").toInt(), 1);  // Image.Ready
        _walk.shot("document_added");

        QVERIFY(_walk.tap(QStringLiteral("documentRow%1").arg(row)));
        QTRY_COMPARE(route(), QStringLiteral("/document"));
        QTRY_COMPARE(_walk.text("verification"), loc("inProgress"));
        _walk.shot("document");
        QVERIFY(_walk.tap("editDocumentButton"));
        QTRY_COMPARE(route(), QStringLiteral("/adddocument"));
        QTRY_COMPARE(_walk.text("field_number"), QStringLiteral("77-123"));
        QTRY_COMPARE(_walk.all("documentThumb").size(), 2);
        QVERIFY(_walk.type("field_number", "77-456"));
        _walk.shot("edit");
        _env.sim.clearJournal();
        QVERIFY(_walk.tap("saveDocumentButton"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/document"), scaledMs(20000));
        QCOMPARE(_env.calls("/documents-ms/documents/").size(), std::size_t(1));
        QVERIFY(_env.calls("/quarnApi/upload").empty());
        QTRY_VERIFY(_walk.withText(QStringLiteral("77-456")));
        _walk.shot("document_edited");
        QVERIFY(_walk.tap("documentBack"));
        QTRY_COMPARE(route(), QStringLiteral("/documents"));
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/profile"));
        noWarnings();
    }

    // The editor's photo strip keeps the user's place: dragged along, it stays where it was when a photo in
    // sight is removed and when a date is chosen, and a removal at its end leaves it at the new end, not at
    // the start. A WebP and a TIFF among the photos show as thumbnails like the others.
    void photoStripKeepsItsPlace() {
        openNewMedicalBook();
        if (QTest::currentTestFailed()) return;

        QStringList photos{QStringLiteral(PELWICK_SOURCE_DIR "/tests/data/pictures/p.webp"),
                           QStringLiteral(PELWICK_SOURCE_DIR "/tests/data/pictures/t.tiff")};
        for (int i = 0; i < 14; ++i)
            photos << picture(qPrintable(QStringLiteral("strip%1.png").arg(i)), "PNG",
                              QColor::fromHsv(i * 25, 200, 200));
        auto* strip = _walk.waitFor("photoStrip");
        QVERIFY(strip);
        for (int i = 0; i < photos.size(); ++i) {
            qputenv("PELWICK_FILE_SELECTOR_RESULT", photos[i].toUtf8());
            QVERIFY(_walk.tap("addPhotoTile"));
            QTRY_COMPARE(strip->property("count").toInt(), i + 1);
        }
        // The first two thumbnails (the WebP and the TIFF) are loaded.
        const auto indexOf = [](QQuickItem* thumb) {
            return qmlContext(thumb)->contextProperty(QStringLiteral("index")).toInt();
        };
        const auto thumbAt = [&](int index) -> QQuickItem* {
            for (QObject* o : _walk.all("documentThumb")) {
                auto* thumb = qobject_cast<QQuickItem*>(o);
                if (thumb && thumb->isVisible() && indexOf(thumb) == index) return thumb;
            }
            return nullptr;
        };
        for (int index : {0, 1}) {
            QTRY_VERIFY(thumbAt(index));
            auto* image = thumbAt(index)->findChild<QQuickItem*>("thumbImage");
            QVERIFY(image);
            QTRY_COMPARE(image->property("status").toInt(), 1);  // Image.Ready
        }
        _walk.shot("strip_filled");

        const auto contentX = [&] { return strip->property("contentX").toReal(); };
        const qreal start = contentX();
        // The wheel over the strip moves it along: a step of the usual wheel by a photo and its gap, down to
        // the later photos and up back; a sideways wheel and a touchpad's swipe too; never past its start.
        const auto wheel = [&](QPoint angle, QPoint pixels) {
            const QPointF at = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2));
            QWheelEvent event(at, _walk.window().mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&_walk.window(), &event);
        };
        struct Turn {
            QPoint angle, pixels;
            qreal to;
        };
        for (const Turn& turn : {Turn{{0, -240}, {}, 176}, Turn{{0, 120}, {}, 88}, Turn{{-120, 0}, {}, 176},
                                 Turn{{120, 0}, {}, 88}, Turn{{0, -15}, {0, -30}, 118},
                                 Turn{{-15, 0}, {-20, 0}, 138}, Turn{{0, 1200}, {}, 0}}) {
            wheel(turn.angle, turn.pixels);
            QCOMPARE(contentX(), start + turn.to);
        }
        _walk.shot("strip_wheeled");
        // A drag of `by` pixels to the left along the strip's middle, slow enough not to fling.
        const auto drag = [&](int by) {
            const QPoint from =
                strip->mapToScene(QPointF(strip->width() - 20, strip->height() / 2)).toPoint();
            QTest::mousePress(&_walk.window(), Qt::LeftButton, {}, from);
            for (int dx = 10; dx <= by; dx += 10) QTest::mouseMove(&_walk.window(), from - QPoint(dx, 0), 30);
            QTest::mouseRelease(&_walk.window(), Qt::LeftButton, {}, from - QPoint(by, 0), 300);
            QTRY_VERIFY(!strip->property("moving").toBool());
        };
        drag(300);
        const qreal along = contentX();
        QVERIFY2(along > start + 150 && !strip->property("atXEnd").toBool(),
                 qPrintable(QStringLiteral("from %1 to %2").arg(start).arg(along)));
        // A photo near the strip's middle is removed by its icon: the strip stays where it was.
        QQuickItem* inSight = nullptr;
        for (int index = 0; index < photos.size() && !inSight; ++index)
            if (QQuickItem* thumb = thumbAt(index)) {
                const QRectF r = thumb->mapRectToItem(strip, QRectF(0, 0, thumb->width(), thumb->height()));
                if (r.left() >= 0 && r.right() <= strip->width() && r.center().x() >= strip->width() / 3)
                    inSight = thumb;
            }
        QVERIFY(inSight);
        const int removed = indexOf(inSight);
        QVERIFY(_walk.tapItem(inSight->findChild<QQuickItem*>("removePhoto")));
        QTRY_COMPARE(strip->property("count").toInt(), int(photos.size()) - 1);
        QTest::qWait(scaledMs(100));
        QCOMPARE(contentX(), along);
        // The photo tapped is the one gone.
        auto* editor = _walk.object<DocumentEditState>("documentEditState");
        QVERIFY(editor);
        QCOMPARE(editor->photos().size(), std::size_t(photos.size() - 1));
        for (const FileOrNetAttach& photo : editor->photos()) QVERIFY(photo.image != photos[removed]);
        _walk.shot("strip_photo_removed");

        // A date chosen on the sheet leaves the strip where it was.
        QVERIFY(_walk.tap("startDateInput"));
        QVERIFY(_walk.waitFor("dateSheetSave"));
        QVERIFY(_walk.tap("dateSheetSave"));
        QTRY_VERIFY(!_walk.shown("dateSheetSave"));
        QCOMPARE(contentX(), along);

        // At the strip's end the last photo is removed: the strip shows the new end.
        drag(2000);
        QVERIFY(strip->property("atXEnd").toBool());
        const qreal end = contentX();
        QTRY_VERIFY(thumbAt(int(photos.size()) - 2));
        QVERIFY(_walk.tapItem(thumbAt(int(photos.size()) - 2)->findChild<QQuickItem*>("removePhoto")));
        QTRY_COMPARE(strip->property("count").toInt(), int(photos.size()) - 2);
        QTRY_VERIFY(strip->property("atXEnd").toBool() && !strip->property("moving").toBool());
        QVERIFY2(contentX() > start + 150,
                 qPrintable(QStringLiteral("at %1, the end was %2").arg(contentX()).arg(end)));
        _walk.shot("strip_last_removed");

        qunsetenv("PELWICK_FILE_SELECTOR_RESULT");
        QVERIFY(_walk.tap("closeButton"));
        QTRY_COMPARE(route(), QStringLiteral("/documents"));
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/profile"));
        noWarnings();
    }

    // The photo tile opens the file dialog (Qt's own, in a window of its own), titled by what it is for, its
    // buttons and labels in Russian; Escape in it cancels the choice, no photo is added, and the program's
    // window has the keyboard again.
    void photoDialogSpeaksRussian() {
        openNewMedicalBook();
        if (QTest::currentTestFailed()) return;

        qunsetenv("PELWICK_FILE_SELECTOR_RESULT");
        QVERIFY(_walk.tap("addPhotoTile"));
        QTRY_VERIFY(fileDialogWindow());
        QPointer<QQuickWindow> dialog = fileDialogWindow();
        QCOMPARE(dialog->title(), loc("documentPhoto"));
        for (const QString& text : {loc("documentPhoto"), QStringLiteral("Открыть"), QStringLiteral("Отмена"),
                                    QStringLiteral("Фильтр")})
            QTRY_VERIFY2(showsText(dialog->contentItem(), text), qPrintable(text));
        for (const char* english : {"Open", "Cancel", "Filter"})
            QVERIFY2(!showsText(dialog->contentItem(), QString::fromLatin1(english)), english);
        // The user presses Escape once the dialog stands.
        QObject* popup = nullptr;
        for (QObject* child : dialog->children())
            if (child->inherits("QQuickPopup")) popup = child;
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QTRY_VERIFY(QGuiApplication::focusWindow() == dialog && dialog->activeFocusItem() &&
                    dialog->activeFocusItem() != dialog->contentItem());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
        QCOMPARE(_walk.object<DocumentEditState>("documentEditState")->photos().size(), std::size_t(0));
        QTRY_COMPARE(QGuiApplication::focusWindow(), &_walk.window());

        // The editor has the keyboard again: Escape leaves it as its close button does.
        QTest::keyClick(&_walk.window(), Qt::Key_Escape);
        QTRY_COMPARE(route(), QStringLiteral("/documents"));
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/profile"));
        noWarnings();
    }

    // Escape goes back from the document and from its editor as their back and close buttons do: the
    // editor's entries, typed in a field that still has the keyboard, are not saved.
    void escapeLeavesTheDocumentScreens() {
        QVERIFY(_walk.tap("documentsBlock"));
        QTRY_COMPARE(route(), QStringLiteral("/documents"));
        auto* documents = _walk.object<DocumentsScreenState>("documentsState");
        const auto bookRow = [&] {
            for (int i = 0; documents && i < documents->rows().size(); ++i)
                if (documents->rows()[i].toMap()["title"].toString() ==
                        QStringLiteral("Личная медицинская книжка") &&
                    documents->rows()[i].toMap()["status"].toString() == QStringLiteral("На верификации"))
                    return QStringLiteral("documentRow%1").arg(i);
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!bookRow().isEmpty(), scaledMs(15000));
        QVERIFY(_walk.tap(bookRow()));
        QTRY_COMPARE(route(), QStringLiteral("/document"));
        QVERIFY(_walk.waitFor("editDocumentButton"));
        QTest::keyClick(&_walk.window(), Qt::Key_Escape);
        QTRY_COMPARE(route(), QStringLiteral("/documents"));

        QVERIFY(_walk.tap(bookRow()));
        QTRY_COMPARE(route(), QStringLiteral("/document"));
        QVERIFY(_walk.tap("editDocumentButton"));
        QTRY_COMPARE(route(), QStringLiteral("/adddocument"));
        QTRY_COMPARE(_walk.text("field_number"), QStringLiteral("77-456"));
        QVERIFY(_walk.type("field_number", "77-789"));
        _env.sim.clearJournal();
        QTest::keyClick(&_walk.window(), Qt::Key_Escape);
        QTRY_COMPARE(route(), QStringLiteral("/document"));
        QTRY_VERIFY(_walk.withText(QStringLiteral("77-456")));
        QTest::keyClick(&_walk.window(), Qt::Key_Escape);
        QTRY_COMPARE(route(), QStringLiteral("/documents"));
        QVERIFY(_env.calls("/documents-ms/documents/").empty());
        QVERIFY(_env.calls("/quarnApi/upload").empty());
        QTest::keyClick(&_walk.window(), Qt::Key_Escape);
        QTRY_COMPARE(route(), QStringLiteral("/profile"));
        noWarnings();
    }

    // Settings, the personal-data form with a new surname sent, and the request in the history.
    void personalDataRequestInTheHistory() {
        QVERIFY(_walk.tap("settingsButton"));
        QTRY_COMPARE(route(), QStringLiteral("/settings"));
        _walk.shot("settings");
        QVERIFY(_walk.tap("dataChangeRow"));
        QTRY_COMPARE(route(), QStringLiteral("/datachange"));
        QTRY_COMPARE_WITH_TIMEOUT(_walk.text("surnameInput"), QStringLiteral("Иванова"), scaledMs(15000));
        QVERIFY(_walk.type("surnameInput", "Петрова"));
        _walk.shot("datachange");
        _env.sim.clearJournal();
        QVERIFY(_walk.tap("sendRequestButton"));
        QTRY_COMPARE_WITH_TIMEOUT(_env.sent("POST", "/quarnApi/pdn-request-action").size(), 1,
                                  scaledMs(15000));
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown("sendRequestButton"), scaledMs(15000));
        _walk.shot("datachange_sent");

        QVERIFY(_walk.tap("historyButton"));
        QTRY_COMPARE(route(), QStringLiteral("/datachangehistory"));
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown("historyList"), scaledMs(15000));
        // The three requests of the seed and the one just sent, newest first.
        auto* history = _walk.object<DataChangeHistoryState>("dataChangeHistoryState");
        QVERIFY(history);
        QTRY_COMPARE_WITH_TIMEOUT(history->rows().size(), 4, scaledMs(15000));
        _walk.shot("history");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/datachange"));
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/settings"));
        noWarnings();
    }

    // The date wheels of the editor's start date and of the birthday, set without a drag and saved: by the
    // mouse wheel over each wheel (a notch a step; a fine wheel's eighths and a touchpad's pixels add up to
    // steps) and a click on the sheet's button, or by keys alone: a key on the field opens the sheet, the day
    // wheel has the keyboard then, Up and Down turn the wheel with it, Right and Tab move on, Left and
    // Backtab back, Enter saves. A day the month lacks becomes its last. The date lands in the editor's
    // field, or in the change request.
    void dateWheelsWithoutADrag_data() {
        QTest::addColumn<bool>("birthday");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QList<int>>("turnedTo");  // day, month, year
        QTest::addColumn<QDate>("expected");
        QTest::newRow("editor, wheel notches")
            << false << "notches" << QList<int>{5, 3, 2031} << QDate(2031, 3, 5);
        QTest::newRow("editor, touchpad")
            << false << "touchpad" << QList<int>{29, 2, 2023} << QDate(2023, 2, 28);
        QTest::newRow("editor, keys and Return")
            << false << "keys" << QList<int>{31, 4, 2001} << QDate(2001, 4, 30);
        QTest::newRow("birthday, fine wheel")
            << true << "fine" << QList<int>{17, 8, 1985} << QDate(1985, 8, 17);
        QTest::newRow("birthday, keys and Enter")
            << true << "keys, keypad" << QList<int>{31, 2, 1996} << QDate(1996, 2, 29);
    }
    void dateWheelsWithoutADrag() {
        QFETCH(bool, birthday);
        QFETCH(QString, input);
        QFETCH(QList<int>, turnedTo);
        QFETCH(QDate, expected);
        const QString field = birthday ? QStringLiteral("birthdayInput") : QStringLiteral("startDateInput");
        const QString confirm = birthday ? QStringLiteral("birthdayOk") : QStringLiteral("dateSheetSave");
        const int firstYear = birthday ? 1900 : 1950;
        toDateField(birthday);
        if (QTest::currentTestFailed()) return;
        const bool keys = input.startsWith(QStringLiteral("key"));
        if (keys) {
            // The field with the keyboard (as Tab leaves it there) opens its sheet by a key.
            QQuickItem* dateField = _walk.waitFor(field);
            QVERIFY(dateField);
            dateField->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(&_walk.window(), birthday ? Qt::Key_Space : Qt::Key_Return);
        } else {
            QVERIFY(_walk.tap(field));
        }
        QQuickItem* button = _walk.waitFor(confirm);
        QVERIFY(button);
        const QList<QQuickItem*> wheels = sheetWheels(button);
        QCOMPARE(wheels.size(), 3);
        const QList<int> to{turnedTo[0] - 1, turnedTo[1] - 1, turnedTo[2] - firstYear};
        const auto index = [&](int part) { return wheels[part]->property("currentIndex").toInt(); };
        // The wheel with the keyboard, framed: the day wheel once the sheet opens, however it was opened.
        const auto hasKeys = [&](int part) {
            auto* frame = wheels[part]->findChild<QQuickItem*>(QStringLiteral("wheelFocusFrame"));
            return wheels[part]->hasActiveFocus() && frame && frame->isVisible();
        };
        QTRY_VERIFY(hasKeys(0));

        if (keys) {
            const auto press = [&](Qt::Key key, int times = 1) {
                for (int i = 0; i < times; ++i) QTest::keyClick(&_walk.window(), key);
            };
            const auto turnFocused = [&](int part) {
                const int by = to[part] - index(part);
                press(by < 0 ? Qt::Key_Up : Qt::Key_Down, std::abs(by));
                QCOMPARE(index(part), to[part]);
            };
            turnFocused(0);
            press(Qt::Key_Right);
            QVERIFY(hasKeys(1));
            turnFocused(1);
            press(Qt::Key_Tab);
            QVERIFY(hasKeys(2));
            turnFocused(2);
            press(Qt::Key_Right);
            QVERIFY(hasKeys(2));
            press(Qt::Key_Backtab);
            QVERIFY(hasKeys(1));
            press(Qt::Key_Left);
            QVERIFY(hasKeys(0) && !hasKeys(1));
            _walk.shot(QStringLiteral("date_keys_%1").arg(birthday));
            press(input.endsWith(QStringLiteral("keypad")) ? Qt::Key_Enter : Qt::Key_Return);
        } else {
            for (int part = 0; part < 3; ++part) {
                const int by = to[part] - index(part);
                const int down = by < 0 ? -1 : 1;  // a wheel turned towards the user shows the later rows
                if (input == QStringLiteral("notches")) {
                    for (int i = 0; i < std::abs(by); ++i) wheelOver(wheels[part], {0, -120 * down}, {});
                } else if (input == QStringLiteral("fine")) {
                    for (int i = 0; i < std::abs(by) * 8; ++i) wheelOver(wheels[part], {0, -15 * down}, {});
                } else {
                    // A swipe of half a row more than the steps, in moves of 10 pixels.
                    const qreal row = wheels[part]->property("availableHeight").toReal() /
                                      wheels[part]->property("visibleItemCount").toReal();
                    for (int left = qRound((std::abs(by) + 0.5) * row); left > 0; left -= 10) {
                        const int move = std::min(10, left) * -down;
                        wheelOver(wheels[part], {0, move}, {0, move});
                    }
                }
                QCOMPARE(index(part), to[part]);
            }
            _walk.shot(QStringLiteral("date_wheel_%1").arg(birthday));
            QVERIFY(_walk.tapItem(button));
        }
        dateTakenAndBack(birthday, expected);
        noWarnings();
    }

    // A drag that ends on the sheet, a little or far above it, or beside it (past the window's edge), and
    // that starts on the day wheel, steadily or with a first move of 30 px (as a quick hand, or a busy
    // machine's merged moves, make it), or on the sheet's margin: the wheel turns when the drag starts on it,
    // the wheels stay where the drag left them (the month and the year as the mouse wheel turned them
    // before), the sheet stays open, and it takes their date, by its button or by Return. (A drag the sheet
    // took opened the sheet again at its release, and that put every wheel back to the date the sheet opened
    // with.)
    void dateWheelDraggedOutOfTheSheet_data() {
        QTest::addColumn<bool>("birthday");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("byReturn");
        for (const bool birthday : {false, true}) {
            const char* sheet = birthday ? "birthday" : "editor";
            for (const char* end : {"on the sheet", "25 px above", "100 px above", "beside"})
                QTest::addRow("%s, steady, %s", sheet, end)
                    << birthday << QStringLiteral("steady") << QString::fromLatin1(end) << false;
            for (const char* end : {"25 px above", "100 px above"})
                QTest::addRow("%s, quick, %s", sheet, end)
                    << birthday << QStringLiteral("quick") << QString::fromLatin1(end) << false;
            QTest::addRow("%s, quick, 100 px above, Return", sheet)
                << birthday << QStringLiteral("quick") << QStringLiteral("100 px above") << true;
            QTest::addRow("%s, the sheet's margin, 100 px above", sheet)
                << birthday << QStringLiteral("margin") << QStringLiteral("100 px above") << false;
        }
    }
    void dateWheelDraggedOutOfTheSheet() {
        QFETCH(bool, birthday);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, byReturn);
        DateSheet sheet;
        WALK(openDateSheet(birthday, sheet));
        // The sheet's own item: the popup's, on the window's overlay.
        QQuickItem* sheetItem = sheet.button;
        while (sheetItem->parentItem() && !sheetItem->parentItem()->inherits("QQuickOverlay"))
            sheetItem = sheetItem->parentItem();
        QVERIFY(sheetItem->parentItem());

        // The month and the year turned first, by the mouse wheel.
        const int month = (sheet.index(1) + 2) % 12;
        const int year = sheet.index(2) + 3;
        for (int i = 0; i < 2; ++i) wheelOver(sheet.wheels[1], {0, -120}, {});
        for (int i = 0; i < 3; ++i) wheelOver(sheet.wheels[2], {0, -120}, {});
        QCOMPARE(sheet.index(1), month);
        QCOMPARE(sheet.index(2), year);
        const int day = sheet.index(0);

        // The drag: pressed in the day wheel's middle (or on the sheet's margin beside the wheels), moved up
        // in steps of 5 px a frame apart, released where the row says.
        QQuickWindow& window = _walk.window();
        const int top = qRound(sheetItem->mapToScene(QPointF()).y());
        QQuickItem* dayWheel = sheet.wheels[0];
        const QPoint from =
            start == QLatin1String("margin")
                ? QPoint(4, top + 150)
                : dayWheel->mapToScene(QPointF(dayWheel->width() / 2, dayWheel->height() / 2)).toPoint();
        QPoint to(from.x(), from.y() - 150);
        if (end == QLatin1String("25 px above")) to.setY(top - 25);
        if (end == QLatin1String("100 px above")) to.setY(top - 100);
        if (end == QLatin1String("beside")) to = QPoint(window.width() + 30, top + 16);
        QVERIFY2(end != QLatin1String("on the sheet") || to.y() > top, "the drag ends on the sheet");
        drag(from, start == QLatin1String("steady") ? QPoint() : QPoint(0, -30), to, 5, sheet.drawer);
        if (end == QLatin1String("beside")) {
            // QtTest says that the moves past the window's edge are outside it, and sends them.
            for (const QString& w : Walk::takeWarnings())
                QVERIFY2(w.contains(QLatin1String("outside target window")), qPrintable(w));
        }
        // The wheel comes to rest; the sheet stands open.
        QTRY_VERIFY(standsOpen(sheet));
        if (start == QLatin1String("margin"))
            QCOMPARE(sheet.index(0), day);
        else
            QVERIFY2(sheet.index(0) != day, "the drag left the day wheel where it was");
        QCOMPARE(sheet.index(1), month);
        QCOMPARE(sheet.index(2), year);
        _walk.shot(QStringLiteral("date_drag_%1").arg(birthday));
        takeTheWheelsDate(birthday, sheet, byReturn);
        noWarnings();
    }

    // A brisk drag on the day wheel (a first move of 12, 20 or 30 px, as a quick hand or a busy machine's
    // merged moves make it, then four of 10 px) turns the wheel the way it goes while the mouse is down (let
    // go, it spins on as far as the drag's speed takes it), and the sheet stands where it stood all the
    // while; the same drag from the sheet's margin moves the sheet, and the wheel stays.
    void dateWheelTurnsByABriskDrag_data() {
        QTest::addColumn<bool>("birthday");
        QTest::addColumn<bool>("onTheWheel");
        QTest::addColumn<int>("first");  // px, up when negative
        for (const bool birthday : {false, true}) {
            const char* sheet = birthday ? "birthday" : "editor";
            for (const int first : {-12, 12, -20, 20, -30, 30})
                QTest::addRow("%s, %d px %s first", sheet, std::abs(first), first < 0 ? "up" : "down")
                    << birthday << true << first;
            QTest::addRow("%s, the sheet's margin, 30 px down first", sheet) << birthday << false << 30;
        }
    }
    void dateWheelTurnsByABriskDrag() {
        QFETCH(bool, birthday);
        QFETCH(bool, onTheWheel);
        QFETCH(int, first);
        DateSheet sheet;
        WALK(openDateSheet(birthday, sheet));
        QQuickItem* dayWheel = sheet.wheels[0];
        const int day = sheet.index(0);
        const QPointF middle(dayWheel->width() / 2, dayWheel->height() / 2);
        const QPoint from = dayWheel->mapToScene(onTheWheel ? middle : QPointF(-8, middle.y())).toPoint();
        const int down = first < 0 ? -1 : 1;
        const qreal before = turnedOf(dayWheel);
        qreal after = before;
        const qreal lowest = drag(from, QPoint(0, first), from + QPoint(0, first + 40 * down), 10,
                                  sheet.drawer, [&] { after = turnedOf(dayWheel); });
        if (!onTheWheel) {
            QVERIFY2(lowest < 1.0, "the drag moved the sheet");
            QTRY_VERIFY(!sheet.drawer->property("visible").toBool() || standsOpen(sheet));
            QCOMPARE(sheet.index(0), day);
            noWarnings();
            return;  // on the date's screen, the sheet let go open or closed: the next row starts anew
        }
        QVERIFY2(lowest == 1.0, qPrintable(QStringLiteral("the sheet moved (to %1)").arg(lowest)));
        // Under the mouse the wheel followed it, the shorter way round: a drag down brings the earlier rows.
        const int count = dayWheel->property("count").toInt();
        qreal turned = std::fmod(after - before + count, count);
        if (turned > count / 2.0) turned -= count;
        QVERIFY2(turned * down >= 0.25,
                 qPrintable(QStringLiteral("the day wheel turned by %1 rows under the drag").arg(-turned)));
        QTRY_VERIFY(standsOpen(sheet));
        QVERIFY2(sheet.index(0) != day, "the day wheel let go on its row of before");
        takeTheWheelsDate(birthday, sheet, false);
        noWarnings();
    }

    // A notification switched off by a tap, and one whose earlier subscription the server keeps deleted
    // switched on: each switch follows the server's answer.
    void notificationSwitched() {
        QVERIFY(_walk.tap("notificationSettingsRow"));
        QTRY_COMPARE(route(), QStringLiteral("/settings_notifications"));
        QVERIFY(_walk.waitFor("pushTypeList", 20000));
        QQuickItem* first = nullptr;
        QTRY_VERIFY((first = _walk.item("pushSwitch0")) != nullptr);
        const bool was = first->property("checked").toBool();
        _walk.shot("notifications");
        _env.sim.clearJournal();
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.shown("toastBox"),
                                 scaledMs(5000));  // the request's toast lies over the row
        QVERIFY(_walk.tap("pushSwitch0"));
        QTRY_COMPARE_WITH_TIMEOUT(
            _walk.item("pushSwitch0") && _walk.item("pushSwitch0")->property("checked").toBool(), !was,
            scaledMs(15000));
        QVERIFY(!_env.calls("/quarnApi/push-user-subscribe").empty());
        _walk.shot("notification_switched");

        // The third kind's subscription is a deleted one: off, and on once the server took the new one.
        QQuickItem* third = _walk.item("pushSwitch2");
        QVERIFY(third);
        QVERIFY(!third->property("checked").toBool());
        QTRY_VERIFY(!_walk.object("notificationSettingsState")->property("busy").toBool());
        _env.sim.clearJournal();
        QVERIFY(_walk.tap("pushSwitch2"));
        QTRY_COMPARE_WITH_TIMEOUT(_env.sent("POST", "/quarnApi/push-user-subscribe").size(), 1,
                                  scaledMs(15000));
        QTRY_VERIFY_WITH_TIMEOUT(
            _walk.item("pushSwitch2") && _walk.item("pushSwitch2")->property("checked").toBool(),
            scaledMs(15000));
        _walk.shot("notification_switched_on");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/settings"));
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/profile"));
        noWarnings();
    }

    // The personal QR code drawn from the profile's chip.
    void qrCode() {
        QVERIFY(_walk.tap("profileQrChip"));
        QTRY_COMPARE(route(), QStringLiteral("/myqr"));
        QQuickItem* qr = _walk.waitFor("qrCode");
        QVERIFY(qr);
        QCOMPARE(qr->property("content").toString(), QString(kEmployee1));
        QVERIFY(qr->width() > 100);
        _walk.shot("myqr");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/profile"));
        noWarnings();
    }

    // The marks block opens the list; a card's half opens that mark's detail.
    void marksWithDetail() {
        QVERIFY(_walk.waitFor("marksText"));
        QTRY_VERIFY_WITH_TIMEOUT(_walk.text("marksText") != loc("noMarks"), scaledMs(15000));
        QVERIFY(_walk.tap("marksBlock"));
        QTRY_COMPARE(route(), QStringLiteral("/markslist"));
        QVERIFY(_walk.waitFor("markBeginHalf0"));
        _walk.shot("markslist");
        QVERIFY(_walk.tap("markBeginHalf0"));
        QTRY_COMPARE(route(), QStringLiteral("/mark"));
        QTRY_VERIFY(!_walk.text("markTime").isEmpty());
        _walk.shot("mark");
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/markslist"));
        QVERIFY(_walk.tap("backButton"));
        QTRY_COMPARE(route(), QStringLiteral("/profile"));
        noWarnings();
    }

    // The logout from the settings: the sign-in screen, no token, user, PIN or queued mark left.
    void logoutClearsTheLocalData() {
        QVERIFY(
            _walk.services().marks().marksStore().add(queuedMark(9, _walk.services().clocks().device)).ok);
        connectivity().force(ConnectivityResult::none);  // the queued mark stays until the logout
        QVERIFY(_walk.tap("settingsButton"));
        QTRY_COMPARE(route(), QStringLiteral("/settings"));
        QVERIFY(_walk.tap("logoutButton"));
        QVERIFY(_walk.waitFor("logoutYes"));
        _walk.shot("logout_dialog");
        QVERIFY(_walk.tap("logoutYes"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/auth"), scaledMs(20000));
        QVERIFY(_walk.waitFor("loginScreen", 20000));
        QCOMPARE(_walk.navigator().depth(), 1);
        _walk.shot("signed_out");
        QVERIFY(!QCoro::waitFor(_env.prefs().getToken()).has_value());
        QVERIFY(!_env.prefs().getUser().has_value());
        QVERIFY(_walk.services().marks().marksStore().marks().empty());
        QVERIFY(QCoro::waitFor(securityGet(_env.secure(), "pi")).value_or("").isEmpty());
        connectivity().force(std::nullopt);
        noWarnings();
    }
};

QTEST_MAIN(TestProfileWalk)
#include "tst_profile_walk.moc"
