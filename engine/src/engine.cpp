/*
 * Loads the application library and runs its entry against a QML engine inside a window.
 * ViewController makes the window, then an Engine, whose start() fills the state in
 * Engine::Private and passes the engine to the library's entry; from then on the application can
 * reach the window, QML engine, messenger and registrars through the accessors. The messenger and
 * processMessages() share one TaskRunner. A failing step of start() leaves its reason in that
 * state, which ViewController prints and keeps. Teardown goes engine, view, window.
 */
#include "pelwick/engine.h"

#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"
#include "pelwick/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace pelwick {

namespace {
using AppEntry = int (*)(Engine*, int, const char* const*);

// The current directory stands in when Qt gives no application folder.
QString programDir() {
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.isEmpty() ? QDir::currentPath() : dir;
}
}  // namespace

EngineProject EngineProject::fromFolder(const QString& folder) {
    EngineProject p;
    p.assetsPath = folder + "/engine_assets";
    p.icuDataPath = folder + "/icudtl.dat";
    p.aotLibraryPath = folder + "/libapp.so";
    return p;
}

// An absolute path ignores the base, and an empty base means the program's folder: for a program
// in /opt/app, data/libapp.so becomes /opt/app/data/libapp.so.
QString EngineProject::resolve(const QString& relative, const QString& base) {
    if (QFileInfo(relative).isAbsolute()) return relative;
    return QDir(base.isEmpty() ? programDir() : base).filePath(relative);
}

// Declaration order matters, since members are destroyed in reverse: the messenger is built on the
// runner and goes before it, and the registrars, built on the messenger, go before both.
struct Engine::Private {
    TaskRunner runner;
    Messenger messenger{runner};
    std::unique_ptr<QQmlEngine> qml;
    QQuickWindow* window = nullptr;
    // The application library is never unloaded: it has registered QML types and resources for the run. The
    // engine's QLibrary goes with it and leaves the library loaded (QLibrary unloads only when asked to).
    std::unique_ptr<QLibrary> library;
    std::map<QString, std::unique_ptr<PluginRegistrar>> registrars;
    std::vector<std::string> arguments;
    QString assetsDir;
    QObject* hostObject = nullptr;
    QLocale locale;
    QString error;
};

Engine::Engine() : d(std::make_unique<Private>()) {}

Engine::~Engine() {
    if (d->window) {
        // Items made by the application go before the QML engine that made them.
        const auto children = d->window->contentItem()->childItems();
        // The loop walks a list of its own, so items leaving the window as they are deleted do not
        // disturb it.
        for (QQuickItem* item : children) delete item;
    }
    // Left to member order, the QML engine would go after the registrars; the reset ends it while
    // they still exist.
    d->qml.reset();
}

// Stops at the first failing step and answers false with the reason in d->error. The window,
// arguments, host object, locale and assets folder are stored first because the entry may ask the
// engine for them while it runs; the destructor also needs the window to clear items left by an
// entry that failed.
bool Engine::start(const EngineProject& project, QQuickWindow* window) {
    d->window = window;
    d->arguments = project.entrypointArguments;
    d->hostObject = project.hostObject;
    d->locale = project.locale;
    d->assetsDir = EngineProject::resolve(project.assetsPath);
    const QString libPath = EngineProject::resolve(project.aotLibraryPath);
    if (!QFileInfo::exists(libPath)) {
        d->error =
            QStringLiteral("cannot start the engine: the application library %1 is missing").arg(libPath);
        return false;
    }
    d->library = std::make_unique<QLibrary>(libPath);
    // Has to come before load(): it makes the library's symbols visible to libraries loaded after
    // it.
    d->library->setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (!d->library->load()) {
        d->error = QStringLiteral("cannot start the engine: %1").arg(d->library->errorString());
        return false;
    }
    auto entry = reinterpret_cast<AppEntry>(d->library->resolve(kAppEntrySymbol));
    if (!entry) {
        d->error =
            QStringLiteral("cannot start the engine: %1 has no entry %2").arg(libPath, kAppEntrySymbol);
        return false;
    }
    // An empty name and the default one both pass. Only one symbol is ever resolved, so another
    // name is refused before the entry is called.
    if (!project.entrypoint.isEmpty() && project.entrypoint != QLatin1String(kAppDefaultEntry)) {
        d->error = QStringLiteral("cannot start the engine: unknown entry point %1").arg(project.entrypoint);
        return false;
    }
    d->qml = std::make_unique<QQmlEngine>();
    d->qml->addImportPath(d->assetsDir);
    std::vector<const char*> argv;
    argv.reserve(d->arguments.size() + 1);
    for (const std::string& a : d->arguments) argv.push_back(a.c_str());
    // The closing null is not counted: two arguments give three pointers and a count of 2. The
    // pointers lead into d->arguments, which stays unchanged during the call.
    argv.push_back(nullptr);
    const int rc = entry(this, static_cast<int>(d->arguments.size()), argv.data());
    if (rc != 0) {
        d->error =
            QStringLiteral("cannot start the engine: the application's entry failed with code %1").arg(rc);
        return false;
    }
    return true;
}

