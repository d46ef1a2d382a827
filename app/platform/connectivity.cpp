#include "platform/connectivity.h"

#include <QNetworkInformation>

namespace darnovi {

QString toString(ConnectivityResult result) {
    switch (result) {
        case ConnectivityResult::wifi:
            return QStringLiteral("ConnectivityResult.wifi");
        case ConnectivityResult::mobile:
            return QStringLiteral("ConnectivityResult.mobile");
        case ConnectivityResult::ethernet:
            return QStringLiteral("ConnectivityResult.ethernet");
        case ConnectivityResult::other:
            return QStringLiteral("ConnectivityResult.other");
        case ConnectivityResult::none:
            break;
    }
    return QStringLiteral("ConnectivityResult.none");
}

bool isOnlineResult(ConnectivityResult result) {
    return result != ConnectivityResult::none;
}

namespace {
// Qt's network information backend, loaded on first use; null where the system has none.
QNetworkInformation* backend() {
    if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
    return QNetworkInformation::instance();
}
}  // namespace

std::optional<ConnectivityResult> Connectivity::parse(const QString& text) {
    const QString t = text.trimmed().toLower();
    for (ConnectivityResult r :
         {ConnectivityResult::wifi, ConnectivityResult::mobile, ConnectivityResult::ethernet,
          ConnectivityResult::other, ConnectivityResult::none})
        if (!t.isEmpty() && toString(r).endsWith(QLatin1Char('.') + t)) return r;
    return std::nullopt;
}

void Connectivity::force(std::optional<ConnectivityResult> result) {
    _forced = result;
    report(result ? result : _current());
}

Connectivity::Connectivity(std::optional<ConnectivityResult> forced, QObject* parent)
    : QObject(parent), _forced(forced), _info(backend()) {
    if (!_info) return;
    const auto fromBackend = [this] {
        if (!isForced()) report(_current());
    };
    connect(_info, &QNetworkInformation::reachabilityChanged, this, fromBackend);
    if (_info->supports(QNetworkInformation::Feature::TransportMedium))
        connect(_info, &QNetworkInformation::transportMediumChanged, this, fromBackend);
}

std::optional<ConnectivityResult> Connectivity::_current() const {
    if (_forced) return _forced;
    if (!_info) return std::nullopt;
    switch (_info->reachability()) {
        case QNetworkInformation::Reachability::Unknown:
            return std::nullopt;
        case QNetworkInformation::Reachability::Online:
            break;
        default:
            return ConnectivityResult::none;  // disconnected, or the local network or site only
    }
    switch (_info->transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi:
            return ConnectivityResult::wifi;
        case QNetworkInformation::TransportMedium::Cellular:
            return ConnectivityResult::mobile;
        case QNetworkInformation::TransportMedium::Ethernet:
            return ConnectivityResult::ethernet;
        default:
            return ConnectivityResult::other;
    }
}

QCoro::Task<std::optional<ConnectivityResult>> Connectivity::checkConnectivity() const {
    co_return _current();
}

}  // namespace darnovi
