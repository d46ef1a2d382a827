// The file-selection service behind the channel "pelwick/file_selector". Its one method, "openFile", takes
// {"acceptedTypeGroups": [{"label", "extensions"}], "multiple": false} and answers with the chosen file's
// path, or null when the choice was cancelled.
//
// Headless runs and tests name the answer in the environment (see README.md): PELWICK_FILE_SELECTOR_RESULT
// set to a path makes every "openFile" answer that path without a dialog; set to the empty text, every choice
// is cancelled. Otherwise a file dialog opens with the groups as its name filters ("Images (*.jpg *.png
// ...)").
#include "pelwick_plugins/plugins.h"

#include <QByteArray>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include "pelwick/channels.h"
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

// Answers one call when its dialog ends.
class DialogReply : public QObject {
    Q_OBJECT
public:
    explicit DialogReply(pelwick::MethodResponder responder, QObject* parent)
        : QObject(parent), _responder(std::move(responder)) {}
    ~DialogReply() override {
        if (!_responder.answered()) _responder.success(QVariant());
    }
public slots:
    void done(const QString& url) {
        if (_responder.answered()) return;
        const QUrl chosen(url);
        _responder.success(chosen.isLocalFile() ? QVariant(chosen.toLocalFile()) : QVariant());
        if (parent()) parent()->deleteLater();
    }

private:
    pelwick::MethodResponder _responder;
};

// The plug-in on one messenger, which it goes with. The dialogs' QML engine is made with the first dialog and
// goes with the plug-in; the dialogs still open go first, each answering its call as a cancelled choice.
class FileSelector : public QObject {
    Q_OBJECT
public:
    explicit FileSelector(pelwick::Messenger& messenger) : QObject(&messenger), _messenger(messenger) {
        setObjectName(QString::fromLatin1(kPluginName));
    }
    ~FileSelector() override {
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
            _component->setData(
                "import QtQuick\nimport QtQuick.Dialogs\n"
                "FileDialog { signal done(string url); fileMode: FileDialog.OpenFile;"
                " onAccepted: done(selectedFile.toString()); onRejected: done(\"\") }\n",
                QUrl(QStringLiteral("memory:/FileSelector.qml")));
        }
        QObject* dialog = _component->create();
        if (!dialog) {
            responder.error(QStringLiteral("NO_DIALOG"), _component->errorString());
            return;
        }
        dialog->setParent(this);
        dialog->setProperty("nameFilters", filters);
        auto* reply = new DialogReply(std::move(responder), dialog);
        QObject::connect(dialog, SIGNAL(done(QString)), reply, SLOT(done(QString)));
        QMetaObject::invokeMethod(dialog, "open");
    }

private:
    pelwick::Messenger& _messenger;
    QQmlEngine* _engine = nullptr;  // a child of this, made with the first dialog
    QQmlComponent* _component = nullptr;
};

}  // namespace

void FileSelectorPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar) {
    pelwick::Messenger& messenger = registrar->messenger();
    // A second registration on the same messenger (tests) replaces the first.
    delete messenger.findChild<FileSelector*>(QString::fromLatin1(kPluginName), Qt::FindDirectChildrenOnly);
    QPointer<FileSelector> plugin = new FileSelector(messenger);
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