// Answers the nanoseconds until the next task is due, kNoTaskDue when none waits, or 0 when called
// from inside a running task.
int64_t Engine::processMessages() {
    return d->runner.runDueTasks();
}

void Engine::reloadSystemFonts() {
    // Qt reads the font database on demand; a font change reaches the items through the application font.
    QGuiApplication::setFont(QGuiApplication::font());
}

// The first request for a key creates its registrar and later ones get the same pointer. The
// engine owns it, so callers must not delete it.
PluginRegistrar* Engine::registrarForPlugin(const QString& key) {
    auto& slot = d->registrars[key];
    if (!slot) slot = std::make_unique<PluginRegistrar>(d->messenger, key, this);
    return slot.get();
}

Messenger& Engine::messenger() {
    return d->messenger;
}
TaskRunner& Engine::taskRunner() {
    return d->runner;
}
// Valid only once start() has created the QML engine, which it does just before calling the entry.
QQmlEngine& Engine::qmlEngine() {
    return *d->qml;
}
QQuickWindow& Engine::window() {
    return *d->window;
}
const std::vector<std::string>& Engine::arguments() const {
    return d->arguments;
}
QString Engine::assetsDir() const {
    return d->assetsDir;
}
QObject* Engine::hostObject() const {
    return d->hostObject;
}
const QLocale& Engine::locale() const {
    return d->locale;
}
const QString& Engine::lastError() const {
    return d->error;
}

QWindow* View::nativeWindow() const {
    return _window;
}

ViewController::ViewController(int width, int height, const EngineProject& project) {
    _window = std::make_unique<QQuickWindow>();
    const qreal dpr = _window->devicePixelRatio() > 0 ? _window->devicePixelRatio() : 1.0;
    // The given size is in device pixels while Qt sizes windows in logical ones: 1280 at a ratio
    // of 2 becomes 640. Fractions are cut, and the minimum of 1 keeps a tiny or zero size valid.
    _window->resize(qMax(1, int(width / dpr)), qMax(1, int(height / dpr)));
    _window->setColor(Qt::white);
    std::unique_ptr<Engine> engine(new Engine());
    if (!engine->start(project, _window.get())) {
        _error = engine->lastError();
        std::fprintf(stderr, "%s\n", qPrintable(_error));
        std::fflush(stderr);
        return;
    }
    // Reached only after a successful start. On failure _engine and _view stay null, and the local
    // engine is destroyed while its window still exists.
    _engine = std::move(engine);
    _view = std::make_unique<View>(_window.get());

    // A screenshot of the view after start-up, for demos without a display.
    const QByteArray shot = qgetenv("PELWICK_SCREENSHOT");
    if (!shot.isEmpty()) {
        bool ok = false;
        // An unset or non-numeric delay clears ok and gives 3000 ms.
        int delay = qEnvironmentVariableIntValue("PELWICK_SCREENSHOT_DELAY_MS", &ok);
        if (!ok) delay = 3000;
        QQuickWindow* w = _window.get();
        // With the window as context object, the timer's call is dropped if the window is
        // destroyed first.
        QTimer::singleShot(delay, w, [w, path = QString::fromLocal8Bit(shot)] {
            const bool saved = w->grabWindow().save(path);
            std::fprintf(stderr, saved ? "screenshot saved: %s\n" : "screenshot failed: %s\n",
                         qPrintable(path));
            std::fflush(stderr);
        });
    }
}

ViewController::~ViewController() {
    // The engine's destructor deletes items inside the window, so the window must go last.
    _engine.reset();
    _view.reset();
    _window.reset();
}

std::optional<intptr_t> ViewController::handleTopLevelWindowEvent(QWindow*, QEvent*) {
    // The engine handles nothing of the top-level window itself: its own window gets its input directly.
    return std::nullopt;
}

}  // namespace pelwick
