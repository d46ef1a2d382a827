#pragma once
// The five server sets and their addresses, and the run-time network settings of the desktop build.
//
// Each set has one host, a build setting (PELWICK_HOST_PROD, PELWICK_HOST_INTEGRATION_TEST,
// PELWICK_HOST_VORELA, PELWICK_HOST_TEST, PELWICK_HOST_ORVANE in the top CMakeLists.txt). Every address ends
// so that callers append directly: the REST base in "/quarnApi/", the documents base in "/documents-ms/", the
// WebSocket address in
// "?access_token=".
//
// Run-time settings (environment, read when an address is built):
//   PELWICK_SERVER_HOST=host[:port]  replaces the host of the build's server set (backendPathway()); the
//                                    schemes stay https and wss. Used to point the app at the local
//                                    simulator. A value that is not a plain host with an optional port is
//                                    ignored; reportHostSetting() says so with one console line.
//   PELWICK_EXTRA_CA=/path/ca.pem    an extra CA certificate (PEM) to trust for HTTPS and WSS, added to the
//                                    default TLS configuration by ensureNetworkSettings() before the run's
//                                    first connection.
#include <QSslConfiguration>
#include <QString>

namespace darnovi {

enum class BackendPathway { PROD, INTEGRATION_TEST, VORELA, TEST, ORVANE };

// "BackendPathway.PROD" and so on.
QString toString(BackendPathway pathway);

struct BackendPathwayExtension {
    static QString baseUrl(BackendPathway pathway);  // https://<host>/quarnApi/
    static QString docUrl(BackendPathway pathway);   // https://<host>/documents-ms/
    static QString wsUrl(
        BackendPathway pathway);  // wss://<host>/ws?access_token= or /web-sockets?access_token=
};

// The build's server set.
BackendPathway backendPathway();

// The host (with port when one was given) that the addresses of the set use, after PELWICK_SERVER_HOST.
QString serverHost(BackendPathway pathway);

// The server sets as the storage root hands them to the screens (LocalStorage::servers()): the build's own
// and each set's addresses, as above.
struct ServerSets {
    BackendPathway build() const { return backendPathway(); }
    QString baseUrl(BackendPathway set) const { return BackendPathwayExtension::baseUrl(set); }
    QString docUrl(BackendPathway set) const { return BackendPathwayExtension::docUrl(set); }
    QString host(BackendPathway set) const { return serverHost(set); }
};

// The console line for a PELWICK_SERVER_HOST that is ignored (nothing when it is usable or not set).
void reportHostSetting();

// Adds the certificate named by PELWICK_EXTRA_CA to QSslConfiguration::defaultConfiguration() (one already
// trusted is not added again), once per process, when the first connection is about to be made: a run whose
// screens make no call before the user acts (the login) loads no TLS, which costs some megabytes of memory.
// Every connection of the app (REST, WebSocket, map tiles) calls it before it starts. Returns whether the
// certificate could be read (false reported once, with a console line).
bool ensureNetworkSettings();

// The TLS configuration for connections the app makes (the default one, with the extra CA once applied);
// QWebSocket::setSslConfiguration takes it.
QSslConfiguration networkSslConfiguration();

}  // namespace darnovi
