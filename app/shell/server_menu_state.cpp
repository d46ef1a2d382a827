#include "shell/server_menu_state.h"

#include "api/api_repo_provider.h"
#include "shell/traffic_launcher.h"
#include "storage/backend_pathway.h"
#include "storage/local_storage.h"

namespace darnovi {

ServerMenuState::ServerMenuState(QObject* parent) : QObject(parent) {}

ServerMenuState::ServerMenuState(AppServices& services, QObject* parent)
    : QObject(parent), _services(&services) {}

// Without services (none handed yet) the build's bases are in effect.
QString ServerMenuState::currentServer() const {
    if (!_services) return BackendPathwayExtension::baseUrl(backendPathway());
    return _services->storage().preferences().getCurrentServer();
}
QString ServerMenuState::currentDocsServer() const {
    if (!_services) return BackendPathwayExtension::docUrl(backendPathway());
    return _services->storage().preferences().getCurrentDocsServer();
}

bool ServerMenuState::canSwitchToProd() const {
    return currentServer() != BackendPathwayExtension::baseUrl(BackendPathway::PROD);
}

bool ServerMenuState::canSwitchToTest() const {
    return currentServer() != BackendPathwayExtension::baseUrl(BackendPathway::TEST);
}

QString ServerMenuState::testServerName() const {
    const QString host = serverHost(BackendPathway::TEST);
    return host.section(QLatin1Char('.'), 0, 0).section(QLatin1Char(':'), 0, 0);
}

void ServerMenuState::switchToProd() {
    setCustom(BackendPathwayExtension::baseUrl(BackendPathway::PROD),
              BackendPathwayExtension::docUrl(BackendPathway::PROD));
}

void ServerMenuState::switchToTest() {
    setCustom(BackendPathwayExtension::baseUrl(BackendPathway::TEST),
              BackendPathwayExtension::docUrl(BackendPathway::TEST));
}

void ServerMenuState::setCustom(const QString& server, const QString& docsServer) {
    // An empty text (never a null one, which the store refuses) makes the getters fall back to the build's
    // set.
    auto text = [](const QString& value) {
        return value.trimmed().isNull() ? QStringLiteral("") : value.trimmed();
    };
    if (!_services) return;
    const UserPreferences prefs = _services->storage().preferences();
    prefs.saveCurrentServer(text(server));
    prefs.saveCurrentDocsServer(text(docsServer));
    _services->repository().createRestClient();
    emit changed();
}

void ServerMenuState::openInspector() {
    if (_services) _services->traffic().open();
}

}  // namespace darnovi
