// The file dialog behind "pelwick/file_selector" as the program shows it: Qt Quick's own dialog in a window
// of its own over the program's window, opened by the first choice of a run, ended by the user's clicks and
// keys, and gone with the plug-in, also over an engine's window with no host window around it; and the
// desktop's native dialog (GTK's) over the program's window and modal to it. Qt's texts are in the program's
// language, as the program installs them at its start; the keyboard stays with the dialog, and Qt's dialog
// stays on the screen, also where no window manager places it.
#include "engine_host_window.h"
#include "event_loop.h"
#include "file_dialog_window.h"
#include "qt_translations.h"

#include "pelwick/channels.h"
#include "pelwick/engine.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"
#include "pelwick/task_runner.h"
#include "pelwick_plugins/plugins.h"
#include "x_server.h"

#include <QAbstractNativeEventFilter>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <unistd.h>
#include <cmath>
#include <cstring>
#include <optional>

using namespace pelwick;
using darnovi::test::atom;
using darnovi::test::fakeClick;
using darnovi::test::fakeKey;
using darnovi::test::fileDialogWindow;
using darnovi::test::hasFakeInput;
using darnovi::test::inputFocus;
using darnovi::test::isWithin;
using darnovi::test::scaledMs;
using darnovi::test::sendDeleteWindow;
using darnovi::test::WindowManager;
using darnovi::test::Xvfb;

namespace {
// The document editor's group.
const QVariantMap kImages{
    {"acceptedTypeGroups",
     QVariantList{QVariantMap{
         {"label", "Images"},
         {"extensions", QStringList{"jpg", "jpeg", "png", "bmp", "webp", "gif", "tif", "tiff", "apng"}}}}},
    {"multiple", false}};
const QString kImagesShown =
    QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)");
// The same, with the title the editor gives its dialog.
QVariantMap titled(const QString& title) {
    QVariantMap call = kImages;
    call.insert("title", title);
    return call;
}
// Qt's texts in the program's language.
const QString kOpen = QStringLiteral("Открыть"), kCancel = QStringLiteral("Отмена");

struct NullPump : host::MessagePump {
    void WaitForInput(uint32_t) override {}
    bool TakeMessage(host::Message*) override { return false; }
    void Dispatch(const host::Message&) override {}
};
struct NullClock : host::SteadyClock {
    int64_t NowNs() override { return 0; }
};

// The program's window as the host opens it: the engine's view attached to it and the plug-ins registered,
// over a loop that has no messages and no time of its own.
struct Program {
    NullPump pump;
    NullClock clock;
    host::EngineEventLoop loop{pump, clock};
    host::EngineHostWindow host{loop, EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"))};
    bool open(QPoint origin = {380, 120}, QSize size = {720, 980}) {
        return host.OpenWindow(QStringLiteral("darnovi"), {origin.x(), origin.y()},
                               {size.width(), size.height()});
    }
    QWindow* top() const { return host.GetHandle(); }
    Engine& engine() const { return *host.viewController()->engine(); }
    Messenger& messenger() const { return engine().messenger(); }
    // A second registration of the file selector, which replaces the first.
    void registerSelectorAgain() {
        FileSelectorPluginRegisterWithRegistrar(
            engine().registrarForPlugin(QStringLiteral("FileSelectorPlugin")));
    }
};

// The dialog's popup in the window a file dialog shows in.
QObject* popupOf(QQuickWindow* window) {
    for (QObject* child : window ? window->children() : QObjectList())
        if (child->inherits("QQuickPopup")) return child;
    return nullptr;
}

// The button in an item's tree whose `property` is `value` (a dialog button's text, a listed file's name).
QQuickItem* buttonOf(QQuickItem* item, const char* property, const QString& value) {
    if (!item) return nullptr;
    if (item->inherits("QQuickAbstractButton") && item->property(property).toString() == value) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = buttonOf(child, property, value)) return found;
    return nullptr;
}

void click(QQuickWindow& window, QQuickItem* item) {
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
}

// The rows the dialog lists (files and folders), by name.
void collectRows(QQuickItem* item, QList<QQuickItem*>& rows) {
    if (!item) return;
    if (item->inherits("QQuickAbstractButton") && item->property("fileName").isValid()) rows << item;
    for (QQuickItem* child : item->childItems()) collectRows(child, rows);
}
QStringList listedNames(QQuickWindow* window) {
    QList<QQuickItem*> rows;
    collectRows(window->contentItem(), rows);
    QStringList names;
    for (QQuickItem* row : rows) names << row->property("fileName").toString();
    names.sort(Qt::CaseInsensitive);
    return names;
}
QStringList chosenNames(QQuickWindow* window) {
    QList<QQuickItem*> rows;
    collectRows(window->contentItem(), rows);
    QStringList names;
    for (QQuickItem* row : rows)
        if (row->property("highlighted").toBool()) names << row->property("fileName").toString();
    return names;
}

