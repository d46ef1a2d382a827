// Escape and the keyboard while a popup stands over a screen, in the real program against the simulator, by
// clicks and keys: Escape closes the top-most popup only (a wheel sheet, a balloon, a dialog, a menu) and the
// screen under it keeps what was typed; a modal sheet holds the keyboard while it is open (F5 does not
// refresh the dashboard under it) and the screen has it again when it closes (F5 typed as it goes refreshes
// it); every pushed screen goes back on Escape, also after the traffic inspector closed over it; the document
// editor has the keyboard back after its photo dialog; a click on a field under the rules balloon of the
// password change takes the keyboard there; keys typed at once after a click into a field go to that field,
// also when the click comes while the field's screen is still sliding in.
// Once offscreen, and once again on an X server of its own under openbox, where a window manager
// decides which window has the keyboard, by the user's clicks and keys as the X server takes them.
#include "../host/x_server.h"
#include "app_test_env.h"
#include "child_ending.h"
#include "demo_shop.h"
#include "file_dialog_window.h"
#include "held_animations.h"
#include "hosted_program.h"
#include "program_view.h"
#include "qt_translations.h"
#include "walk.h"

#include "dashboard/dashboard_screen_state.h"
#include "pelwick_plugins/plugins.h"
#include "profile/document_edit_state.h"
#include "shell/shell_services.h"

#include <QAbstractNativeEventFilter>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using namespace darnovi;
using namespace darnovi::test;

namespace {
constexpr const char* kPassport = "Паспорт гражданина РФ";
}  // namespace

// A key typed the moment a popup has closed: as the popup says it has, the key's press and release go to the
// window ahead of every event waiting there (the window's own work after the popup went among them).
// `probe` is read as the press comes, before anything takes it, and again as the release comes.
class KeyAsPopupCloses : public QObject {
    Q_OBJECT
public:
    KeyAsPopupCloses(QObject* popup, QWindow* window, Qt::Key key, std::function<bool()> probe)
        : _window(window), _key(key), _probe(std::move(probe)) {
        connect(popup, SIGNAL(closed()), this, SLOT(type()));
        window->installEventFilter(this);
    }
    // "refreshed" when `probe` turned true with the key, "nothing" when not, "under way" when it was true
    // already, "not typed" before the popup closed.
    QString outcome() const {
        if (!_released) return QStringLiteral("not typed");
        if (_atPress) return QStringLiteral("under way");
        return _atRelease ? QStringLiteral("refreshed") : QStringLiteral("nothing");
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _window || !_typed) return false;
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        if (static_cast<QKeyEvent*>(event)->key() != _key) return false;
        if (event->type() == QEvent::KeyPress) {
            _atPress = _probe();
        } else {
            _atRelease = _probe();
            _released = true;
        }
        return false;
    }

private slots:
    void type() {
        if (_typed || !_window) return;
        _typed = true;
        QCoreApplication::postEvent(_window, new QKeyEvent(QEvent::KeyPress, _key, Qt::NoModifier),
                                    Qt::HighEventPriority);
        QCoreApplication::postEvent(_window, new QKeyEvent(QEvent::KeyRelease, _key, Qt::NoModifier),
                                    Qt::HighEventPriority);
    }

private:
    QPointer<QWindow> _window;
    Qt::Key _key;
    std::function<bool()> _probe;
    bool _typed = false, _released = false, _atPress = false, _atRelease = false;
};

