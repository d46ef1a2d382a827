#include "platform/connectivity.h"

#include <QNetworkInformation>

namespace darnovi {

QString toString(ConnectivityResult result) {
    switch (result) {
    case ConnectivityResult::wifi: return QStringLiteral("ConnectivityResult.wifi");
    case ConnectivityResult::mobile: return QStringLiteral("ConnectivityResult.mobile");
    case ConnectivityResult::ethernet: return QStringLiteral("ConnectivityResult.ethernet");
    case ConnectivityResult::other: return QStringLiteral("ConnectivityResult.other");
    case ConnectivityResult::none: break;
    }
    return QStringLiteral("ConnectivityResult.none");
}

bool isOnlineResult(ConnectivityResult result) {
    return result != ConnectivityResult::none;
}

namespace {
QNetworkInformation* backend() {
    // Loaded once per process; stays null where the system has no backend.
    static QNetworkInformation* info = [] {
        if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
        return QNetworkInformation::instance();
    }();
    return info;
}
}  // namespace

Connectivity::Connectivity(QObject* parent) : QObject(parent) {
    QNetworkInformation* info = backend();
    if (!info) return;
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { report(_current()); });
    if (info->supports(QNetworkInformation::Feature::TransportMedium))
        connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { report(_current()); });
}

std::optional<ConnectivityResult> Connectivity::_current() const {
    QNetworkInformation* info = backend();
    if (!info) return std::nullopt;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Unknown: return std::nullopt;
    case QNetworkInformation::Reachability::Online: break;
    default: return ConnectivityResult::none;  // disconnected, or the local network or site only
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi: return ConnectivityResult::wifi;
    case QNetworkInformation::TransportMedium::Cellular: return ConnectivityResult::mobile;
    case QNetworkInformation::TransportMedium::Ethernet: return ConnectivityResult::ethernet;
    default: return ConnectivityResult::other;
    }
}

QCoro::Task<std::optional<ConnectivityResult>> Connectivity::checkConnectivity() const {
    co_return _current();
}

}  // namespace darnovi