// The buttons in an item's tree (a drop-down's entries).
void collectButtons(QQuickItem* item, QList<QQuickItem*>& buttons) {
    if (!item) return;
    if (item->inherits("QQuickAbstractButton")) buttons << item;
    for (QQuickItem* child : item->childItems()) collectButtons(child, buttons);
}

// Whether a control shows all of `text`: its content is as wide as the text in the control's font.
bool showsInFull(QQuickItem* control, const QString& text) {
    auto* content = control ? control->property("contentItem").value<QQuickItem*>() : nullptr;
    return content && QFontMetricsF(control->property("font").value<QFont>()).horizontalAdvance(text) <=
                          content->width();
}

// The text item in `item`'s tree that shows `text`.
QQuickItem* textOf(QQuickItem* item, const QString& text) {
    if (!item) return nullptr;
    if (item->inherits("QQuickText") && item->property("text").toString() == text) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = textOf(child, text)) return found;
    return nullptr;
}

// The contrast ratio of two colours as WCAG counts it (1 to 21; 4.5 reads as body text).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// A top-level window on the X server as the window manager would read it.
struct XWindow {
    xcb_window_t id = 0;
    xcb_window_t transientFor = 0;  // WM_TRANSIENT_FOR: the window it is placed over
    bool modal = false;             // _NET_WM_STATE_MODAL
};

// The mapped top-level windows of the display that are transient for a window; under a window manager, inside
// the frames it puts around them.
void collectTransientWindows(xcb_connection_t* c, xcb_window_t parent, int depth, QList<XWindow>& found) {
    const xcb_atom_t state = atom(c, "_NET_WM_STATE"), modal = atom(c, "_NET_WM_STATE_MODAL");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attrs =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool mapped = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attrs);
        if (!mapped) continue;
        XWindow w{children[i]};
        if (xcb_get_property_reply_t* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w.id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
            if (xcb_get_property_value_length(p) >= 4)
                w.transientFor = *static_cast<const xcb_window_t*>(xcb_get_property_value(p));
            free(p);
        }
        if (xcb_get_property_reply_t* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w.id, state, XCB_ATOM_ATOM, 0, 32), nullptr)) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
            for (int k = 0; k < xcb_get_property_value_length(p) / 4; ++k)
                w.modal = w.modal || atoms[k] == modal;
            free(p);
        }
        if (w.transientFor)
            found << w;
        else if (depth > 0)
            collectTransientWindows(c, w.id, depth - 1, found);
    }
    free(tree);
}
QList<XWindow> transientWindows(xcb_connection_t* c) {
    QList<XWindow> found;
    collectTransientWindows(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 2, found);
    return found;
}

// The rectangle a top-level window takes on the screen: under a window manager, its frame's.
QRect screenRect(xcb_connection_t* c, xcb_window_t window) {
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) return {};
        const bool top = tree->parent == tree->root;
        if (!top) window = tree->parent;
        free(tree);
        if (top) break;
    }
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g) return {};
    const QRect rect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    free(g);
    return rect;
}

// A window's title as the window manager shows it (_NET_WM_NAME, UTF-8).
QString windowTitle(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 0, 256), nullptr);
    if (!p) return {};
    const QString title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(p)),
                                            xcb_get_property_value_length(p));
    free(p);
    return title;
}

// Counts the presses of the mouse that reach a window.
struct PressCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        return false;
    }
};

// Counts the releases of a mouse button that the program takes from the X server, wherever they go: the X
// Input extension's (Qt asks for those where the server has it, as Xvfb does) or the core protocol's.
struct XButtonReleases : QAbstractNativeEventFilter {
    uint8_t xinput = 0;  // the X Input extension's request code, which its events carry
    int releases = 0;
    explicit XButtonReleases(xcb_connection_t* c) {
        const char* name = "XInputExtension";
        if (xcb_query_extension_reply_t* r =
                xcb_query_extension_reply(c, xcb_query_extension(c, std::strlen(name), name), nullptr)) {
            xinput = r->present ? r->major_opcode : 0;
            free(r);
        }
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_BUTTON_RELEASE) ++releases;
        constexpr uint16_t kXiButtonRelease = 5;
        if (const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            kind == XCB_GE_GENERIC && xinput && ge->extension == xinput && ge->event_type == kXiButtonRelease)
            ++releases;
        return false;
    }
};