class TestPopupKeys : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    Walk _walk{QStringLiteral("popup_keys")};
    HostedProgram _hosted;  // under openbox: the program's own window with the view as its child
    QString _home;          // the start-up gate's route, the dashboard its body

    QQuickWindow& window() const { return _walk.window(); }
    Navigator& navigator() const { return _walk.navigator(); }
    QString route() const { return navigator().currentRoute(); }
    // A popup of that name, or an item of that name inside one, shows.
    bool open(const QString& name) const {
        for (QObject* o : _walk.all(name)) {
            if (o->inherits("QQuickPopup") ? o->property("opened").toBool() : _walk.shown(name)) return true;
        }
        return false;
    }
    bool gone(const QString& name) const {
        for (QObject* o : _walk.all(name))
            if (o->property("visible").toBool()) return false;
        return true;
    }
    DashboardScreenState* dashboard() const { return _walk.object<DashboardScreenState>("dashboardState"); }
    // F5 on the dashboard once no refresh runs: "refreshed" when it started one (it starts as the key is
    // handled), "nothing" when not; "not taken" when no window of the program took the key.
    QString f5() {
        if (!QTest::qWaitFor([this] { return !dashboard()->isLoadingOnline(); }, scaledMs(20000)))
            return QStringLiteral("still refreshing");
        if (!key(Qt::Key_F5)) return QStringLiteral("not taken");
        return dashboard()->isLoadingOnline() ? QStringLiteral("refreshed") : QStringLiteral("nothing");
    }
    static bool underWindowManager() { return qEnvironmentVariableIsSet("PELWICK_POPUP_KEYS_WM"); }

    // Under openbox: the user's clicks and keys as the X server takes them, so that they go where the window
    // manager sent the keyboard.
    xcb_connection_t* _x = nullptr;
    // The keys the program's windows took (their releases), wherever Qt delivered them.
    struct KeysTaken : QObject {
        int releases = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::KeyRelease && watched->isWindowType() &&
                !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                ++releases;
            return false;
        }
    } _keysTaken;

    // The X key symbol of a key: digits, letters (lower case) and the few other keys the cases type.
    static uint32_t keysym(Qt::Key k) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return uint32_t(k);
        if (k >= Qt::Key_A && k <= Qt::Key_Z) return uint32_t('a' + (k - Qt::Key_A));
        switch (k) {
            case Qt::Key_Escape:
                return 0xff1b;
            case Qt::Key_F5:
                return 0xffc2;
            case Qt::Key_Down:
                return 0xff54;
            default:
                return 0;
        }
    }
    // The keys that type `text` (digits and lower-case letters).
    static QList<Qt::Key> keysOf(const QString& text) {
        QList<Qt::Key> keys;
        for (QChar c : text)
            keys << Qt::Key(c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.unicode() - 'a'));
        return keys;
    }

    // A key typed by the user. Under openbox it goes where the X server has the keyboard, and the program
    // must take it (a key that reaches no window of the program fails here): by the time its release arrives,
    // its press has been handled.
    bool key(Qt::Key k) {
        if (!_x) {
            QTest::keyClick(&window(), k);
            return true;
        }
        const int before = _keysTaken.releases;
        if (!fakeKey(_x, keysym(k))) return false;
        return QTest::qWaitFor([&] { return _keysTaken.releases > before; }, scaledMs(5000));
    }
    // The middle of an item (or its point `local`) in its window once it stands still and no transition runs
    // there; none when it did not within a step.
    static std::optional<QPoint> standing(QQuickItem* item, std::optional<QPointF> local = std::nullopt) {
        QPointer<QQuickItem> i(item);
        QPointF last(-1, -1);
        QElapsedTimer t;
        t.start();
        while (i && t.elapsed() < Walk::stepMs()) {
            const QPointF middle = i->mapToScene(local.value_or(i->boundingRect().center()));
            if (middle == last && !transitionRuns(*i->window()) && i->isVisible()) return middle.toPoint();
            last = middle;
            QTest::qWait(50);
        }
        return std::nullopt;
    }
    // The middle of what shows of an item in its window now, wherever it is on its way; none when nothing
    // of it lies inside the window.
    static std::optional<QPoint> showingNow(QQuickItem* item) {
        const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) &
                             QRectF(0, 0, item->window()->width(), item->window()->height());
        if (shown.width() < 2 || shown.height() < 2) return std::nullopt;
        return shown.center().toPoint();
    }
    // The user's click at `at` in the window, under openbox through the X server; with `holdMs`, the button
    // held that long, as a mouse's click (not a touchpad's tap) holds it.
    void click(QWindow* w, QPoint at, int holdMs) {
        if (_x) {
            const QPoint global = w->mapToGlobal(at);
            fakeInput(_x, 6, 0, int16_t(global.x()), int16_t(global.y()));
            fakeInput(_x, 4, 1);
            if (holdMs > 0) QTest::qWait(holdMs);
            fakeInput(_x, 5, 1);
        } else {
            QTest::mousePress(w, Qt::LeftButton, {}, at);
            if (holdMs > 0) QTest::qWait(holdMs);
            QTest::mouseRelease(w, Qt::LeftButton, {}, at);
        }
    }
    // The user's click on an item once it stands still: in its middle, or at `local` in the item.
    bool click(QQuickItem* item, int holdMs = 0, std::optional<QPointF> local = std::nullopt) {
        const std::optional<QPoint> at = standing(item, local);
        if (!at) return false;
        click(item->window(), *at, holdMs);
        return true;
    }
    // The user's click into an item, a tap (the press and the release at the same instant, as a touchpad
    // gives them) or a click held for 100 ms, and `keys` typed at once after it. The click goes to the
    // middle of the item once it stands still, or with `now` at once to where it shows. Under openbox the
    // keys follow the click as closely as the X server lets them: they are typed the moment the server has
    // handed the release on to the program (the window manager holds a click until it has given the window
    // the keyboard), before the program has taken the release; after a tap the program takes the window
    // manager's hand-over of the keyboard, the click and the keys in one go. True once the program's windows
    // have taken every key.
    bool clickAndType(QQuickItem* item, bool held, const QList<Qt::Key>& keys, bool now = false,
                      std::optional<QPointF> local = std::nullopt) {
        const std::optional<QPoint> at = now ? showingNow(item) : standing(item, local);
        if (!at) return false;
        click(item->window(), *at, held ? 100 : 0);
        if (!_x) {
            for (Qt::Key k : keys) QTest::keyClick(item->window(), k);
            return true;
        }
        QElapsedTimer passing;
        passing.start();
        while (!pointerButtonsUp(_x)) {
            if (passing.elapsed() > scaledMs(10000)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int before = _keysTaken.releases;
        for (Qt::Key k : keys)
            if (!fakeKey(_x, keysym(k))) return false;
        (void)inputFocus(_x);  // the server has taken the keys before the program goes on
        return QTest::qWaitFor([&] { return _keysTaken.releases >= before + keys.size(); }, scaledMs(5000));
    }
    // Whether the window manager holds the keyboard (as it does while the user drags a window): the
    // program's windows lost it to a grab and have not had it back yet.
    struct KeyboardGrab : QAbstractNativeEventFilter {
        bool held = false;
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
            if (type != "xcb_generic_event_t") return false;
            const int event = static_cast<const xcb_generic_event_t*>(message)->response_type & ~0x80;
            if (event != XCB_FOCUS_IN && event != XCB_FOCUS_OUT) return false;
            const uint8_t mode = static_cast<const xcb_focus_in_event_t*>(message)->mode;
            if (mode == XCB_NOTIFY_MODE_GRAB) held = true;
            if (mode == XCB_NOTIFY_MODE_UNGRAB) held = false;
            return false;
        }
    };
    // The user drags the program's window by its title bar, `dx` pixels sideways; true once it has moved
    // and the window manager has ended the drag.
    bool dragByTheTitleBar(int dx) {
        QWindow* top = _hosted.top();
        const QRect frame = top->frameGeometry();
        if (top->frameMargins().top() <= 0) return false;
        KeyboardGrab grab;
        qApp->installNativeEventFilter(&grab);
        const auto watched = qScopeGuard([&] { qApp->removeNativeEventFilter(&grab); });
        const QPoint from(frame.center().x(), frame.y() + top->frameMargins().top() / 2);
        fakeInput(_x, 6, 0, int16_t(from.x()), int16_t(from.y()));
        fakeInput(_x, 4, 1);
        for (int step = 1; step <= 8; ++step) {
            QTest::qWait(10);  // the hand moving
            fakeInput(_x, 6, 0, int16_t(from.x() + dx * step / 8), int16_t(from.y()));
        }
        fakeInput(_x, 5, 1);
        return QTest::qWaitFor([&] { return top->frameGeometry().x() == frame.x() + dx && !grab.held; },
                               scaledMs(10000));
    }
    bool click(const QString& name) { return click(_walk.waitFor(name)); }
    // The field of a shared input (its "inputField") of that name.
    QQuickItem* inputField(const QString& name) const {
        QQuickItem* input = _walk.waitFor(name);
        return input ? input->findChild<QQuickItem*>(QStringLiteral("inputField")) : nullptr;
    }
    // The sign-in screen opened, its phone field with the keyboard; its phone and password fields.
    void openSignIn(QQuickItem*& phone, QQuickItem*& password) {
        QVERIFY(navigator().push(QStringLiteral("/auth")));
        QTRY_COMPARE(route(), QStringLiteral("/auth"));
        phone = inputField(QStringLiteral("phoneInput"));
        password = inputField(QStringLiteral("passwordInput"));
        QVERIFY(phone && password);
        QTRY_VERIFY(phone->hasActiveFocus());
    }
    // The window manager gives the keyboard to the program's top-level window, with the pointer over the
    // view or off the window, and the user types a key at once: the X server has the keyboard on the
    // top-level itself when the key comes, before the program has seen anything of the change. True once a
    // window of the program took the key.
    bool keyAsTheTopLevelGetsTheKeyboard(Qt::Key k, bool pointerOffTheWindow) {
        QWindow* top = _hosted.top();
        const QPoint pointer =
            pointerOffTheWindow ? top->frameGeometry().topRight() + QPoint(40, 40)
                                : window().mapToGlobal(QPoint(window().width() / 2, window().height() / 2));
        fakeInput(_x, 6, 0, int16_t(pointer.x()), int16_t(pointer.y()));
        xcb_set_input_focus(_x, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(top->winId()), XCB_CURRENT_TIME);
        if (inputFocus(_x) != xcb_window_t(top->winId())) return false;
        const int before = _keysTaken.releases;
        if (!fakeKey(_x, keysym(k))) return false;
        (void)inputFocus(_x);  // the server has taken the key before the program goes on
        return QTest::qWaitFor([&] { return _keysTaken.releases > before; }, scaledMs(5000));
    }
    // A click on the window at `at` (the window's own coordinates).
    void clickAt(QPoint at) {
        if (!_x) {
            QTest::mouseClick(&window(), Qt::LeftButton, {}, at);
            return;
        }
        const QPoint global = window().mapToGlobal(at);
        fakeClick(_x, global.x(), global.y());
    }

    // The document editor opened and "Паспорт гражданина РФ" chosen as its type by the mouse.
    void openPassportEditor() {
        QVERIFY(navigator().push(QStringLiteral("/adddocument")));
        QTRY_COMPARE(route(), QStringLiteral("/adddocument"));
        QVERIFY(click(QStringLiteral("typeChoice")));
        QQuickItem* entry = nullptr;
        QTRY_VERIFY((entry = _walk.withText(QString::fromUtf8(kPassport))) != nullptr &&
                    entry->parentItem() && !entry->objectName().startsWith(QStringLiteral("typeChoice")));
        QVERIFY(click(entry));
        QVERIFY(_walk.waitFor(QStringLiteral("field_series")));
        // The type's choice has the keyboard, as the mouse left it.
        QTRY_VERIFY(_walk.item(QStringLiteral("typeChoice"))->hasActiveFocus());
    }

    // An arrival at the shop, by taps: up to the shop's row tapped in the near list.
    void markAtTheShop() {
        qunsetenv("PELWICK_GEO_PERMISSION");
        const auto denied = qScopeGuard([] { qputenv("PELWICK_GEO_PERMISSION", "deniedForever"); });
        QVERIFY(_walk.tap("makeMarkButton"));
        QVERIFY(_walk.tap("markBegin"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/marks"), Walk::stepMs());
        // The list may lay its rows out again as the objects and the position come in: the row is tapped
        // once it stands, again if it went before the tap landed.
        const QString shop = QString::fromUtf8(kShopTitle);
        QElapsedTimer choosing;
        choosing.start();
        while (route() == QStringLiteral("/marks") && !_walk.shown("objectCard") &&
               choosing.elapsed() < Walk::stepMs()) {
            QQuickItem* list = _walk.item("nearList");
            QQuickItem* row = list ? _walk.withText(shop) : nullptr;
            if (row && list->isAncestorOf(row) && _walk.tapItem(row, scaledMs(2000)))
                (void)QTest::qWaitFor(
                    [this] { return _walk.shown("objectCard") || route() != QStringLiteral("/marks"); },
                    scaledMs(2000));
            else
                QTest::qWait(50);
        }
    }

private slots:
    void initTestCase() {
        qputenv("PELWICK_GEO_PERMISSION", "deniedForever");  // a mark stops at the location dialog
        qputenv("PELWICK_FIXED_POSITION", kAtTheShop);       // where the location is allowed
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.sim.exportTileEnvironment();
        _env.fresh();
        // For every fetch of the rules (each refresh of the dashboard fetches them again).
        _env.answer("GET", QStringLiteral("/quarnApi/organization-settings"), 200, rulesWithoutPhoto(), 1000);
        QVERIFY(signInPastPinOffer(_env));
        // Qt's own texts in the program's language, as the program installs them ("Отмена").
        QVERIFY(pelwick::host::InstallQtTranslations(*qApp, pelwick::host::ProgramLocale()).isEmpty());
        QString error;
        qApp->installEventFilter(&_keysTaken);
        if (underWindowManager()) {
            // As pelwick opens it: the host's top-level window, the view its child, the plug-ins the host's.
            QVERIFY2(_hosted.open(_env, &error), qPrintable(error));
            _walk.walkIn(_hosted.view());
            _x = xcb_connect(nullptr, nullptr);
            QVERIFY(!xcb_connection_has_error(_x) && hasFakeInput(_x));
            // The window manager gives the program's window the keyboard, and the host hands it to the view.
            QVERIFY(QTest::qWaitForWindowActive(&window()));
            QTRY_VERIFY_WITH_TIMEOUT(isWithin(_x, inputFocus(_x), xcb_window_t(window().winId())),
                                     scaledMs(10000));
        } else {
            QVERIFY2(_walk.open(_env, &error), qPrintable(error));
            FileSelectorPluginRegisterWithRegistrar(
                _walk.view().engine()->registrarForPlugin("FileSelectorPlugin"));
            GeolocationPluginRegisterWithRegistrar(
                _walk.view().engine()->registrarForPlugin("GeolocationPlugin"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown(QStringLiteral("makeMarkButton")), scaledMs(20000));
        _home = route();
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard()->isLoadingOnline(), scaledMs(20000));
    }
    void cleanupTestCase() {
        qApp->removeEventFilter(&_keysTaken);
        _walk.close();
        _hosted.close();
        if (_x) xcb_disconnect(_x);
        qunsetenv("PELWICK_GEO_PERMISSION");
        qunsetenv("PELWICK_FIXED_POSITION");
    }
    void init() {
        // A row that failed leaves the next one on the dashboard all the same.
        navigator().closeSheet();
        while (route() != _home && navigator().pop()) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.stackBusy() && _walk.shown(QStringLiteral("makeMarkButton")),
                                 scaledMs(10000));
    }

    // Text typed on a screen, a popup opened over it by a click, Escape: the popup goes, the screen and its
    // text stay; a second Escape leaves the screen.
    void escapeClosesOnlyThePopup_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("field");  // typed into first ("": nothing typed)
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opener");  // clicked to open the popup
        QTest::addColumn<QString>("popup");   // the popup, or an item inside it
        QTest::newRow("document editor, start date") << "/adddocument"
                                                     << "field_number"
                                                     << "77-1234"
                                                     << "startDateInput"
                                                     << "dateSheetSave";
        QTest::newRow("personal data, birthday") << "/datachange"
                                                 << "surnameInput"
                                                 << "Петрова"
                                                 << "birthdayInput"
                                                 << "birthdayOk";
        QTest::newRow("password change, rules balloon") << "/settings_password"
                                                        << "newPasswordInput"
                                                        << "Qwerty12"
                                                        << "newPasswordInput"
                                                        << "rulesBalloon";
        QTest::newRow("calendar, month picker") << "/calendar"
                                                << ""
                                                << ""
                                                << "calendarTitle"
                                                << "datePicker";
    }
    void escapeClosesOnlyThePopup() {
        QFETCH(QString, screen);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, opener);
        QFETCH(QString, popup);
        QVERIFY(navigator().push(screen));
        QTRY_COMPARE(route(), screen);
        if (screen == QStringLiteral("/adddocument")) {
            // A type with fields: the medical book.
            QVERIFY(_walk.tap("typeChoice"));
            QQuickItem* entry = nullptr;
            QTRY_VERIFY((entry = _walk.withText(QStringLiteral("Личная медицинская книжка"))) != nullptr &&
                        entry->parentItem() && !entry->objectName().startsWith("typeChoice"));
            QVERIFY(_walk.tapItem(entry));
            QVERIFY(_walk.waitFor(field));
            QTRY_VERIFY(!_walk.stackBusy());
        }
        if (!field.isEmpty()) {
            QVERIFY(_walk.type(field, typed));
            QTRY_COMPARE(_walk.text(field), typed);
        }
        // A screen still loading (the calendar) takes the first click on its title before it can open the
        // picker: the user clicks again.
        for (int i = 0; i < 5 && !open(popup); ++i) {
            QVERIFY(_walk.tap(opener));
            if (QTest::qWaitFor([&] { return open(popup); }, scaledMs(3000))) break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(open(popup) && !_walk.stackBusy(), scaledMs(10000));

        QVERIFY(key(Qt::Key_Escape));
        QTRY_VERIFY_WITH_TIMEOUT(gone(popup), scaledMs(5000));
        QCOMPARE(route(), screen);
        if (!field.isEmpty()) QCOMPARE(_walk.text(field), typed);
        QTRY_VERIFY(!_walk.stackBusy());
        QCOMPARE(route(), screen);

        // The screen has the keyboard: Escape now leaves it.
        QVERIFY(key(Qt::Key_Escape));
        QTRY_COMPARE_WITH_TIMEOUT(route(), _home, scaledMs(5000));
    }

    // A modal sheet over the dashboard holds the keyboard: F5 does not refresh the dashboard under it, and
    // Escape closes it; then the dashboard has the keyboard (F5 refreshes). The result sheet also as a mark
    // at the shop brings it, and the make-a-mark sheet also after its location dialog was closed by its "OK"
    // or by a click outside it.
    void modalSheetHoldsTheKeyboard_data() {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("result sheet") << "result"
                                      << "navigatorSheet";
        QTest::newRow("result sheet after a mark") << "mark"
                                                   << "navigatorSheet";
        QTest::newRow("make-a-mark sheet") << ""
                                           << "ownMarkSheet";
        QTest::newRow("make-a-mark sheet, location dialog OK") << "ok"
                                                               << "ownMarkSheet";
        QTest::newRow("make-a-mark sheet, location dialog outside") << "outside"
                                                                    << "ownMarkSheet";
    }
    void modalSheetHoldsTheKeyboard() {
        QFETCH(QString, opening);
        QFETCH(QString, sheet);
        if (opening == QStringLiteral("result")) {
            // As after a mark was sent: the result sheet over the dashboard.
            QVERIFY(navigator().showSheet(QStringLiteral("/recsuccess"), QStringLiteral("Иванова Анна")));
        } else if (opening == QStringLiteral("mark")) {
            if (runPlatform() != Platform::DESKTOP)
                QSKIP("a phone's mark goes on through the camera's step (the sheet is shown directly above)");
            WALK(markAtTheShop());
            QTRY_COMPARE_WITH_TIMEOUT(navigator().sheetRoute(), QStringLiteral("/recsuccess"),
                                      Walk::stepMs());
            QTRY_COMPARE(_walk.text("resultTitle"), QStringLiteral("Отметка отправлена"));
        } else {
            QVERIFY(_walk.tap("makeMarkButton"));
            if (!opening.isEmpty()) {
                QVERIFY(_walk.tap("markBegin"));
                QTRY_VERIFY_WITH_TIMEOUT(open(QStringLiteral("geoDialog")) && !_walk.stackBusy(),
                                         scaledMs(10000));
                if (opening == QStringLiteral("ok"))
                    QVERIFY(click(_walk.withText(trText("ok"))));
                else
                    clickAt(QPoint(360, 60));
                QTRY_VERIFY(gone(QStringLiteral("geoDialog")));
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(open(sheet) && !_walk.stackBusy(), scaledMs(10000));

        QCOMPARE(f5(), QStringLiteral("nothing"));  // F5 does not reach the dashboard under the sheet
        QVERIFY(open(sheet));
        // F5 typed the moment Escape has closed the sheet already refreshes the dashboard.
        QObject* popup = nullptr;
        for (QObject* o : _walk.all(sheet))
            if (o->inherits("QQuickPopup")) popup = o;
        QVERIFY(popup);
        KeyAsPopupCloses f5AtOnce(popup, &window(), Qt::Key_F5,
                                  [this] { return dashboard()->isLoadingOnline(); });
        QVERIFY(key(Qt::Key_Escape));
        QTRY_VERIFY_WITH_TIMEOUT(gone(sheet), scaledMs(5000));
        QTRY_VERIFY(f5AtOnce.outcome() != QStringLiteral("not typed"));
        QCOMPARE(f5AtOnce.outcome(), QStringLiteral("refreshed"));
        QCOMPARE(route(), _home);
        QTRY_VERIFY(!_walk.stackBusy());
        QCOMPARE(f5(), QStringLiteral("refreshed"));  // the dashboard keeps the keyboard
    }

    // Escape goes back from every pushed screen, those without a back key of their own too, and also after
    // the traffic inspector closed over the screen.
    void escapeLeavesEveryScreen_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("inspector");  // the inspector opened over it and closed by Escape first
        for (const char* screen : {"/operations", "/demandslist", "/demandfullmap", "/settings"})
            QTest::newRow(screen) << screen << false;
        QTest::newRow("document editor after the inspector") << "/adddocument" << true;
    }
    void escapeLeavesEveryScreen() {
        QFETCH(QString, screen);
        QFETCH(bool, inspector);
        QVERIFY(navigator().push(screen));
        QTRY_COMPARE(route(), screen);
        QTRY_VERIFY(!_walk.stackBusy());
        if (inspector) {
            // Six quick taps on the editor's title.
            QQuickItem* title = _walk.withText(trText("newDocument"));
            QVERIFY(title);
            const QPoint at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
            for (int i = 0; i < 6 && !_walk.shown(QStringLiteral("trafficScreen")); ++i)
                QTest::mouseClick(&window(), Qt::LeftButton, {}, at);
            QTRY_VERIFY(_walk.shown(QStringLiteral("trafficScreen")));
            QVERIFY(key(Qt::Key_Escape));
            QTRY_VERIFY(!_walk.shown(QStringLiteral("trafficScreen")));
            QCOMPARE(route(), screen);
        }
        QVERIFY(key(Qt::Key_Escape));
        QTRY_COMPARE_WITH_TIMEOUT(route(), _home, scaledMs(5000));
    }

    // A click into a field and keys typed at once after it, a touchpad's tap or a held click: the field takes
    // every key, not the one that had the keyboard before it; many times in a row. On the sign-in screen
    // ("Пароль" after the phone field, which has the keyboard as the screen opens); in the document editor
    // once the type was chosen from its list by the mouse ("Серия" after the type's choice; Down stays in the
    // field and leaves the type); and under openbox after each drag of the program's window by its title bar
    // ("Серия" and "Номер" in turn).
    void clickIntoAFieldAndTypeAtOnce_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("held");
        for (const char* road : {"sign-in", "document type", "window dragged"})
            for (bool held : {false, true})
                QTest::addRow("%s, %s", road, held ? "held click" : "tap")
                    << QString::fromLatin1(road) << held;
    }
    void clickIntoAFieldAndTypeAtOnce() {
        QFETCH(QString, road);
        QFETCH(bool, held);
        constexpr int kRuns = 6;
        const auto text = [](const QQuickItem* field) { return field->property("text").toString(); };
        if (road == QStringLiteral("sign-in")) {
            for (int run = 0; run < kRuns; ++run) {
                QQuickItem* phone = nullptr;
                QQuickItem* password = nullptr;
                WALK(openSignIn(phone, password));
                const QString phoneBefore = text(phone);
                QVERIFY(clickAndType(password, held, keysOf(QStringLiteral("qwerty12"))));
                QCOMPARE(text(password), QStringLiteral("qwerty12"));
                QCOMPARE(text(phone), phoneBefore);
                QVERIFY(navigator().pop());
                QTRY_VERIFY(route() == _home && !_walk.stackBusy());
            }
            return;
        }
        const auto passportStays = [this] {
            QCOMPARE(_walk.item(QStringLiteral("typeChoice"))->property("currentText").toString(),
                     QString::fromUtf8(kPassport));
        };
        if (road == QStringLiteral("document type")) {
            for (int run = 0; run < kRuns; ++run) {
                WALK(openPassportEditor());
                QQuickItem* series = _walk.item(QStringLiteral("field_series"));
                QVERIFY(clickAndType(series, held, keysOf(QStringLiteral("4510")) << Qt::Key_Down));
                QCOMPARE(text(series), QStringLiteral("4510"));
                QCOMPARE(_walk.text(QStringLiteral("field_number")), QString());
                WALK(passportStays());
                QVERIFY(navigator().pop());
                QTRY_VERIFY(route() == _home && !_walk.stackBusy());
            }
            return;
        }
        WALK(openPassportEditor());
        QQuickItem* fields[] = {_walk.item(QStringLiteral("field_series")),
                                _walk.item(QStringLiteral("field_number"))};
        for (int run = 0; run < kRuns; ++run) {
            if (_x) QVERIFY(dragByTheTitleBar(run % 2 ? -60 : 60));
            QQuickItem* clicked = fields[run % 2];
            QQuickItem* other = fields[1 - run % 2];
            // Two different keys (the X server stamps the keys typed at once with one time, and Qt takes a
            // key typed again at the same time for the key held down).
            const QString typed = QString::number(run % 10) + QString::number((run + 5) % 10);
            const QString clickedBefore = text(clicked);
            const QString otherBefore = text(other);
            QVERIFY(clickAndType(clicked, held, keysOf(typed)));
            // The keys went in where the click put the cursor.
            const QString after = text(clicked);
            QVERIFY2(after.size() == clickedBefore.size() + typed.size() && after.contains(typed),
                     qPrintable(after));
            QCOMPARE(QString(after).remove(after.indexOf(typed), typed.size()), clickedBefore);
            QCOMPARE(text(other), otherBefore);
        }
        WALK(passportStays());
    }

    // A click on any part of a field's box as it is drawn gives that field the keyboard, and keys typed at
    // once land there: its label's place above the text line, the text line, the band between the text
    // and the underline, the underline itself; on the sign-in (after the phone field, which has the keyboard
    // as the screen opens) and on the password change (after the old password's field).
    void clickOnEachPartOfAFieldAndType_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("field");   // the field clicked
        QTest::addColumn<QString>("before");  // the field with the keyboard before the click
        QTest::addColumn<int>("y");           // where in the field's box
        QTest::addColumn<bool>("held");
        const struct {
            const char* name;
            int y;
        } parts[] = {{"label", 14}, {"text line", 48}, {"band above the underline", 65}, {"underline", 68}};
        const struct {
            const char* name;
            const char* screen;
            const char* field;
            const char* before;
        } screens[] = {{"sign-in", "/auth", "passwordInput", "phoneInput"},
                       {"password change", "/settings_password", "repeatPasswordInput", "oldPasswordInput"}};
        for (const auto& screen : screens)
            for (const auto& part : parts)
                for (bool held : {false, true})
                    QTest::addRow("%s, %s, %s", screen.name, part.name, held ? "held click" : "tap")
                        << screen.screen << screen.field << screen.before << part.y << held;
    }
    void clickOnEachPartOfAFieldAndType() {
        QFETCH(QString, screen);
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(int, y);
        QFETCH(bool, held);
        const auto text = [](const QQuickItem* item) { return item->property("text").toString(); };
        QVERIFY(navigator().push(screen));
        QTRY_COMPARE(route(), screen);
        QQuickItem* box = _walk.waitFor(field);
        QQuickItem* clicked = inputField(field);
        QQuickItem* had = inputField(before);
        QVERIFY(box && clicked && had);
        QTRY_VERIFY(had->hasActiveFocus());
        const QString hadBefore = text(had);
        QVERIFY(clickAndType(box, held, keysOf(QStringLiteral("secret1")), false, QPointF(24, y)));
        QCOMPARE(text(clicked), QStringLiteral("secret1"));
        QCOMPARE(text(had), hadBefore);
        QVERIFY(clicked->hasActiveFocus());
    }

    // A click on the caption over a field of the document editor or of the personal-data form gives that
    // field the keyboard, and keys typed at once land there.
    void clickOnAFieldsCaptionAndType_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("other");  // a field that keeps its text
        QTest::addColumn<bool>("held");
        for (bool held : {false, true}) {
            const char* click = held ? "held click" : "tap";
            QTest::addRow("document editor, series, %s", click) << "/adddocument"
                                                                << "caption_series"
                                                                << "field_series"
                                                                << "field_number" << held;
            QTest::addRow("personal data, surname, %s", click) << "/datachange"
                                                               << "surnameCaption"
                                                               << "surnameInput"
                                                               << "nameInput" << held;
        }
    }
    void clickOnAFieldsCaptionAndType() {
        QFETCH(QString, screen);
        QFETCH(QString, caption);
        QFETCH(QString, field);
        QFETCH(QString, other);
        QFETCH(bool, held);
        if (screen == QStringLiteral("/adddocument")) {
            WALK(openPassportEditor());
        } else {
            QVERIFY(navigator().push(screen));
            QTRY_COMPARE(route(), screen);
        }
        QQuickItem* captionItem = _walk.waitFor(caption);
        QQuickItem* fieldItem = _walk.waitFor(field);
        QQuickItem* otherItem = _walk.waitFor(other);
        QVERIFY(captionItem && fieldItem && otherItem);
        const QString fieldBefore = _walk.text(field);
        const QString otherBefore = _walk.text(other);
        const QString typed = QStringLiteral("4510");
        QVERIFY(clickAndType(captionItem, held, keysOf(typed)));
        // The keys went in where the field's cursor stood.
        const QString after = _walk.text(field);
        QVERIFY2(after.size() == fieldBefore.size() + typed.size() && after.contains(typed),
                 qPrintable(after));
        QCOMPARE(QString(after).remove(after.indexOf(typed), typed.size()), fieldBefore);
        QCOMPARE(_walk.text(other), otherBefore);
        QVERIFY(fieldItem->hasActiveFocus());
    }

    // A click into a field of a screen in its first moments, and keys typed at once after it: as the push
    // has begun (the page not moved yet), while the page slides in, and the moment it stands. The field
    // clicked takes every key, not the field the screen gave the keyboard as it opened, which had it until
    // the click. On the sign-in, the password change (its repeat field, and its new one under the rules
    // balloon) and the personal-data form (whose fields show once its data has come). The other screens
    // that give a field the keyboard as they open come without a slide: the recovery's in place of the
    // screens before them, the PIN pad and the server menu as popups.
    //
    // Offscreen the slide runs on a clock the test holds: the page stands where the moment puts it for as
    // long as the form's data and the click and keys take, however slowly the machine runs.
    void clickAsTheScreenOpens_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>(
            "opening");  // the input the screen gives the keyboard as it opens ("": none)
        QTest::addColumn<QString>("clicked");  // the input clicked
        QTest::addColumn<QString>("moment");   // "pushed", "moving" or "standing"
        const struct {
            const char *name, *screen, *opening, *clicked;
        } screens[] = {
            {"sign-in", "/auth", "phoneInput", "passwordInput"},
            {"password change, repeat", "/settings_password", "oldPasswordInput", "repeatPasswordInput"},
            {"password change, new", "/settings_password", "oldPasswordInput", "newPasswordInput"},
            {"personal data", "/datachange", "", "nameInput"},
        };
        for (const auto& s : screens)
            for (const char* moment : {"pushed", "moving", "standing"})
                QTest::addRow("%s, %s", s.name, moment) << s.screen << s.opening << s.clicked << moment;
    }
    void clickAsTheScreenOpens() {
        QFETCH(QString, screen);
        QFETCH(QString, opening);
        QFETCH(QString, clicked);
        QFETCH(QString, moment);
        QObject* stack = _walk.content()->findChild<QObject*>(QStringLiteral("navigatorStack"));
        QVERIFY(stack);
        const auto busy = [stack] { return stack->property("busy").toBool(); };
        // The field of an input: the shared input's own field, or the input itself (a plain text field).
        const auto fieldOf = [this](const QString& name) -> QQuickItem* {
            QQuickItem* input = _walk.item(name);
            if (!input) return nullptr;
            auto* field = input->findChild<QQuickItem*>(QStringLiteral("inputField"));
            return field ? field : input;
        };
        const auto text = [](const QQuickItem* field) { return field->property("text").toString(); };

        // Offscreen the slide runs on the test's clock. Under a window manager Qt's threaded render loop
        // keeps the clock: there the screen is opened again until a frame catches its page on the way (a
        // machine may draw the whole slide in one frame).
        std::optional<HeldAnimations> clock;
        QQuickItem* field = nullptr;
        for (int attempt = 0; attempt < 10 && !field; ++attempt) {
            if (attempt > 0) {
                QVERIFY(navigator().pop());
                QTRY_VERIFY_WITH_TIMEOUT(route() == _home && !_walk.stackBusy(), scaledMs(10000));
            }
            if (!_x) {
                clock.emplace();
                if (QTest::currentTestFailed()) return;
            }
            QVERIFY(navigator().push(screen));
            auto* page = stack->property("currentItem").value<QQuickItem*>();
            QVERIFY(page && busy());
            if (!opening.isEmpty()) {
                QQuickItem* given = fieldOf(opening);
                QVERIFY(given && given->hasActiveFocus());
            }
            const qreal from = page->x();
            QVERIFY(from != 0);
            if (clock) {
                QTRY_VERIFY_WITH_TIMEOUT(fieldOf(clicked), Walk::stepMs());  // the form's data come
                QCOMPARE(page->x(), from);
                if (moment == QStringLiteral("moving")) {
                    QVERIFY(clock->stepUntil([&] { return qAbs(page->x()) <= qAbs(from) / 2; }, 200));
                    QVERIFY(page->x() != 0 && busy());
                } else if (moment == QStringLiteral("standing")) {
                    clock->release();
                    QTRY_VERIFY_WITH_TIMEOUT(!busy(), Walk::stepMs());
                }
                field = fieldOf(clicked);
                QVERIFY(field);
            } else if (moment == QStringLiteral("pushed")) {
                field = fieldOf(clicked);
            } else if (moment == QStringLiteral("moving")) {
                if (QTest::qWaitFor([&] { return !busy() || (page->x() != from && fieldOf(clicked)); },
                                    Walk::stepMs()) &&
                    busy())
                    field = fieldOf(clicked);
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(!busy() && fieldOf(clicked), Walk::stepMs());
                field = fieldOf(clicked);
            }
        }
        QVERIFY2(field, "no frame caught the page on its way");
        QQuickItem* given = opening.isEmpty() ? nullptr : fieldOf(opening);
        const QString givenBefore = given ? text(given) : QString();
        const QString before = text(field);

        QVERIFY(clickAndType(field, false, keysOf(QStringLiteral("qwerty")), true));
        if (clock && moment != QStringLiteral("standing"))
            QVERIFY2(busy(), "the page stood before the click");
        if (clock) clock->release();
        const QString after = text(field);
        QVERIFY2(after.size() == before.size() + 6 && after.contains(QStringLiteral("qwerty")),
                 qPrintable(after));
        if (given) QCOMPARE(text(given), givenBefore);
        QTRY_VERIFY(!_walk.stackBusy());
        QVERIFY(field->hasActiveFocus());
    }

    // The view inside a top-level window that takes the keyboard on its way to the view (as the program's
    // top-level window does under a window manager), and the user's click into "Пароль" comes with it, ahead
    // of what the window does later; then the view gets the keyboard: "Пароль" has it, not the phone field
    // that had it before, and takes the keys.
    void keyboardComesToTheFieldClickedMeanwhile() {
        if (_x) QSKIP("offscreen, in a window of the test's own around the view");
        QQuickItem* phone = nullptr;
        QQuickItem* password = nullptr;
        WALK(openSignIn(phone, password));
        const std::optional<QPoint> at = standing(password);
        QVERIFY(at);

        QWindow top;
        top.resize(window().size());
        top.show();
        window().setParent(&top);
        const auto alone = qScopeGuard([this] {
            window().setParent(nullptr);
            window().show();
            window().requestActivate();
            (void)QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == &window(); });
        });
        // As the view loses the keyboard, the click's press and release go to it ahead of every event
        // waiting there.
        bool clicked = false;
        const QPointF global = window().mapToGlobal(QPointF(*at));
        const auto click = connect(&window(), &QQuickWindow::activeFocusItemChanged, this, [&] {
            if (clicked || window().activeFocusItem()) return;
            clicked = true;
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(
                    &window(),
                    new QMouseEvent(type, QPointF(*at), global, Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                    Qt::NoModifier),
                    Qt::HighEventPriority);
        });
        top.requestActivate();
        QTRY_VERIFY(QGuiApplication::focusWindow() == &top && clicked);
        disconnect(click);
        QCoreApplication::sendPostedEvents();  // what the window does later has been done
        window().requestActivate();
        QTRY_VERIFY(QGuiApplication::focusWindow() == &window());
        QVERIFY(password->hasActiveFocus());
        for (Qt::Key k : keysOf(QStringLiteral("abc"))) QTest::keyClick(&window(), k);
        QCOMPARE(password->property("text").toString(), QStringLiteral("abc"));
    }

    // The document editor's photo dialog (Qt's own in a window of its own, or GTK's), ended by Escape or by
    // its "Отмена": the editor has the keyboard again at once, with the number typed before it still there,
    // and one Escape leaves the editor.
    void keyboardBackAfterThePhotoDialog_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        if (qEnvironmentVariable("QT_QPA_PLATFORMTHEME") != QLatin1String("gtk3"))
            QTest::newRow("Отмена") << "cancel";
    }
    void keyboardBackAfterThePhotoDialog() {
        QFETCH(QString, how);
        QVERIFY(navigator().push(QStringLiteral("/adddocument")));
        QTRY_COMPARE(route(), QStringLiteral("/adddocument"));
        QVERIFY(_walk.tap("typeChoice"));
        QQuickItem* entry = nullptr;
        QTRY_VERIFY((entry = _walk.withText(QStringLiteral("Личная медицинская книжка"))) != nullptr &&
                    entry->parentItem() && !entry->objectName().startsWith("typeChoice"));
        QVERIFY(_walk.tapItem(entry));
        const QString typed = QStringLiteral("77-1234");
        QVERIFY(_walk.type("field_number", typed));
        QTRY_COMPARE(_walk.text("field_number"), typed);

        qunsetenv("PELWICK_FILE_SELECTOR_RESULT");
        QVERIFY(click(QStringLiteral("addPhotoTile")));
        const bool gtk = qEnvironmentVariable("QT_QPA_PLATFORMTHEME") == QLatin1String("gtk3");
        const xcb_window_t program = _x ? xcb_window_t(window().winId()) : 0;
        QPointer<QQuickWindow> dialog;
        if (gtk) {
            // GTK's dialog has the keyboard: no window of the program.
            QVERIFY(_x);
            QTRY_VERIFY_WITH_TIMEOUT(
                inputFocus(_x) > 1 && !isWithin(_x, inputFocus(_x), program) &&
                    inputFocus(_x) != xcb_setup_roots_iterator(xcb_get_setup(_x)).data->root,
                scaledMs(20000));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT((dialog = fileDialogWindow()) != nullptr, scaledMs(20000));
            QObject* popup = nullptr;
            for (QObject* child : dialog->children())
                if (child->inherits("QQuickPopup")) popup = child;
            QVERIFY(popup);
            QTRY_VERIFY(popup->property("opened").toBool());
            QTRY_VERIFY(QGuiApplication::focusWindow() == dialog && dialog->activeFocusItem() &&
                        dialog->activeFocusItem() != dialog->contentItem());
            if (_x) QTRY_VERIFY(isWithin(_x, inputFocus(_x), xcb_window_t(dialog->winId())));
        }
        if (how == QStringLiteral("cancel")) {
            QQuickItem* cancel = Walk::withText(dialog->contentItem(), QStringLiteral("Отмена"));
            QVERIFY(cancel);
            QVERIFY(click(cancel));
        } else if (_x) {
            QVERIFY(fakeKey(_x, 0xff1b));
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        if (!gtk) QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
        // The X server gives the keyboard back to the program's view (not to its top-level window, which
        // takes no keys).
        if (_x) QTRY_VERIFY_WITH_TIMEOUT(isWithin(_x, inputFocus(_x), program), scaledMs(10000));
        QCOMPARE(_walk.object<DocumentEditState>("documentEditState")->photos().size(), std::size_t(0));
        QCOMPARE(route(), QStringLiteral("/adddocument"));
        QCOMPARE(_walk.text("field_number"), typed);

        // The editor has the keyboard: one Escape leaves it. Under openbox Escape comes as the window
        // manager gives the keyboard to the program's top-level window, as when a dialog over it goes or the
        // user comes back to it, with the pointer over the view, or (after "Отмена") off the window.
        if (_x)
            QVERIFY2(keyAsTheTopLevelGetsTheKeyboard(Qt::Key_Escape, how == QStringLiteral("cancel")),
                     "no window of the program took Escape");
        else
            QVERIFY2(key(Qt::Key_Escape), "no window of the program took Escape");
        QTRY_COMPARE_WITH_TIMEOUT(route(), _home, scaledMs(5000));
    }

    // The rules balloon of the password change, opened with the screen, covers "Повторите пароль": the
    // user's click there (a tap or a held click, the keys typed at once) puts the keyboard in that field, so
    // what is typed next lands in it (not in the field that had the keyboard), and the balloon goes.
    void clickUnderTheRulesBalloon_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("tap") << false;
        QTest::newRow("held click") << true;
    }
    void clickUnderTheRulesBalloon() {
        QFETCH(bool, held);
        QVERIFY(navigator().push(QStringLiteral("/settings_password")));
        QTRY_COMPARE(route(), QStringLiteral("/settings_password"));
        QTRY_VERIFY_WITH_TIMEOUT(open(QStringLiteral("rulesBalloon")) && !_walk.stackBusy(), scaledMs(10000));
        const auto field = [this](const char* input) {
            QQuickItem* i = _walk.item(QString::fromLatin1(input));
            return i ? i->findChild<QQuickItem*>(QStringLiteral("inputField")) : nullptr;
        };
        QQuickItem* repeat = field("repeatPasswordInput");
        QQuickItem* old = field("oldPasswordInput");
        QVERIFY(repeat && old && old->hasActiveFocus());
        auto* content = _walk.object("rulesBalloon")->property("contentItem").value<QQuickItem*>();
        QVERIFY(content && content->parentItem());
        const QRectF balloon = content->parentItem()->mapRectToScene(content->parentItem()->boundingRect());
        QVERIFY2(balloon.contains(repeat->mapToScene(repeat->boundingRect().center())),
                 "the repeat field is not under the balloon");

        QVERIFY(clickAndType(repeat, held, keysOf(QStringLiteral("xyz"))));
        QCOMPARE(repeat->property("text").toString(), QStringLiteral("xyz"));
        QCOMPARE(old->property("text").toString(), QString());
        QTRY_VERIFY(gone(QStringLiteral("rulesBalloon")));
        // The screen has the keyboard: Escape leaves it.
        QVERIFY(key(Qt::Key_Escape));
        QTRY_COMPARE_WITH_TIMEOUT(route(), _home, scaledMs(5000));
    }

    // Every case above again in a copy of this program on an X server of its own under openbox, its view
    // inside the program's top-level window as the program opens it, by the user's clicks and keys as the X
    // server takes them: on the desktop with Qt's file dialog, and the sheets again as a phone runs. (`theme`
    // "gtk3" runs the photo dialog as GTK's: not yet steady in this layout, where Escape after it is at times
    // taken by no window of the program.)
    void underOpenbox_data() {
        QTest::addColumn<QStringList>("functions");
        QTest::addColumn<QString>("runAs");  // PELWICK_RUN_AS
        QTest::addColumn<QString>("theme");  // QT_QPA_PLATFORMTHEME
        QTest::newRow("desktop") << QStringList{"escapeClosesOnlyThePopup", "modalSheetHoldsTheKeyboard",
                                                "escapeLeavesEveryScreen", "keyboardBackAfterThePhotoDialog",
                                                "clickUnderTheRulesBalloon"}
                                 << ""
                                 << "";
        QTest::newRow("desktop, clicks into fields")
            << QStringList{"clickIntoAFieldAndTypeAtOnce", "clickOnEachPartOfAFieldAndType",
                           "clickOnAFieldsCaptionAndType",
                           "clickAsTheScreenOpens:password change, repeat, moving",
                           "clickAsTheScreenOpens:password change, new, moving"}
            << ""
            << "";
        QTest::newRow("phone") << QStringList{"modalSheetHoldsTheKeyboard:result sheet",
                                              "modalSheetHoldsTheKeyboard:make-a-mark sheet"}
                               << "ios"
                               << "";
    }
    void underOpenbox() {
        if (underWindowManager()) QSKIP("this copy runs under openbox already");
        QFETCH(QStringList, functions);
        QFETCH(QString, runAs);
        QFETCH(QString, theme);
        if (!theme.isEmpty() &&
            !QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqgtk3.so"))
            QSKIP("Qt's GTK platform theme is not installed (Debian: qt6-gtk-platformtheme)");
        Xvfb x;
        if (!x.start({"-screen", "0", "1600x1200x24"})) QSKIP("no Xvfb");
        WindowManager wm;
        if (!wm.start(x.display)) QSKIP("no openbox to manage the windows (Debian: openbox)");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("PELWICK_POPUP_KEYS_WM", "1");
        env.insert("QT_QPA_PLATFORMTHEME", theme);
        if (!runAs.isEmpty()) env.insert("PELWICK_RUN_AS", runAs);
        if (!theme.isEmpty()) {
            env.insert("GDK_BACKEND", "x11");
            // GTK keeps its settings in memory, without the desktop's settings service, whose warnings
            // would bury a failure's message; under LeakSanitizer it reads the suppressions of what GTK's
            // stack keeps for the process's life.
            env.insert("GSETTINGS_BACKEND", "memory");
            QString leaks = env.value("LSAN_OPTIONS");
            leaks.replace(QLatin1String("/lsan.supp"), QLatin1String("/lsan_gtk.supp"));
            if (!leaks.isEmpty()) env.insert("LSAN_OPTIONS", leaks);
        }
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), functions);
        const bool finished = child.waitForFinished(scaledMs(300'000));
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray output = child.readAll();
        if (finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) return;
        // The copy's failures, with where and what; when it crashed or ended without one, how it ended, its
        // crash's report and the end of its output. (QFAIL, as QVERIFY2 cuts its message after a kilobyte.)
        ChildOutput out(output);
        out.lines.removeIf([](const QByteArray& line) {
            return !(line.startsWith("FAIL!") || line.startsWith("   Loc:") || line.startsWith("   Actual") ||
                     line.startsWith("   Expected"));
        });
        QByteArray failures = out.shown(0, ChildOutput::kReportLines);
        if (failures.isEmpty() || !finished || child.exitStatus() == QProcess::CrashExit)
            failures += childEnding(child, finished, output);
        QFAIL(failures.constData());
    }
};

QTEST_MAIN(TestPopupKeys)
#include "tst_popup_keys.moc"
