// The file dialog behind "pelwick/file_selector" as the program shows it: Qt Quick's own dialog in a window
// of its own over the program's window, opened by the first choice of a run, ended by the user's clicks and
// keys, and gone with the plug-in.
#include "engine_host_window.h"
#include "event_loop.h"

#include "pelwick/channels.h"
#include "pelwick/engine.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"
#include "pelwick/task_runner.h"
#include "pelwick_plugins/plugins.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace pelwick;
using darnovi::test::scaledMs;

namespace {
const QVariantMap kImages{
    {"acceptedTypeGroups",
     QVariantList{QVariantMap{{"label", "Images"}, {"extensions", QStringList{"png", "jpg"}}}}},
    {"multiple", false}};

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
    bool open() { return host.OpenWindow(QStringLiteral("darnovi"), {380, 120}, {720, 980}); }
    QWindow* top() const { return host.GetHandle(); }
    Engine& engine() const { return *host.viewController()->engine(); }
    Messenger& messenger() const { return engine().messenger(); }
    // A second registration of the file selector, which replaces the first.
    void registerSelectorAgain() {
        FileSelectorPluginRegisterWithRegistrar(
            engine().registrarForPlugin(QStringLiteral("FileSelectorPlugin")));
    }
};

// The window a file dialog shows in (one of its own), and the dialog's popup in it.
QQuickWindow* dialogWindow() {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(w);
            quick && quick->isVisible() && quick->type() == Qt::Dialog)
            return quick;
    return nullptr;
}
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
}  // namespace

class TestFileDialog : public QObject {
    Q_OBJECT
private slots:
    void init() { qunsetenv("PELWICK_FILE_SELECTOR_RESULT"); }

    // The first choice of a run opens the dialog over the program's window (modal to it), in the pictures
    // folder, with the groups as its filters; it answers only when the user ends it, and its window goes
    // then.
    void firstChoiceOpensTheDialog_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("Open clicked") << "Open" << true;
        QTest::newRow("Cancel clicked") << "Cancel" << false;
        QTest::newRow("Escape pressed") << "Escape" << false;
    }
    void firstChoiceOpensTheDialog() {
        QFETCH(QString, ending);
        QFETCH(bool, chosen);
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath("Pictures"));
        const QString picture = home.filePath("Pictures/passport.png");
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(picture));
        QFile notes(home.filePath("Pictures/notes.txt"));  // first by name, but no image
        QVERIFY(notes.open(QIODevice::WriteOnly));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });

        Program program;
        QVERIFY(program.open());
        QVERIFY(QTest::qWaitForWindowExposed(program.top()));
        std::optional<MethodReply> reply;
        program.messenger().invoke(channels::kFileSelector, {"openFile", kImages},
                                   [&](MethodReply r) { reply = r; });
        QTRY_VERIFY(reply || dialogWindow());
        QVERIFY2(!reply, qPrintable(reply ? reply->errorCode + ": " + reply->errorMessage : QString()));
        QPointer<QQuickWindow> window = dialogWindow();
        QCOMPARE(window->transientParent(), program.top());
        QCOMPARE(window->modality(), Qt::WindowModal);
        QVERIFY((window->geometry().center() - program.top()->geometry().center()).manhattanLength() <= 2);
        QPointer<QObject> popup = popupOf(window);
        QVERIFY(popup);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(popup->property("opacity").toReal(), 1.0);
        // The picture is listed (the text file is not: the filter holds), and the user picks it.
        QTRY_VERIFY(buttonOf(window->contentItem(), "fileName", "passport.png") &&
                    !buttonOf(window->contentItem(), "fileName", "notes.txt"));
        click(*window, buttonOf(window->contentItem(), "fileName", "passport.png"));
        QTRY_COMPARE(popup->property("selectedFile").toUrl(), QUrl::fromLocalFile(picture));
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
        QCOMPARE(reply->value, chosen ? QVariant(picture) : QVariant());
        QTRY_VERIFY(window.isNull());
        QVERIFY(popup.isNull());
    }

    // The dialogs' QML engine is made with the first dialog and goes with the plug-in: when a second
    // registration replaces it, and when the user closes the program's window. A call still waiting for the
    // dialog and a dialog still open are answered as cancelled choices, and the open dialog's window goes.
    void dialogsGoWithThePlugin() {
        Program program;
        QVERIFY(program.open());
        Messenger& m = program.messenger();
        const auto dialogEngine = [&] { return m.findChild<QQmlEngine*>(); };
        QVERIFY(!dialogEngine());

        // A call the plug-in takes just before it goes (its dialog's component is still loading then, as a
        // rule).
        std::optional<MethodReply> waiting;
        m.invoke(channels::kFileSelector, {"openFile", kImages}, [&](MethodReply r) { waiting = r; });
        m.runner().post([&] { program.registerSelectorAgain(); });
        QTRY_VERIFY(waiting.has_value());
        QCOMPARE(waiting->kind, MethodReply::Kind::SUCCESS);
        QCOMPARE(waiting->value, QVariant());
        QVERIFY(!dialogEngine());
        QVERIFY(!dialogWindow());

        for (const bool programCloses : {false, true}) {
            std::optional<MethodReply> open;
            m.invoke(channels::kFileSelector, {"openFile", kImages}, [&](MethodReply r) { open = r; });
            QTRY_VERIFY(dialogWindow());
            QPointer<QQuickWindow> window = dialogWindow();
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
            conf.write(QStringLiteral("[Paths]\nPrefix=%1\nPlugins=%2\nQmlImports=%3\n")
                           .arg(QLibraryInfo::path(QLibraryInfo::PrefixPath),
                                QLibraryInfo::path(QLibraryInfo::PluginsPath), dir.filePath("qml"))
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
            QVERIFY(!dialogWindow());
        }
    }
};

QTEST_MAIN(TestFileDialog)
#include "tst_file_dialog.moc"
