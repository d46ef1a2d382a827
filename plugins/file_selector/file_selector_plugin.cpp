// The file-selection service behind the channel "pelwick/file_selector". Its one method, "openFile", takes
// {"acceptedTypeGroups": [{"label", "extensions"}], "multiple": false, "title": "..."} ("title", the dialog's
// title, may be left out) and answers with the chosen file's path, or null when the choice was cancelled.
//
// Headless runs and tests name the answer in the environment (see README.md): PELWICK_FILE_SELECTOR_RESULT
// set to a path makes every "openFile" answer that path without a dialog; set to the empty text, every choice
// is cancelled. Otherwise a file dialog opens over the program's window with the groups as its name filters,
// which match the extensions whatever their case (a camera names its photos IMG_0001.JPG); a dialog that
// cannot open answers the error "NO_DIALOG" with the reason.
#include "pelwick_plugins/plugins.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "pelwick/channels.h"
#include "pelwick/engine.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"

namespace {

constexpr const char* kResultVariable = "PELWICK_FILE_SELECTOR_RESULT";
constexpr const char* kPluginName = "pelwick_file_selector";

// A pattern that matches `extension` in any case: "jpg" gives "*.[jJ][pP][gG]". A native dialog (GTK's)
// takes the brackets, while a plain "*.jpg" misses IMG_0001.JPG there; Qt's own dialog would show them as
// they are, so it gets the plain patterns and is told to match them in any case.
QString anyCasePattern(const QString& extension) {
    QString pattern = QStringLiteral("*.");
    for (const QChar c : extension) {
        const QChar lower = c.toLower(), upper = c.toUpper();
        if (lower == upper)
            pattern += c;
        else
            pattern += QLatin1Char('[') + lower + upper + QLatin1Char(']');
    }
    return pattern;
}

// The groups as a dialog's name filters: `matching` holds the patterns of anyCasePattern, for a native
// dialog, which matches them as they are; `shown` the extensions as the call names them ("Images (*.jpg
// *.jpeg ...)"), for Qt's own dialog, which shows its filters as they are and is told to match them whatever
// the case.
struct NameFilters {
    QStringList matching;
    QStringList shown;
};

NameFilters nameFilters(const QVariant& arguments) {
    NameFilters filters;
    for (const QVariant& g : arguments.toMap().value(QStringLiteral("acceptedTypeGroups")).toList()) {
        const QVariantMap group = g.toMap();
        const QString label = group.value(QStringLiteral("label")).toString();
        QStringList matching, shown;
        for (const QString& ext : group.value(QStringLiteral("extensions")).toStringList()) {
            matching << anyCasePattern(ext);
            shown << QStringLiteral("*.") + ext;
        }
        filters.matching << QStringLiteral("%1 (%2)").arg(label, matching.join(' '));
        filters.shown << QStringLiteral("%1 (%2)").arg(label, shown.join(' '));
    }
    return filters;
}

// Where a dialog starts: the user's pictures folder, or the home folder where there is none.
QString startFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// Where Qt's dialog window of `size` goes over the program's window `over`: centred on it, and moved into the
// available area of the screen that holds `over` (cut to that area where it is larger), so that no part of it
// lies off the screen. Without a window manager Qt centres a window as it is asked, also where that puts half
// of it off the screen (a dialog wider than the program's window, which stands at the screen's edge); under
// one, the dialog's frame is taken to be as wide as the program's.
QRect placeOver(const QWindow& over, QSize size) {
    QScreen* screen = QGuiApplication::screenAt(over.geometry().center());
    if (!screen) screen = over.screen();
    QRect placed(over.geometry().center() - QPoint(size.width() / 2, size.height() / 2), size);
    if (!screen) return placed;
    const QRect area = screen->availableGeometry() - over.frameMargins();
    if (area.isEmpty()) return placed;
    placed.setSize(size.boundedTo(area.size()));
    placed.moveLeft(qBound(area.left(), placed.left(), area.right() - placed.width() + 1));
    placed.moveTop(qBound(area.top(), placed.top(), area.bottom() - placed.height() + 1));
    return placed;
}

// The X server's side of a native dialog, which Qt holds no window of: the program's connection to the X
// server, where the program shows there (none on another platform).
xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t xAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The mapped window inside `under` (at most `depth` levels down) that is placed over `parent`
// (WM_TRANSIENT_FOR): a dialog over the program's window, among the root window's children or inside the
// frame a window manager put around it. 0 when there is none.
xcb_window_t transientFor(xcb_connection_t* c, xcb_window_t parent, xcb_window_t under, int depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, under), nullptr);
    if (!tree) return 0;
    xcb_window_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !found; --i) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!mapped) continue;
        if (xcb_get_property_reply_t* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
                nullptr)) {
            if (xcb_get_property_value_length(p) >= 4 &&
                *static_cast<const xcb_window_t*>(xcb_get_property_value(p)) == parent)
                found = children[i];
            std::free(p);
        }
        if (!found && depth > 0) found = transientFor(c, parent, children[i], depth - 1);
    }
    std::free(tree);
    return found;
}

