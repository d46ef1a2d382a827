// The file-selection service behind the channel "pelwick/file_selector". Its one method, "openFile", takes
// {"acceptedTypeGroups": [{"label", "extensions"}], "multiple": false} and answers with the chosen file's
// path, or null when the choice was cancelled.
//
// Headless runs and tests name the answer in the environment (see README.md): PELWICK_FILE_SELECTOR_RESULT
// set to a path makes every "openFile" answer that path without a dialog; set to the empty text, every choice
// is cancelled. Otherwise a file dialog opens over the program's window with the groups as its name filters
// ("Images (*.jpg *.png ...)"); a dialog that cannot open answers the error "NO_DIALOG" with the reason.
#include "pelwick_plugins/plugins.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <utility>
#include <vector>

#include "pelwick/channels.h"
#include "pelwick/engine.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"

namespace {

constexpr const char* kResultVariable = "PELWICK_FILE_SELECTOR_RESULT";
constexpr const char* kPluginName = "pelwick_file_selector";

QStringList nameFilters(const QVariant& arguments) {
    QStringList filters;
    for (const QVariant& g : arguments.toMap().value(QStringLiteral("acceptedTypeGroups")).toList()) {
        const QVariantMap group = g.toMap();
        QStringList patterns;
        for (const QString& ext : group.value(QStringLiteral("extensions")).toStringList())
            patterns << QStringLiteral("*.") + ext;
        filters << QStringLiteral("%1 (%2)").arg(group.value(QStringLiteral("label")).toString(),
                                                 patterns.join(' '));
    }
    return filters;
}

// Where a dialog starts: the user's pictures folder, or the home folder where there is none.
QString startFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// One open dialog and the call it answers. Qt's own file dialog is a popup inside a Qt Quick window: each
// dialog gets a window of its own, over the program's window and modal to it, so that nothing of it lives
// among the engine's items. Closing that window cancels the choice. The dialog answers its call when it ends,
// as a cancelled choice at the latest when it goes; its popup and window go with it.
class OpenDialog : public QObject {
    Q_OBJECT
public:
    OpenDialog(pelwick::MethodResponder responder, QObject* parent)
        : QObject(parent), _responder(std::move(responder)) {}
    ~OpenDialog() override {
        if (!_responder.answered()) _responder.success(QVariant());
        if (_window) _window->disconnect(this);
        delete _dialog;
        delete _popup;  // Qt moved it into the window when it opened, and does not take it out again
        _window.reset();
    }

    // Opens `dialog` (made by the plug-in's component) in a window of its own, over `over` when there is
    // one. A dialog that does not open answers "NO_DIALOG" at once, and false.
    bool open(QObject* dialog, QWindow* over) {
        _dialog = dialog;
        dialog->setParent(this);
        _window = std::make_unique<QQuickWindow>();
        _window->setFlag(Qt::Dialog);
        dialog->setProperty("parentWindow", QVariant::fromValue<QWindow*>(_window.get()));
        QMetaObject::invokeMethod(dialog, "open");
        if (!dialog->property("visible").toBool()) {
            _responder.error(QStringLiteral("NO_DIALOG"), QStringLiteral("the file dialog did not open"));
            return false;
        }
        QObject::connect(dialog, SIGNAL(done(QString)), this, SLOT(done(QString)));
        // A native dialog (where the desktop has one) shows by itself; Qt's own shows as a popup in the
        // window.
        const QObjectList owned = _window->children();
        for (QObject* child : owned)
            if (child->inherits("QQuickPopup")) _popup = child;
        if (!_popup) return true;
        const QSize size(qMax(1, _popup->property("implicitWidth").toInt()),
                         qMax(1, _popup->property("implicitHeight").toInt()));
        _window->setMinimumSize(size);
        _window->resize(size);
        connect(_window.get(), &QWindow::widthChanged, _popup,
                [this](int w) { _popup->setProperty("width", w); });
        connect(_window.get(), &QWindow::heightChanged, _popup,
                [this](int h) { _popup->setProperty("height", h); });
        _popup->setProperty("width", size.width());
        _popup->setProperty("height", size.height());
        // The engine's window is a child of the program's top-level window once the host has attached it.
        while (over && over->parent()) over = over->parent();
        if (over) {
            _window->setTransientParent(over);
            _window->setModality(Qt::WindowModal);
            _window->setPosition(over->geometry().center() - QPoint(size.width() / 2, size.height() / 2));
        }
        connect(_window.get(), &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible && _dialog) QMetaObject::invokeMethod(_dialog, "reject");
        });
        _window->show();
        _window->requestActivate();
        return true;
    }

