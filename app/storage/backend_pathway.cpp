/*
 * Builds the https and wss addresses of the server sets from hosts fixed at build time, and adds
 * an extra CA to the default TLS configuration. The address builders all get their host from
 * serverHost, which lets PELWICK_SERVER_HOST stand in for the host of the set that backendPathway
 * returns. That variable is read again for each address, while PELWICK_EXTRA_CA is read once per
 * process, so a later change to it has no effect.
 */
#include "storage/backend_pathway.h"

#include "platform/console.h"

#include <QSslCertificate>
#include <QUrl>

namespace darnovi {

namespace {

QString _buildHost(BackendPathway pathway) {
    switch (pathway) {
        case BackendPathway::PROD:
            return QStringLiteral(PELWICK_HOST_PROD);
        case BackendPathway::INTEGRATION_TEST:
            return QStringLiteral(PELWICK_HOST_INTEGRATION_TEST);
        case BackendPathway::VORELA:
            return QStringLiteral(PELWICK_HOST_VORELA);
        case BackendPathway::TEST:
            return QStringLiteral(PELWICK_HOST_TEST);
        case BackendPathway::ORVANE:
            return QStringLiteral(PELWICK_HOST_ORVANE);
    }
    // Reached only by a value outside the enumerators, which then gets the PROD host.
    return QStringLiteral(PELWICK_HOST_PROD);
}

// host[:port] and nothing else: no scheme, user, path, query or fragment.
bool _isPlainHost(const QString& value) {
    if (value.isEmpty()) return false;
    for (QChar c : value)
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('@') || c == QLatin1Char('?') ||
            c == QLatin1Char('#') || c == QLatin1Char('\\'))
            return false;
    // The value is parsed as the authority of a whole URL: "localhost:8443" gives host "localhost"
    // and path "/" and passes, while ":8443" has no host and is refused.
    const QUrl url(QStringLiteral("https://") + value + QLatin1Char('/'), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
           url.path() == QLatin1String("/");
}

QString _hostSetting() {
    return qEnvironmentVariable("PELWICK_SERVER_HOST").trimmed();
}

// The host setting when it is usable (reportHostSetting reports one that is not).
QString _overrideHost() {
    const QString value = _hostSetting();
    return _isPlainHost(value) ? value : QString();
}

bool _isWebSocketsPath(BackendPathway pathway) {
    return pathway == BackendPathway::INTEGRATION_TEST || pathway == BackendPathway::VORELA ||
           pathway == BackendPathway::ORVANE;
}

// Adds the certificate named by PELWICK_EXTRA_CA to the default TLS configuration (once: one already trusted
// is not added again); false, with a console line, when none could be read from the file.
bool _applyExtraCa() {
    const QString path = qEnvironmentVariable("PELWICK_EXTRA_CA");
    if (path.isEmpty()) return true;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    // A missing file and one without a PEM certificate both give an empty list and end here.
    if (certificates.isEmpty()) {
        consoleLine(QStringLiteral("PELWICK_EXTRA_CA: no certificate could be read from ") + path);
        return false;
    }
    // This is a copy: the added certificates count for new connections only after
    // setDefaultConfiguration below puts it back.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> trusted = configuration.caCertificates();
    QList<QSslCertificate> added;
    for (const QSslCertificate& certificate : certificates)
        if (!trusted.contains(certificate)) added << certificate;
    if (added.isEmpty()) return true;
    configuration.addCaCertificates(added);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

}  // namespace

QString toString(BackendPathway pathway) {
    switch (pathway) {
        case BackendPathway::PROD:
            return QStringLiteral("BackendPathway.PROD");
        case BackendPathway::INTEGRATION_TEST:
            return QStringLiteral("BackendPathway.INTEGRATION_TEST");
        case BackendPathway::VORELA:
            return QStringLiteral("BackendPathway.VORELA");
        case BackendPathway::TEST:
            return QStringLiteral("BackendPathway.TEST");
        case BackendPathway::ORVANE:
            return QStringLiteral("BackendPathway.ORVANE");
    }
    return {};
}

BackendPathway backendPathway() {
    return BackendPathway::PROD;
}

QString serverHost(BackendPathway pathway) {
    // While backendPathway returns PROD, serverHost(TEST) stays PELWICK_HOST_TEST whatever the
    // environment says.
    if (pathway == backendPathway()) {
        const QString host = _overrideHost();
        if (!host.isEmpty()) return host;
    }
    return _buildHost(pathway);
}

QString BackendPathwayExtension::baseUrl(BackendPathway pathway) {
    return QStringLiteral("https://") + serverHost(pathway) + QStringLiteral("/quarnApi/");
}

QString BackendPathwayExtension::docUrl(BackendPathway pathway) {
    return QStringLiteral("https://") + serverHost(pathway) + QStringLiteral("/documents-ms/");
}

QString BackendPathwayExtension::wsUrl(BackendPathway pathway) {
    // VORELA ends in "/web-sockets?access_token=", PROD in "/ws?access_token=".
    const QString path = _isWebSocketsPath(pathway) ? QStringLiteral("/web-sockets") : QStringLiteral("/ws");
    return QStringLiteral("wss://") + serverHost(pathway) + path + QStringLiteral("?access_token=");
}

void reportHostSetting() {
    if (const QString host = _hostSetting(); !host.isEmpty() && !_isPlainHost(host))
        consoleLine(QStringLiteral("PELWICK_SERVER_HOST is not host[:port], ignored: ") + host);
}

bool ensureNetworkSettings() {
    // The static's initializer runs on the first call, and threads that arrive meanwhile wait for
    // it. Later calls return the stored result, so a failed read is not tried again.
    static const bool read = _applyExtraCa();
    return read;
}

QSslConfiguration networkSslConfiguration() {
    // Has to come first: the configuration returned is a copy, and one taken earlier would lack
    // the extra CA.
    ensureNetworkSettings();
    return QSslConfiguration::defaultConfiguration();
}

}  // namespace darnovi
