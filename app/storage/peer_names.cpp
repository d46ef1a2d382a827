#include "storage/peer_names.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <QUrl>
#include <QWebSocket>

#include "platform/console.h"

namespace darnovi {

namespace {

constexpr const char* kRefusedProperty = "pelwickPeerNameRefused";

// A DNS entry against a host, both as ASCII (IDN in its "xn--" form) in lower case.
bool dnsEntryNames(const QString& entry, const QString& host) {
    const QString name = QString::fromLatin1(QUrl::toAce(entry)).toLower();
    if (name.isEmpty()) return false;
    if (!name.startsWith(QLatin1String("*."))) return name == host;
    // "*.example.org": exactly one more label in front, never across dots, and never for a bare suffix.
    const QString suffix = name.mid(1);  // ".example.org"
    if (suffix.count(QLatin1Char('.')) < 2 || !host.endsWith(suffix)) return false;
    const QString label = host.left(host.size() - suffix.size());
    return !label.isEmpty() && !label.contains(QLatin1Char('.'));
}

void reportRefusal(const QSslCertificate& certificate, const QString& host) {
    QStringList names;
    const auto entries = certificate.subjectAlternativeNames();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) names << it.value();
    consoleLine(QStringLiteral("TLS: the certificate of %1 names only %2; the connection is refused")
                    .arg(host, names.join(QStringLiteral(", "))));
}

}  // namespace

bool alternativeNamesAllow(const QSslCertificate& certificate, const QString& host) {
    const auto entries = certificate.subjectAlternativeNames();
    if (entries.isEmpty()) return true;
    const QHostAddress address(host);
    if (!address.isNull()) {
        for (const QString& entry : entries.values(QSsl::AlternativeNameEntryType::IpAddressEntry))
            if (QHostAddress(entry).isEqual(address)) return true;
        return false;
    }
    const QString name = QString::fromLatin1(QUrl::toAce(host)).toLower();
    for (const QString& entry : entries.values(QSsl::AlternativeNameEntryType::DnsEntry))
        if (dnsEntryNames(entry, name)) return true;
    return false;
}

void checkPeerNames(QNetworkAccessManager& network) {
    // Emitted while the connection waits (the request is not sent until the handler returns); an abort here
    // closes the connection, so no later request reuses it.
    QObject::connect(&network, &QNetworkAccessManager::encrypted, &network, [](QNetworkReply* reply) {
        const QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
        const QString host = reply->url().host();
        if (alternativeNamesAllow(certificate, host)) return;
        reportRefusal(certificate, host);
        reply->setProperty(kRefusedProperty, true);
        reply->abort();
    });
}

bool peerNameRefused(const QNetworkReply* reply) {
    return reply && reply->property(kRefusedProperty).toBool();
}

void checkPeerNames(QWebSocket& socket) {
    // The WebSocket's own TLS socket: its handshake's end is seen here in the same turn in which the upgrade
    // request is queued, so an abort keeps the request (and the token in its address) from going out.
    QSslSocket* tls = socket.findChild<QSslSocket*>();
    if (!tls) return;
    QObject::connect(tls, &QSslSocket::encrypted, &socket, [&socket, tls] {
        if (alternativeNamesAllow(tls->peerCertificate(), socket.requestUrl().host())) return;
        reportRefusal(tls->peerCertificate(), socket.requestUrl().host());
        socket.setProperty(kRefusedProperty, true);
        socket.abort();
    });
}

bool peerNameRefused(QWebSocket& socket) {
    if (socket.property(kRefusedProperty).toBool()) return true;
    const QSslCertificate certificate = socket.sslConfiguration().peerCertificate();
    if (certificate.isNull() || alternativeNamesAllow(certificate, socket.requestUrl().host())) return false;
    reportRefusal(certificate, socket.requestUrl().host());
    socket.setProperty(kRefusedProperty, true);
    return true;
}

}  // namespace darnovi