// Hands the keyboard to the top-level X window `window` and raises it: the window manager is asked as a task
// bar asks it for a window the user picked (_NET_ACTIVE_WINDOW), and the X server directly, which is all
// there is without a window manager. Stamped with the X server's own time, not that of the last event the
// program took: the keys typed into a native dialog went to the dialog, and the X server ignores a change of
// the keyboard's window stamped earlier than the last one.
void activate(xcb_connection_t* c, xcb_window_t window) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = xAtom(c, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // from the user's own choice, which the window manager does not second-guess
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(c);
}

// Hands the keyboard to the native dialog over the program's window `parent`, where one shows.
void activateDialogOver(xcb_window_t parent) {
    xcb_connection_t* c = xConnection();
    if (!c || !parent) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (const xcb_window_t dialog = transientFor(c, parent, root, 1)) activate(c, dialog);
}

// Hands the keyboard back to the program's window `window` once a native dialog over it has ended.
void activateProgram(xcb_window_t window) {
    if (xcb_connection_t* c = xConnection(); c && window) activate(c, window);
}

// One open dialog and the call it answers. A native dialog (where the desktop offers one, e.g. GTK's) has
// the program's top-level window as its parent: the desktop places it over that window and keeps it modal to
// it. Qt does not know that dialog's window, so the dialog itself keeps the user's input from the program's
// windows while it is open (a second tap on the photo tile opens no second dialog). Qt's own file dialog is a
// popup inside a Qt Quick window: it gets a window of its own, over the program's window and modal to it, so
// that nothing of it lives among the engine's items, also where the engine's window stands alone (no host
// window around it) and would take the popup. Closing that window cancels the choice. The dialog answers its
// call when it ends, as a cancelled choice at the latest when it goes; its popup and window go with it.
class OpenDialog : public QObject {
    Q_OBJECT
public:
    OpenDialog(pelwick::MethodResponder responder, QObject* parent)
        : QObject(parent), _responder(std::move(responder)) {}
    ~OpenDialog() override {
        if (!_responder.answered()) _responder.success(QVariant());
        unblockInput();
        disconnect(qGuiApp, nullptr, this, nullptr);
        if (_window) _window->disconnect(this);
        // The keyboard goes back to the program's window with the dialog's, which the X server would leave
        // with no window where no window manager hands it on.
        const bool hadKeyboard = _window && QGuiApplication::focusWindow() == _window.get();
        delete _dialog;
        delete _popup;  // Qt moved it into the window when it opened, and does not take it out again
        _window.reset();
        if (hadKeyboard && _over && _over->isVisible()) _over->requestActivate();
    }

