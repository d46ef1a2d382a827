#include "shell/app_runtime.h"

#include "api/api_repo_provider.h"
#include "map/tile_loader.h"
#include "pelwick/engine.h"
#include "platform/connectivity.h"
#include "platform/console.h"
#include "platform/position.h"
#include "shell/device_services.h"
#include "shell/navigator.h"
#include "shell/popup_keys.h"
#include "shell/program_host.h"
#include "shell/state_facade.h"
#include "shell/traffic_launcher.h"
#include "shell/transition_presses.h"
#include "shell/widgets/toast_utils.h"
#include "storage/app_paths.h"
#include "storage/backend_pathway.h"
#include "storage/local_storage.h"
#include "storage/local_stores.h"
#include "storage/session.h"

#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <QCoro/QCoroTask>

void qml_register_types_Darnovi();

namespace darnovi {

namespace {
// Makes what the view creates in the background (an asynchronous Loader's item) a slice at a time between the
// UI thread's events, so that the splash keeps painting meanwhile; also while the window is not shown yet.
class BackgroundIncubation : public QObject, public QQmlIncubationController {
public:
    explicit BackgroundIncubation(QObject* parent) : QObject(parent) {
        _ticks.setInterval(kPauseMs);
        QObject::connect(&_ticks, &QTimer::timeout, this, [this] {
            incubateFor(kSliceMs);
            if (incubatingObjectCount() == 0) _ticks.stop();
        });
    }

protected:
    void incubatingObjectCountChanged(int count) override {
        if (count > 0 && !_ticks.isActive()) _ticks.start();
    }

private:
    static constexpr int kSliceMs = 8;
    static constexpr int kPauseMs = 4;
    QTimer _ticks;
};
}  // namespace

AppRuntime::AppRuntime(pelwick::Engine& engine, QStringList arguments)
    : QObject(&engine.qmlEngine()), _engine(engine), _arguments(std::move(arguments)) {}

AppRuntime::~AppRuntime() {
    // Calls still on their way end now, while every service their callers go on in is whole.
    if (_facade) _facade->repo().httpClient().endCalls();
    // The repository and its channel read the clocks, which go with this object before its children: they go
    // first (the first child made after the incubation, as they would anyway).
    delete _facade;
    // The maps' tile loader reads the clocks too (it is the QML engine's child, found there by the maps).
    delete _tiles;
}

Platform AppRuntime::platformOf(pelwick::Engine& engine) {
    return ProgramHost::platformOf(engine.hostObject());
}

int AppRuntime::start(pelwick::Engine& engine, const QStringList& arguments, AppServices::Parts upper,
                      const Completion& onRepository) {
    // Once per process: a second engine (a view made again) finds the style in place.
    if (QQuickStyle::name() != QLatin1String("Material")) QQuickStyle::setStyle(QStringLiteral("Material"));
    // The language of the texts; dates and numbers follow.
    QLocale::setDefault(engine.locale());
    qml_register_types_Darnovi();
    // The host setting is checked now; the extra CA is taken in by the first connection
    // (ensureNetworkSettings).
    reportHostSetting();

    QQmlEngine& qml = engine.qmlEngine();
    qml.addImportPath(QStringLiteral("qrc:/"));
    auto* runtime = new AppRuntime(engine, arguments);
    if (!qml.incubationController()) qml.setIncubationController(new BackgroundIncubation(runtime));

    AppServices::Parts parts = upper;
    // Storage: the host's stores when it hands some (a test that opens the program), else the run's own,
    // which becomes the runtime's child last (below) so that it goes after everything that refers to it. The
    // preferences handle is in place before the first repository, whose REST clients read it.
    parts.storage = ProgramHost::storageOf(engine.hostObject());
    LocalStorage* ownStorage = parts.storage ? nullptr : new LocalStorage;
    if (ownStorage) parts.storage = ownStorage;
    QCoro::waitFor(parts.storage->session().initPrefs());

    // The engine's one repository and the holders, gone with the engine.
    StateFacade* facade = runtime->_facade = new StateFacade(*parts.storage, runtime->_clocks, runtime);
    parts.repository = &facade->repo();
    parts.users = &facade->userProvider();
    parts.demands = &facade->demandsProvider();
    parts.auth = &facade->authState();
    parts.channel = &facade->repo().demandChannel();
    parts.clocks = &runtime->_clocks;
    // The native plug-ins are the engine's: what reaches them is handed its messenger (it outlives the QML
    // engine and so everything made here).
    parts.messenger = &engine.messenger();
    parts.navigator = new Navigator(parts.platform, runtime);
    parts.toast = new ToastUtils(runtime, runtime->_time);
    parts.traffic = new TrafficLauncher(parts.storage->session().inspector(), runtime);
    // The maps' tiles (the environment's settings, the disk cache in the data folder): the maps of this
    // engine find the loader as its child (map::TileLoader::of).
    runtime->_tiles = new map::TileLoader(map::mapSettings(), dataDir() + QStringLiteral("/map_tiles"), &qml);
    runtime->_tiles->setClock(runtime->_clocks.device);
    parts.connectivity =
        new Connectivity(Connectivity::parse(qEnvironmentVariable("PELWICK_CONNECTIVITY")), runtime);
    parts.position = new PositionService(&engine.messenger(), runtime);
    // The device's services are made before the picture fetchers that use them, and become the runtime's
    // child after the services that refer to them, so that they go later (a later child goes later).
    auto* device = new DeviceServices(parts.storage->embeddings(), parts.platform, &engine.messenger(),
                                      engine.assetsDir());
    parts = device->complete(parts);
    if (onRepository) onRepository(parts, runtime);
    runtime->_services = new AppServices(parts, runtime);
    runtime->_services->setTimeSource(&runtime->_time);
    device->setParent(runtime);
    if (ownStorage) ownStorage->setParent(runtime);
    AppServices::provide(qml, runtime->_services);

    QQmlComponent component(&qml, QUrl(QStringLiteral("qrc:/Darnovi/shell/Main.qml")));
    QObject* object = component.create();
    auto* root = qobject_cast<QQuickItem*>(object);
    if (!root) {
        consoleException(QStringLiteral("cannot load the main view: ") + component.errorString());
        delete object;
        return 1;
    }
    QQuickWindow& window = engine.window();
    root->setParentItem(window.contentItem());
    root->setParent(window.contentItem());
    root->setSize(window.contentItem()->size());
    // Escape and the keyboard while a popup is open over a screen, for every screen; gone with the view.
    new PopupKeys(window, root);
    // A press on the screen coming in while the stack's transition runs reaches it.
    new TransitionPresses(window, root);
    QObject::connect(window.contentItem(), &QQuickItem::widthChanged, root,
                     [root, &window] { root->setWidth(window.contentItem()->width()); });
    QObject::connect(window.contentItem(), &QQuickItem::heightChanged, root,
                     [root, &window] { root->setHeight(window.contentItem()->height()); });
    return 0;
}

}  // namespace darnovi