// Runs the test function `name` (its row `tag`, when it has rows) in a copy of this program on an X server of
// its own, under openbox when `windowManager`, with `extra` added to its environment, and checks that it
// passed. Skips when there is no Xvfb or no openbox.
void runOnOwnDisplay(const QString& name, const QString& tag, const QProcessEnvironment& extra,
                     bool windowManager, QSize screen = {1600, 1200}) {
    Xvfb x;
    if (!x.start({"-screen", "0", QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())}))
        QSKIP("no Xvfb to show the dialog on");
    WindowManager wm;
    if (windowManager && !wm.start(x.display)) QSKIP("no openbox to manage the windows (Debian: openbox)");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    env.insert("DISPLAY", x.display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Under LeakSanitizer a run with GTK's dialog reads the suppressions of what GTK's stack keeps for the
    // process's life, which no other test needs (tools/sanitizers/lsan_gtk.supp).
    if (env.value("QT_QPA_PLATFORMTHEME") == QLatin1String("gtk3")) {
        QString leaks = env.value("LSAN_OPTIONS");
        leaks.replace(QLatin1String("/lsan.supp"), QLatin1String("/lsan_gtk.supp"));
        if (!leaks.isEmpty()) env.insert("LSAN_OPTIONS", leaks);
        // GTK keeps its settings in memory, without the desktop's settings service, whose warnings would
        // bury a failure's message.
        env.insert("GSETTINGS_BACKEND", "memory");
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {tag.isEmpty() ? name : name + ':' + tag});
    QVERIFY(child.waitForFinished(scaledMs(60'000)));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    const QString passed = "PASS   : TestFileDialog::" + name + (tag.isEmpty() ? QString() : '(' + tag + ')');
    QVERIFY2(output.contains(passed.toUtf8()), output.constData());
}
bool hasGtkTheme() {
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqgtk3.so");
}
}  // namespace

class TestFileDialog : public QObject {
    Q_OBJECT
public:
    // Offscreen, a screen as large as that of the runs on an X server of their own: Qt's offscreen screen
    // (800 x 600) is narrower than Qt's dialog, which the plug-in cuts to the screen it shows on.
    static void initMain() {
        if (qgetenv("QT_QPA_PLATFORM") != "offscreen") return;
        static QTemporaryDir dir;
        QFile config(dir.filePath("screens.json"));
        if (!dir.isValid() || !config.open(QIODevice::WriteOnly)) return;
        config.write(R"({"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": 1600, "height": 1200,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
    }

private slots:
    // Qt's texts in the program's language, as the program installs them at its start.
    void initTestCase() {
        const QStringList missing = host::InstallQtTranslations(*qApp, host::ProgramLocale());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }
    void init() { qunsetenv("PELWICK_FILE_SELECTOR_RESULT"); }

    // The first choice of a run opens the dialog over the program's window (modal to it), in the pictures
    // folder, titled as the call asks and with Qt's texts in the program's language, with the groups as its
    // filters, which match the extensions whatever their case (a camera's IMG_0001.JPG). The filter reads as
    // the extensions are named, in full, in its box and in its drop-down.
    // No row is drawn as chosen until the user taps one; the tapped row is drawn as chosen, readable, and
    // Open takes it. The dialog answers only when the user ends it, and its window goes then.
    void firstChoiceOpensTheDialog_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("IMG_0001.JPG, Open clicked") << "IMG_0001.JPG" << kOpen << true;
        QTest::newRow("scan.PNG, Open clicked") << "scan.PNG" << kOpen << true;
        QTest::newRow("x.jpeg, Open clicked") << "x.jpeg" << kOpen << true;
        QTest::newRow("Cancel clicked") << "x.jpeg" << kCancel << false;
        QTest::newRow("Escape pressed") << "IMG_0001.JPG"
                                        << "Escape" << false;
    }
    void firstChoiceOpensTheDialog() {
        QFETCH(QString, picture);
        QFETCH(QString, ending);
        QFETCH(bool, chosen);
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath("Pictures"));
        for (const char* name : {"IMG_0001.JPG", "scan.PNG", "x.jpeg"})
            QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(home.filePath("Pictures/") + name));
        QFile notes(home.filePath("Pictures/notes.txt"));  // between the pictures by name, but no image
        QVERIFY(notes.open(QIODevice::WriteOnly));
        const QString path = home.filePath("Pictures/" + picture);
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });

        Program program;
        QVERIFY(program.open());
        QVERIFY(QTest::qWaitForWindowExposed(program.top()));
        std::optional<MethodReply> reply;
        const QString title = QStringLiteral("Фото документа");
        program.messenger().invoke(channels::kFileSelector, {"openFile", titled(title)},
                                   [&](MethodReply r) { reply = r; });
        QTRY_VERIFY(reply || fileDialogWindow());
        QVERIFY2(!reply, qPrintable(reply ? reply->errorCode + ": " + reply->errorMessage : QString()));
        QPointer<QQuickWindow> window = fileDialogWindow();
        QCOMPARE(window->title(), title);
        QCOMPARE(window->transientParent(), program.top());
        QCOMPARE(window->modality(), Qt::WindowModal);
        // Over the program's window, on the screen (offscreen, a screen smaller than the program's window).
        QVERIFY(program.top()->geometry().contains(window->geometry().center()));
        QVERIFY(program.top()->screen()->availableGeometry().contains(window->geometry()));
        QPointer<QObject> popup = popupOf(window);
        QVERIFY(popup);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(popup->property("opacity").toReal(), 1.0);
        // The three pictures are listed, the text file is not; none is drawn as chosen, and Open waits.
        const QStringList pictures{"IMG_0001.JPG", "scan.PNG", "x.jpeg"};
        QTRY_COMPARE(listedNames(window), pictures);
        // Its title, its buttons and its filter's label read in the program's language.
        QVERIFY(textOf(window->contentItem(), title));
        QVERIFY(buttonOf(window->contentItem(), "text", kCancel));
        QVERIFY(textOf(window->contentItem(), QStringLiteral("Фильтр")));
        QQuickItem* open = buttonOf(window->contentItem(), "text", kOpen);
        QVERIFY(open);
        QTest::qWait(scaledMs(50));
        QCOMPARE(chosenNames(window), QStringList());
        QVERIFY(!open->isEnabled());
        QQuickItem* filterBox = nullptr;
        for (QQuickItem* item : popup->findChildren<QQuickItem*>())
            if (item->inherits("QQuickComboBox")) filterBox = item;
        QVERIFY(filterBox);
        QCOMPARE(filterBox->property("displayText").toString(), kImagesShown);
        QVERIFY(showsInFull(filterBox, kImagesShown));
        // The drop-down's entry reads the same, in full; a click on it closes the drop-down.
        auto* dropDown = filterBox->property("popup").value<QObject*>();
        QVERIFY(dropDown);
        click(*window, filterBox);
        QTRY_VERIFY(dropDown->property("opened").toBool());
        QList<QQuickItem*> entries;
        collectButtons(dropDown->property("contentItem").value<QQuickItem*>(), entries);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first()->property("text").toString(), kImagesShown);
        QVERIFY(showsInFull(entries.first(), kImagesShown));
        click(*window, entries.first());
        QTRY_VERIFY(!dropDown->property("visible").toBool());
        QTRY_COMPARE(listedNames(window), pictures);

        // The user taps the picture: its row is drawn as chosen, its name readable, and Open takes it.
        QQuickItem* row = buttonOf(window->contentItem(), "fileName", picture);
        click(*window, row);
        QTRY_COMPARE(popup->property("selectedFile").toUrl(), QUrl::fromLocalFile(path));
        QCOMPARE(chosenNames(window), QStringList{picture});
        QVERIFY(open->isEnabled());
        QQuickItem* name = textOf(row, picture);
        auto* background = qvariant_cast<QQuickItem*>(row->property("background"));
        QVERIFY(name && background);
        const double ratio =
            contrast(name->property("color").value<QColor>(), background->property("color").value<QColor>());
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(ratio)));
        QTest::qWait(scaledMs(50));
        QVERIFY(!reply);

        if (ending == QLatin1String("Escape")) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else {
            QQuickItem* button = buttonOf(window->contentItem(), "text", ending);
            QVERIFY(button);
            click(*window, button);
        }
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->kind, MethodReply::Kind::SUCCESS);
        QCOMPARE(reply->value, chosen ? QVariant(path) : QVariant());
        QTRY_VERIFY(window.isNull());
        QVERIFY(popup.isNull());
    }

    // The dialogs' QML engine is made with the first dialog and goes with the plug-in: when a second
    // registration replaces it, and when the user closes the program's window. A dialog still open is
    // answered as a cancelled choice, and its window goes.
    void dialogsGoWithThePlugin() {
        Program program;
        QVERIFY(program.open());
        Messenger& m = program.messenger();
        const auto dialogEngine = [&] { return m.findChild<QQmlEngine*>(); };
        QVERIFY(!dialogEngine());

        // A call the plug-in takes just before it goes: its dialog opens, and goes with the plug-in at once.
        std::optional<MethodReply> waiting;
        m.invoke(channels::kFileSelector, {"openFile", kImages}, [&](MethodReply r) { waiting = r; });
        m.runner().post([&] { program.registerSelectorAgain(); });
        QTRY_VERIFY(waiting.has_value());
        QCOMPARE(waiting->kind, MethodReply::Kind::SUCCESS);
        QCOMPARE(waiting->value, QVariant());
        QVERIFY(!dialogEngine());
        QVERIFY(!fileDialogWindow());

        for (const bool programCloses : {false, true}) {
            std::optional<MethodReply> open;
            m.invoke(channels::kFileSelector, {"openFile", kImages}, [&](MethodReply r) { open = r; });
            QTRY_VERIFY(fileDialogWindow());
            QPointer<QQuickWindow> window = fileDialogWindow();
            QPointer<QQmlEngine> engine = dialogEngine();
            QVERIFY(engine);
            if (programCloses) {
                // The engine and its runner go with the window: no answer can come any more.
                QCloseEvent close;
                QGuiApplication::sendEvent(program.top(), &close);
                QVERIFY(!program.host.viewController());
            } else {
                program.registerSelectorAgain();
                QTRY_VERIFY(open.has_value());
                QCOMPARE(open->kind, MethodReply::Kind::SUCCESS);
                QCOMPARE(open->value, QVariant());
            }
            QVERIFY(window.isNull());
            QVERIFY(engine.isNull());
        }
    }

    // The engine's window standing alone, with no host window around it (as a view of the tests runs it):
    // Qt's own dialog opens in a window of its own all the same, not as a popup inside the engine's window.
    // The user's clicks reach it and end the choice; and the engine going while a dialog is open takes the
    // dialog and its window with it.
    void dialogWithoutHostWindow_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("a picture, Open clicked") << kOpen;
        QTest::newRow("Cancel clicked") << kCancel;
        QTest::newRow("the engine goes") << "engine";
    }
    void dialogWithoutHostWindow() {
        QFETCH(QString, ending);
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath("Pictures"));
        const QString path = home.filePath("Pictures/IMG_0002.JPG");
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(path, "JPEG"));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });

        auto view = std::make_unique<ViewController>(
            720, 980, EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data")));
        QVERIFY2(view->engine(), qPrintable(view->lastError()));
        QQuickWindow& engineWindow = view->engine()->window();
        QVERIFY(!engineWindow.parent());
        engineWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&engineWindow));
        FileSelectorPluginRegisterWithRegistrar(
            view->engine()->registrarForPlugin(QStringLiteral("FileSelectorPlugin")));
        std::optional<MethodReply> reply;
        view->engine()->messenger().invoke(channels::kFileSelector, {"openFile", kImages},
                                           [&](MethodReply r) { reply = r; });
        // The dialog's popup, in whichever window it opened.
        QTRY_VERIFY(reply || fileDialogWindow() || popupOf(&engineWindow));
        QVERIFY2(!reply, qPrintable(reply ? reply->errorCode + ": " + reply->errorMessage : QString()));
        QQuickWindow* shownIn = fileDialogWindow() ? fileDialogWindow() : &engineWindow;
        QPointer<QObject> popup = popupOf(shownIn);
        QVERIFY(popup);
        QTRY_COMPARE(popup->property("opacity").toReal(), 1.0);
        QTRY_COMPARE(listedNames(shownIn), QStringList{"IMG_0002.JPG"});

        if (ending == QLatin1String("engine")) {
            QPointer<QQuickWindow> window = fileDialogWindow();
            view.reset();
            QVERIFY(popup.isNull());
            QVERIFY(window.isNull());
            QVERIFY(!fileDialogWindow());
            return;
        }
        if (ending == kOpen) click(*shownIn, buttonOf(shownIn->contentItem(), "fileName", "IMG_0002.JPG"));
        QQuickItem* button = buttonOf(shownIn->contentItem(), "text", ending);
        QVERIFY(button);
        QTRY_VERIFY(button->isEnabled());
        click(*shownIn, button);
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->kind, MethodReply::Kind::SUCCESS);
        QCOMPARE(reply->value, ending == kOpen ? QVariant(path) : QVariant());
        QTRY_VERIFY(popup.isNull());
        QVERIFY(!fileDialogWindow());
    }

    // Where the desktop offers a native dialog (GTK's, through Qt's GTK platform theme), it is placed over
    // the program's window and modal to it: the window manager reads both from the dialog's window, and the
    // user's taps on the program's window reach nothing while it is open, so a second tap on the photo tile
    // opens no second dialog. Closing it cancels the choice, and the program's window takes taps again.
    // Runs in a copy of this program on an X server of its own, with the GTK theme.
    void nativeDialogIsModalOverTheProgram() {
        if (!qEnvironmentVariableIsSet("PELWICK_TEST_NATIVE_DIALOG")) {
            if (!hasGtkTheme())
                QSKIP("Qt's GTK platform theme is not installed (Debian: qt6-gtk-platformtheme)");
            QProcessEnvironment env;
            env.insert("PELWICK_TEST_NATIVE_DIALOG", "1");
            env.insert("QT_QPA_PLATFORMTHEME", "gtk3");
            env.insert("GDK_BACKEND", "x11");
            runOnOwnDisplay(QStringLiteral("nativeDialogIsModalOverTheProgram"), {}, env, false);
            return;
        }
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        const auto disconnect = qScopeGuard([x] { xcb_disconnect(x); });
        QVERIFY(!xcb_connection_has_error(x));
        Program program;
        QVERIFY(program.open());
        QVERIFY(QTest::qWaitForWindowExposed(program.top()));
        QQuickWindow& view = program.engine().window();
        PressCounter taps;
        view.installEventFilter(&taps);
        const QPoint middle(view.width() / 2, view.height() / 2);

        std::optional<MethodReply> reply;
        const QString title = QStringLiteral("Фото документа");
        program.messenger().invoke(channels::kFileSelector, {"openFile", titled(title)},
                                   [&](MethodReply r) { reply = r; });
        QTRY_VERIFY(reply || !transientWindows(x).isEmpty());
        QVERIFY2(!reply, qPrintable(reply ? reply->errorCode + ": " + reply->errorMessage : QString()));
        QVERIFY(!fileDialogWindow());  // not Qt's own dialog
        const QList<XWindow> shown = transientWindows(x);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().transientFor, xcb_window_t(program.top()->winId()));
        QVERIFY(shown.first().modal);
        QCOMPARE(windowTitle(x, shown.first().id), title);

        QTest::mouseClick(&view, Qt::LeftButton, {}, middle);
        QTest::qWait(scaledMs(50));
        QCOMPARE(taps.presses, 0);
        QVERIFY(!reply);

        sendDeleteWindow(x, shown.first().id);
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->kind, MethodReply::Kind::SUCCESS);
        QCOMPARE(reply->value, QVariant());
        QTRY_VERIFY(transientWindows(x).isEmpty());
        QTest::mouseClick(&view, Qt::LeftButton, {}, middle);
        QTRY_COMPARE(taps.presses, 1);
    }

    // The user's click on the program's window while the dialog is open reaches nothing there, and the
    // keyboard stays with the dialog: Escape typed next ends the choice, and the keyboard is the program's
    // again. Qt's own dialog and GTK's, each in a copy of this program on an X server of its own, under a
    // window manager (openbox) and without one, where the X server's own focus is all there is. The click
    // comes once the program knows that the dialog has the keyboard, as a user's click does.
    void keyboardStaysWithTheDialog_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("Qt's dialog, openbox") << "" << true;
        QTest::newRow("Qt's dialog, no window manager") << "" << false;
        QTest::newRow("GTK's dialog, openbox") << "gtk3" << true;
        QTest::newRow("GTK's dialog, no window manager") << "gtk3" << false;
    }
    void keyboardStaysWithTheDialog() {
        QFETCH(QString, theme);
        if (!qEnvironmentVariableIsSet("PELWICK_TEST_KEYBOARD")) {
            if (!theme.isEmpty() && !hasGtkTheme())
                QSKIP("Qt's GTK platform theme is not installed (Debian: qt6-gtk-platformtheme)");
            QFETCH(bool, windowManager);
            QProcessEnvironment env;
            env.insert("PELWICK_TEST_KEYBOARD", "1");
            env.insert("QT_QPA_PLATFORMTHEME", theme);
            if (!theme.isEmpty()) env.insert("GDK_BACKEND", "x11");
            runOnOwnDisplay(QStringLiteral("keyboardStaysWithTheDialog"),
                            QString::fromUtf8(QTest::currentDataTag()), env, windowManager);
            return;
        }
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        const auto disconnect = qScopeGuard([x] { xcb_disconnect(x); });
        QVERIFY(!xcb_connection_has_error(x));
        QVERIFY(hasFakeInput(x));
        Program program;
        QVERIFY(program.open());
        QVERIFY(QTest::qWaitForWindowExposed(program.top()));
        QQuickWindow& view = program.engine().window();
        std::optional<MethodReply> reply;
        program.messenger().invoke(channels::kFileSelector, {"openFile", kImages},
                                   [&](MethodReply r) { reply = r; });
        const auto dialog = [&]() -> xcb_window_t {
            for (const XWindow& w : transientWindows(x))
                if (w.transientFor == xcb_window_t(program.top()->winId())) return w.id;
            return 0;
        };
        QTRY_VERIFY(reply || dialog());
        QVERIFY2(!reply, qPrintable(reply ? reply->errorCode + ": " + reply->errorMessage : QString()));
        QCOMPARE(fileDialogWindow() != nullptr, theme.isEmpty());
        const xcb_window_t shown = dialog();
        // The dialog has the keyboard once it shows, and the program knows it by the time the user clicks.
        QTRY_VERIFY(isWithin(x, inputFocus(x), shown));
        QTRY_VERIFY(QGuiApplication::focusWindow() == fileDialogWindow());

        // The user clicks on the program's window beside the dialog, and the program has taken the click.
        PressCounter taps;
        view.installEventFilter(&taps);
        XButtonReleases seen(x);
        qApp->installNativeEventFilter(&seen);
        const auto removeFilter = qScopeGuard([&] { qApp->removeNativeEventFilter(&seen); });
        // A corner of the program's window that the dialog leaves free.
        QPoint beside;
        for (const QPoint corner :
             {QPoint(30, 30), QPoint(view.width() - 30, 30), QPoint(30, view.height() - 30),
              QPoint(view.width() - 30, view.height() - 30)})
            if (beside.isNull() && !screenRect(x, shown).contains(view.mapToGlobal(corner)))
                beside = view.mapToGlobal(corner);
        QVERIFY2(!beside.isNull(), "the dialog covers the program's window");
        fakeClick(x, beside.x(), beside.y());
        QTRY_VERIFY(seen.releases > 0);
        QCOMPARE(taps.presses, 0);
        QVERIFY(!reply);
        // The keyboard is the dialog's again, and its Escape cancels the choice.
        QTRY_VERIFY2(isWithin(x, inputFocus(x), shown), "the program's window kept the keyboard");
        QVERIFY(fakeKey(x, 0xff1b));
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->kind, MethodReply::Kind::SUCCESS);
        QCOMPARE(reply->value, QVariant());
        // The keyboard is the program's again once the dialog has gone.
        QTRY_VERIFY(!dialog());
        QTRY_VERIFY2(isWithin(x, inputFocus(x), xcb_window_t(program.top()->winId())),
                     "no window of the program has the keyboard");
    }

    // Qt's own dialog lies on the screen in full, its frame too, wherever the program's window stands:
    // centred on the program's window where the screen has room for that, moved into the screen where,
    // centred on a window at the screen's edge that is narrower than the dialog, it would stand partly off
    // the screen, and cut to the screen's size where the screen is smaller than the dialog. The user's click
    // on its Cancel ends it. Without a window manager, where Qt places the dialog alone, and under openbox;
    // each in a copy of this program on an X server of its own.
    void qtDialogStaysOnTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<bool>("centred");
        QTest::newRow("in the middle")
            << QSize(1600, 1200) << QPoint(380, 120) << QSize(720, 980) << false << true;
        QTest::newRow("at the left edge")
            << QSize(1600, 1200) << QPoint(0, 100) << QSize(380, 700) << false << false;
        QTest::newRow("at the bottom right")
            << QSize(1600, 1200) << QPoint(1300, 600) << QSize(300, 600) << false << false;
        QTest::newRow("a screen smaller than the dialog")
            << QSize(760, 360) << QPoint(0, 0) << QSize(300, 340) << false << false;
        QTest::newRow("at the left edge, openbox")
            << QSize(1600, 1200) << QPoint(0, 100) << QSize(380, 700) << true << false;
    }
    void qtDialogStaysOnTheScreen() {
        QFETCH(QSize, screen);
        if (!qEnvironmentVariableIsSet("PELWICK_TEST_PLACEMENT")) {
            QFETCH(bool, windowManager);
            QProcessEnvironment env;
            env.insert("PELWICK_TEST_PLACEMENT", "1");
            env.insert("QT_QPA_PLATFORMTHEME", "");
            runOnOwnDisplay(QStringLiteral("qtDialogStaysOnTheScreen"),
                            QString::fromUtf8(QTest::currentDataTag()), env, windowManager, screen);
            return;
        }
        QFETCH(QPoint, origin);
        QFETCH(QSize, size);
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        const auto disconnect = qScopeGuard([x] { xcb_disconnect(x); });
        QVERIFY(!xcb_connection_has_error(x));
        QVERIFY(hasFakeInput(x));
        Program program;
        QVERIFY(program.open(origin, size));
        QVERIFY(QTest::qWaitForWindowExposed(program.top()));
        std::optional<MethodReply> reply;
        program.messenger().invoke(channels::kFileSelector, {"openFile", kImages},
                                   [&](MethodReply r) { reply = r; });
        QTRY_VERIFY(reply || fileDialogWindow());
        QVERIFY2(!reply, qPrintable(reply ? reply->errorCode + ": " + reply->errorMessage : QString()));
        QQuickWindow* window = fileDialogWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject* popup = popupOf(window);
        QVERIFY(popup);
        QTRY_COMPARE(popup->property("opacity").toReal(), 1.0);
        const QRect onScreen(QPoint(0, 0), screen);
        const xcb_window_t shown = xcb_window_t(window->winId());
        // Under a window manager, once it has framed and placed the dialog.
        QTRY_VERIFY2(
            onScreen.contains(screenRect(x, shown)),
            qPrintable(QStringLiteral("the dialog's frame at (%1, %2) %3 x %4 on a screen of %5 x %6")
                           .arg(screenRect(x, shown).x())
                           .arg(screenRect(x, shown).y())
                           .arg(screenRect(x, shown).width())
                           .arg(screenRect(x, shown).height())
                           .arg(screen.width())
                           .arg(screen.height())));
        QFETCH(bool, centred);
        if (centred)
            QVERIFY((window->geometry().center() - program.top()->geometry().center()).manhattanLength() <=
                    2);
        QQuickItem* cancel = buttonOf(window->contentItem(), "text", kCancel);
        QVERIFY(cancel);
        const QPoint at = window->mapToGlobal(cancel->mapToScene(cancel->boundingRect().center()).toPoint());
        QVERIFY2(onScreen.contains(at), "Cancel lies off the screen");
        fakeClick(x, at.x(), at.y());
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->kind, MethodReply::Kind::SUCCESS);
        QCOMPARE(reply->value, QVariant());
    }

    // Without a module Qt's dialog needs (Qt.labs.folderlistmodel, a package of its own), every choice
    // answers "NO_DIALOG" naming it, and no window opens: Qt 6.4 would end the process opening its dialog.
    // Runs in a copy of this program whose qt.conf names a QML folder that holds every module of Qt's but
    // that one.
    void missingModuleAnswersNoDialog() {
        if (!qEnvironmentVariableIsSet("PELWICK_TEST_WITHOUT_FOLDER_MODEL")) {
            QTemporaryDir dir;
            const QString qml = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
            QVERIFY(QDir(dir.path()).mkpath("qml/Qt/labs") && QDir(dir.path()).mkpath("bin"));
            for (const QString& sub : {QString(), QStringLiteral("/Qt"), QStringLiteral("/Qt/labs")})
                for (const QFileInfo& entry :
                     QDir(qml + sub).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                    const QString link = dir.path() + "/qml" + sub + "/" + entry.fileName();
                    if (!QFileInfo::exists(link) && entry.fileName() != QLatin1String("folderlistmodel"))
                        QVERIFY(QFile::link(entry.filePath(), link));
                }
            const QString program =
                dir.filePath("bin/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
            QFile conf(dir.filePath("bin/qt.conf"));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write(QStringLiteral("[Paths]\nPrefix=%1\nPlugins=%2\nQmlImports=%3\nTranslations=%4\n")
                           .arg(QLibraryInfo::path(QLibraryInfo::PrefixPath),
                                QLibraryInfo::path(QLibraryInfo::PluginsPath), dir.filePath("qml"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                           .toUtf8());
            conf.close();
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PELWICK_TEST_WITHOUT_FOLDER_MODEL", "1");
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(program, {QStringLiteral("missingModuleAnswersNoDialog")});
            QVERIFY(child.waitForFinished(scaledMs(60'000)));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
            QVERIFY2(output.contains("PASS   : TestFileDialog::missingModuleAnswersNoDialog"),
                     output.constData());
            return;
        }
        QVERIFY(!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::QmlImportsPath) +
                                   "/Qt/labs/folderlistmodel"));
        TaskRunner runner;
        Messenger messenger(runner);
        PluginRegistrar registrar(messenger, QStringLiteral("FileSelectorPlugin"));
        FileSelectorPluginRegisterWithRegistrar(&registrar);
        for (int call = 0; call < 2; ++call) {
            std::optional<MethodReply> reply;
            messenger.invoke(channels::kFileSelector, {"openFile", kImages},
                             [&](MethodReply r) { reply = r; });
            QTRY_VERIFY(reply.has_value());
            QCOMPARE(reply->kind, MethodReply::Kind::ERROR);
            QCOMPARE(reply->errorCode, QStringLiteral("NO_DIALOG"));
            QVERIFY2(reply->errorMessage.contains("Qt.labs.folderlistmodel"),
                     qPrintable(reply->errorMessage));
            QVERIFY(!fileDialogWindow());
        }
    }
};

QTEST_MAIN(TestFileDialog)
#include "tst_file_dialog.moc"