    // Opens `dialog` (made by the plug-in's component) over `over` when there is such a window, with the
    // name filters of `filters`. A dialog that does not open answers "NO_DIALOG" at once, and false.
    bool open(QObject* dialog, QWindow* over, const NameFilters& filters, const QString& title) {
        _dialog = dialog;
        dialog->setParent(this);
        // The engine's window is a child of the program's top-level window once the host has attached it.
        while (over && over->parent()) over = over->parent();
        _over = over;
        dialog->setProperty("title", title);
        dialog->setProperty("nameFilters", filters.matching);
        if (over && openNative(over)) return true;

        dialog->setProperty("nameFilters", filters.shown);
        _window = std::make_unique<QQuickWindow>();
        _window->setFlag(Qt::Dialog);
        _window->setTitle(title);
        dialog->setProperty("parentWindow", QVariant::fromValue<QWindow*>(_window.get()));
        QMetaObject::invokeMethod(dialog, "open");
        if (!dialog->property("visible").toBool()) {
            _responder.error(QStringLiteral("NO_DIALOG"), QStringLiteral("the file dialog did not open"));
            return false;
        }
        QObject::connect(dialog, SIGNAL(done(QString)), this, SLOT(done(QString)));
        const QList<QObject*> popups = popupsOf(_window.get());
        if (popups.isEmpty()) return true;  // a native dialog, without a program's window to be over
        _popup = popups.last();
        adjustPopup();
        const QSize size(qMax(1, _popup->property("implicitWidth").toInt()),
                         qMax(1, _popup->property("implicitHeight").toInt()));
        const QRect placed = over ? placeOver(*over, size) : QRect(QPoint(), size);
        _window->setMinimumSize(placed.size());
        _window->resize(placed.size());
        connect(_window.get(), &QWindow::widthChanged, _popup,
                [this](int w) { _popup->setProperty("width", w); });
        connect(_window.get(), &QWindow::heightChanged, _popup,
                [this](int h) { _popup->setProperty("height", h); });
        _popup->setProperty("width", placed.width());
        _popup->setProperty("height", placed.height());
        if (over) {
            _window->setTransientParent(over);
            _window->setModality(Qt::WindowModal);
            _window->setPosition(placed.topLeft());
        }
        connect(_window.get(), &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible && _dialog) QMetaObject::invokeMethod(_dialog, "reject");
        });
        keepKeyboard();
        _window->show();
        _window->requestActivate();
        return true;
    }

public slots:
    void done(const QString& url) {
        // A native dialog that the user ended hands the keyboard, which was with it, back to the program's
        // window: where there is no window manager to hand it on, the X server would leave it with no window.
        if (_blocking && _over && _over->isVisible()) activateProgram(xcb_window_t(_over->winId()));
        unblockInput();
        if (_responder.answered()) return;
        const QUrl chosen(url);
        _responder.success(chosen.isLocalFile() ? QVariant(chosen.toLocalFile()) : QVariant());
        deleteLater();
    }

protected:
    // While a native dialog is open: the user's input to the program's windows goes nowhere.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TouchCancel:
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease:
            case QEvent::ContextMenu:
                break;
            default:
                return false;
        }
        auto* window = qobject_cast<QWindow*>(watched);
        while (window && window->parent()) window = window->parent();
        return window && window == _blocked.data();
    }

