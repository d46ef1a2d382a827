#include "shell/server_menu_state.h"

#include "api/api_repo_provider.h"
#include "shell/traffic_launcher.h"
#include "storage/local_storage.h"

namespace darnovi {

ServerMenuState::ServerMenuState(QObject* parent) : QObject(parent) {}

ServerMenuState::ServerMenuState(AppServices& services, QObject* parent)
    : QObject(parent), _services(&services) {}

void ServerMenuState::setServices(AppServices* services) {
    if (_services == services) return;
    _services = services;
    emit servicesChanged();
    emit changed();
}

// Without services (none handed yet) nothing is known: the texts are empty and no switch is offered.
QString ServerMenuState::currentServer() const {
    if (!_services) return {};
    return _services->storage().preferences().getCurrentServer();
}
QString ServerMenuState::currentDocsServer() const {
    if (!_services) return {};
    return _services->storage().preferences().getCurrentDocsServer();
}

bool ServerMenuState::canSwitchToProd() const {
    return _services && currentServer() != servers().baseUrl(BackendPathway::PROD);
}

bool ServerMenuState::canSwitchToTest() const {
    return _services && currentServer() != servers().baseUrl(BackendPathway::TEST);
}

QString ServerMenuState::testServerName() const {
    if (!_services) return {};
    const QString host = servers().host(BackendPathway::TEST);
    return host.section(QLatin1Char('.'), 0, 0).section(QLatin1Char(':'), 0, 0);
}

void ServerMenuState::switchToProd() {
    if (!_services) return;
    setCustom(servers().baseUrl(BackendPathway::PROD), servers().docUrl(BackendPathway::PROD));
}

void ServerMenuState::switchToTest() {
    if (!_services) return;
    setCustom(servers().baseUrl(BackendPathway::TEST), servers().docUrl(BackendPathway::TEST));
}

ServerSets ServerMenuState::servers() const {
    return _services->storage().servers();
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
