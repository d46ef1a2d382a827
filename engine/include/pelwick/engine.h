#pragma once
// The UI engine as the host sees it: an engine project (where the assets and the application library lie and
// which arguments the application's entry gets), a view controller that starts an engine with its view, and
// the engine's calls the host loop and the plug-ins use.
#include <QLocale>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLibrary;
class QObject;
class QQmlEngine;
class QQuickWindow;
class QWindow;
class QEvent;

namespace pelwick {

class Messenger;
class PluginRegistrar;
class TaskRunner;

struct EngineProject {
    QString assetsPath;                            // relative to the program's folder
    QString icuDataPath;                           // kept for the project's shape; Qt brings its own ICU
    QString aotLibraryPath;                        // the application library
    QString entrypoint;                            // empty: the application's default entry
    std::vector<std::string> entrypointArguments;  // UTF-8
    // An object of the host's for the application, which reads it through Engine::hostObject() (a host that
    // runs the application inside a test hands it what the run is to use); null: none. The host keeps it
    // alive longer than the engine.
    QObject* hostObject = nullptr;
    // The language of the application's texts: the application makes it Qt's default locale (dates, numbers,
    // Qt's controls), and the host gives Qt's own texts in it (host::InstallQtTranslations).
    QLocale locale{QLocale::Russian, QLocale::Russia};

    // The project of the folder `folder` beside the program: folder/engine_assets, folder/icudtl.dat,
    // folder/libapp.so.
    static EngineProject fromFolder(const QString& folder);
    // A path of the project made absolute against the program's folder (or `base` when given).
    static QString resolve(const QString& relative, const QString& base = {});
};

// The exported entry of the application library, called once with the engine it runs in.
//   extern "C" int pelwick_app_main(pelwick::Engine* engine, int argc, const char* const* argv);
// It answers 0 when the application has started.
inline constexpr const char* kAppEntrySymbol = "pelwick_app_main";
inline constexpr const char* kAppDefaultEntry = "main";

class Engine {
public:
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs the tasks that are due now; answers the nanoseconds until the next one, or kNoTaskDue.
    int64_t processMessages();
    void reloadSystemFonts();
    PluginRegistrar* registrarForPlugin(const QString& key);

    Messenger& messenger();
    TaskRunner& taskRunner();
    QQmlEngine& qmlEngine();
    QQuickWindow& window();
    const std::vector<std::string>& arguments() const;
    QString assetsDir() const;
    // The project's hostObject.
    QObject* hostObject() const;
    // The project's locale.
    const QLocale& locale() const;
    // The last line of failure, for the host's one line on standard error.
    const QString& lastError() const;

private:
    friend class ViewController;
    Engine();
    bool start(const EngineProject& project, QQuickWindow* window);
    struct Private;
    std::unique_ptr<Private> d;
};

class View {
public:
    explicit View(QQuickWindow* window) : _window(window) {}
    QWindow* nativeWindow() const;
    QQuickWindow* quickWindow() const { return _window; }

private:
    QQuickWindow* _window;
};

// Starts an engine from a project and makes its view at the given size in physical pixels. Either may be
// missing when that fails; the failure is then on standard error and in lastError().
class ViewController {
public:
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController();
    Engine* engine() const { return _engine.get(); }
    View* view() const { return _view.get(); }
    // The engine sees every event of the top-level window first; a value means it has handled the event.
    std::optional<intptr_t> handleTopLevelWindowEvent(QWindow* window, QEvent* event);
    const QString& lastError() const { return _error; }

private:
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<View> _view;
    std::unique_ptr<Engine> _engine;
    QString _error;
};

}  // namespace pelwick