private:
    // A click on the program's window, which stays blocked while a dialog is open, still hands it the
    // keyboard: Qt activates the window clicked, and the engine's window inside the program's is a child
    // window, which the window manager cannot hand on to the dialog. The dialog, Qt's own or the desktop's,
    // takes the keyboard back, as the desktop's modal dialogs do, so that its keys (Escape) go on working.
    void keepKeyboard() {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
            if (!focused || !_over || focused == _window.get()) return;
            while (focused->parent()) focused = focused->parent();
            if (focused != _over) return;
            if (_window && _window->isVisible()) {
                _window->raise();
                _window->requestActivate();
            } else if (_blocking) {
                activateDialogOver(xcb_window_t(_over->winId()));
            }
        });
    }

    // Opens the dialog as a native one over the program's top-level window `over`. Qt's own dialog shows
    // only in a Qt Quick window and refuses the program's, which tells that the desktop offers no native
    // dialog (its warning about that is kept off the console). Where `over` is the engine's own Qt Quick
    // window, Qt's own dialog opens as a popup inside it: that is no native dialog either, and it is closed
    // again. False when no native dialog opened.
    bool openNative(QWindow* over) {
        const QList<QObject*> popupsBefore = popupsOf(over);
        QQmlEngine* engine = qmlEngine(_dialog);
        const bool warned = engine && engine->outputWarningsToStandardError();
        if (engine) engine->setOutputWarningsToStandardError(false);
        _dialog->setProperty("parentWindow", QVariant::fromValue<QWindow*>(over));
        QMetaObject::invokeMethod(_dialog, "open");
        if (engine) engine->setOutputWarningsToStandardError(warned);
        if (!_dialog->property("visible").toBool()) return false;
        for (QObject* popup : popupsOf(over))
            if (!popupsBefore.contains(popup)) {
                _popup = popup;
                QMetaObject::invokeMethod(_dialog, "close");
                return false;
            }
        QObject::connect(_dialog, SIGNAL(done(QString)), this, SLOT(done(QString)));
        _blocked = over;
        _blocking = true;
        qApp->installEventFilter(this);
        keepKeyboard();
        return true;
    }

    // The popups of Qt Quick that live in `window`.
    static QList<QObject*> popupsOf(QWindow* window) {
        QList<QObject*> popups;
        if (qobject_cast<QQuickWindow*>(window))
            for (QObject* child : window->children())
                if (child->inherits("QQuickPopup")) popups << child;
        return popups;
    }

    void unblockInput() {
        if (!std::exchange(_blocking, false)) return;
        _blocked = nullptr;
        qApp->removeEventFilter(this);
    }

    // Qt's own dialog draws its first row as chosen while Open waits for a tap on a row, and a chosen row's
    // name white on light blue: here no row is chosen until the user taps one, and a chosen row's name has
    // the dialog's text colour. Its list matches the filters' extensions whatever their case, and its filter
    // box is as wide as its longest filter, so that the dialog's window shows each in full.
    void adjustPopup() {
        if (QObject* rows = _popup->findChild<QObject*>(QStringLiteral("fileDialogListView"))) {
            rows->setProperty("currentIndex", -1);
            if (auto* folder = rows->property("model").value<QObject*>()) {
                folder->setProperty("caseSensitive", false);
                // Qt 6.4's folder model loses that change when its scan of the folder is under way; a change
                // of showHidden (there and back here) has it scan again in any case, with the settings as
                // they are by then.
                const bool hidden = folder->property("showHidden").toBool();
                folder->setProperty("showHidden", !hidden);
                folder->setProperty("showHidden", hidden);
            }
        }
        if (auto* palette = _popup->property("palette").value<QObject*>())
            palette->setProperty("highlightedText", palette->property("text"));
        const QList<QQuickItem*> items = _popup->findChildren<QQuickItem*>();
        for (QQuickItem* item : items)
            if (item->inherits("QQuickComboBox")) {
                QQmlProperty(item, QStringLiteral("implicitContentWidthPolicy"))
                    .write(QStringLiteral("WidestText"));
                // Its layout takes the new width when it is next polished: now, before the window is sized.
                if (QQuickItem* layout = item->parentItem()) layout->ensurePolished();
                break;
            }
    }

private:
    pelwick::MethodResponder _responder;
    QPointer<QObject> _dialog;
    QPointer<QObject> _popup;
    QPointer<QWindow> _over;     // the program's top-level window, which the dialog opened over
    QPointer<QWindow> _blocked;  // the program's window, while a native dialog is open over it
    bool _blocking = false;      // whether this filters the application's events
    std::unique_ptr<QQuickWindow> _window;
};