public slots:
    void done(const QString& url) {
        if (_responder.answered()) return;
        const QUrl chosen(url);
        _responder.success(chosen.isLocalFile() ? QVariant(chosen.toLocalFile()) : QVariant());
        deleteLater();
    }

private:
    pelwick::MethodResponder _responder;
    QPointer<QObject> _dialog;
    QPointer<QObject> _popup;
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
// open go first, each answering its call as a cancelled choice, and so do the calls still waiting for the
// dialog's component.
class FileSelector : public QObject {
    Q_OBJECT
public:
    FileSelector(pelwick::Messenger& messenger, QWindow* window)
        : QObject(&messenger), _messenger(messenger), _window(window) {
        setObjectName(QString::fromLatin1(kPluginName));
    }
    ~FileSelector() override {
        for (Waiting& call : std::exchange(_waiting, {})) call.responder.success(QVariant());
        if (_component) _component->disconnect(this);
        const QObjectList owned = children();
        for (QObject* child : owned)
            if (child != _engine) delete child;
        delete _engine;
        _messenger.setMethodHandler(QString::fromLatin1(pelwick::channels::kFileSelector), {});
    }

    void openWithDialog(const QStringList& filters, pelwick::MethodResponder responder) {
        if (!_engine) {
            _engine = new QQmlEngine(this);
            _component = new QQmlComponent(_engine, _engine);
            // A resource address: the engine looks for the component's folder in the program's resources,
            // where nothing can be planted, and never through a network reply (an address of another scheme
            // loads in the background, and Qt keeps a block of each such failed lookup until exit). Should
            // the component still be loading, the calls that come meanwhile wait for it, without blocking the
            // window.
            connect(_component, &QQmlComponent::statusChanged, this, &FileSelector::componentSettled);
            _component->setData(kDialogQml,
                                QUrl(QStringLiteral("qrc:/pelwick/file_selector/FileSelector.qml")));
        }
        if (_component->isLoading()) {
            _waiting.push_back({filters, std::move(responder)});
            return;
        }
        open(filters, std::move(responder));
    }

private:
    struct Waiting {
        QStringList filters;
        pelwick::MethodResponder responder;
    };

    void componentSettled(QQmlComponent::Status status) {
        if (status == QQmlComponent::Loading) return;
        for (Waiting& call : std::exchange(_waiting, {})) open(call.filters, std::move(call.responder));
    }

    void open(const QStringList& filters, pelwick::MethodResponder responder) {
        QObject* dialog = _component->isReady() ? _component->create() : nullptr;
        if (!dialog) {
            responder.error(QStringLiteral("NO_DIALOG"), _component->errorString().trimmed());
            return;
        }
        dialog->setProperty("nameFilters", filters);
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(startFolder()));
        auto* opened = new OpenDialog(std::move(responder), this);
        if (!opened->open(dialog, _window)) delete opened;
    }

    pelwick::Messenger& _messenger;
    QPointer<QWindow> _window;      // the engine's, which outlives the messenger and this
    QQmlEngine* _engine = nullptr;  // a child of this, made with the first dialog
    QQmlComponent* _component = nullptr;
    std::vector<Waiting> _waiting;  // calls that came while the component was loading, oldest first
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
            plugin->openWithDialog(nameFilters(call.arguments), std::move(responder));
        });
}

#include "file_selector_plugin.moc"
