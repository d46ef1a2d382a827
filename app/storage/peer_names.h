#pragma once
// Which host a server certificate names, as RFC 6125 has it, on every TLS connection the app makes (REST,
// documents, images, map tiles and the demand WebSocket).
//
// Qt's own check accepts a certificate whose common name matches the host even when its subject alternative
// names name other hosts. Here a certificate with alternative names is taken only for a host that they
// name: an IP address against its IP entries, a DNS name against its DNS entries (a "*" as the whole
// leftmost label stands for one label). The common name decides only for a certificate without alternative
// names, where Qt's check stands. A refusal is made right after the TLS handshake, before a request or the
// WebSocket upgrade goes out, and gets one console line.
#include <QSslCertificate>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QWebSocket;

namespace darnovi {

// False when the certificate has alternative names and none of them names `host`.
bool alternativeNamesAllow(const QSslCertificate& certificate, const QString& host);

// Aborts every reply of `network` whose server certificate is refused by alternativeNamesAllow; the reply
// then ends with OperationCanceledError and peerNameRefused(reply) is true.
void checkPeerNames(QNetworkAccessManager& network);
bool peerNameRefused(const QNetworkReply* reply);

// Watches a WebSocket's opening: call right after open(). Aborts it when the server certificate is refused,
// before the upgrade request goes out. For a socket already open, peerNameRefused(socket) checks its
// certificate now.
void checkPeerNames(QWebSocket& socket);
bool peerNameRefused(QWebSocket& socket);

}  // namespace darnovi