// The dialog. Qt Quick's own file dialog (the one QtQuick.Dialogs shows where the desktop offers no native
// dialog) loads the modules imported below besides QtQuick.Dialogs when it opens, and Qt 6.4 crashes there
// when one of them is missing; importing them here turns a missing one into this component's error.
constexpr const char* kDialogQml =
    "import QtQuick\n"
    "import QtQuick.Dialogs\n"
    "import Qt.labs.folderlistmodel as FolderListModels\n"
    "import QtQuick.Controls as Controls\n"
    "import QtQuick.Layouts as Layouts\n"
    "import QtQuick.Templates as Templates\n"
    "FileDialog { signal done(string url); fileMode: FileDialog.OpenFile;"
    " onAccepted: done(selectedFile.toString()); onRejected: done(\"\") }\n";

// The plug-in on one messenger, which it goes with. Its dialogs open over the engine's window when it has
// one. The dialogs' QML engine is made with the first dialog and goes with the plug-in; the dialogs still
// open go first, each answering its call as a cancelled choice.
class FileSelector : public QObject {
    Q_OBJECT
public:
    FileSelector(pelwick::Messenger& messenger, QWindow* window)
        : QObject(&messenger), _messenger(messenger), _window(window) {
        setObjectName(QString::fromLatin1(kPluginName));
    }
    ~FileSelector() override {
        const QObjectList owned = children();
        for (QObject* child : owned)
            if (child != _engine) delete child;
        delete _engine;
        _messenger.setMethodHandler(QString::fromLatin1(pelwick::channels::kFileSelector), {});
    }

    void openWithDialog(const NameFilters& filters, const QString& title,
                        pelwick::MethodResponder responder) {
        if (!_engine) {
            _engine = new QQmlEngine(this);
            _component = new QQmlComponent(_engine, _engine);
            // A resource address: the engine looks for the component's folder in the program's resources,
            // where nothing can be planted, and never through a network reply (an address of another scheme
            // loads in the background, and Qt keeps a block of each such failed lookup until exit). The
            // component is ready, or has failed, when setData returns.
            _component->setData(kDialogQml,
                                QUrl(QStringLiteral("qrc:/pelwick/file_selector/FileSelector.qml")));
        }
        QObject* dialog = _component->isReady() ? _component->create() : nullptr;
        if (!dialog) {
            const QString reason = _component->errorString().trimmed();
            responder.error(QStringLiteral("NO_DIALOG"),
                            reason.isEmpty() ? QStringLiteral("the file dialog did not load") : reason);
            return;
        }
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(startFolder()));
        auto* opened = new OpenDialog(std::move(responder), this);
        if (!opened->open(dialog, _window, filters, title)) delete opened;
    }

private:
    pelwick::Messenger& _messenger;
    QPointer<QWindow> _window;      // the engine's, which outlives the messenger and this
    QQmlEngine* _engine = nullptr;  // a child of this, made with the first dialog
    QQmlComponent* _component = nullptr;
};

}  // namespace

void FileSelectorPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar) {
    pelwick::Messenger& messenger = registrar->messenger();
    // A second registration on the same messenger (tests) replaces the first.
    delete messenger.findChild<FileSelector*>(QString::fromLatin1(kPluginName), Qt::FindDirectChildrenOnly);
    pelwick::Engine* engine = registrar->engine();
    QPointer<FileSelector> plugin = new FileSelector(messenger, engine ? &engine->window() : nullptr);
    pelwick::MethodChannel channel(messenger, QString::fromLatin1(pelwick::channels::kFileSelector));
    channel.setMethodCallHandler(
        [plugin](const pelwick::MethodCall& call, pelwick::MethodResponder responder) {
            if (call.method != QLatin1String("openFile") || !plugin) {
                responder.notImplemented();
                return;
            }
            if (qEnvironmentVariableIsSet(kResultVariable)) {
                const QString path = qEnvironmentVariable(kResultVariable);
                responder.success(path.isEmpty() ? QVariant() : QVariant(path));
                return;
            }
            plugin->openWithDialog(nameFilters(call.arguments),
                                   call.arguments.toMap().value(QStringLiteral("title")).toString(),
                                   std::move(responder));
        });
}

#include "file_selector_plugin.moc"
