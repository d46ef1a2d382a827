#include "platform/connectivity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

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
constexpr QLatin1String kNmService("org.freedesktop.NetworkManager");
constexpr QLatin1String kNmPath("/org/freedesktop/NetworkManager");
constexpr QLatin1String kNmInterface("org.freedesktop.NetworkManager");
constexpr QLatin1String kNmProperties("org.freedesktop.DBus.Properties");
// NMState values.
constexpr uint kNmAsleep = 10;
constexpr uint kNmConnecting = 40;
constexpr uint kNmConnectedGlobal = 70;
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
    : QObject(parent), _forced(forced) {
    _watchNetworkManager();
}

void Connectivity::_watchNetworkManager() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    bus.connect(kNmService, kNmPath, kNmProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(_networkManagerChanged(QString, QVariantMap, QStringList)));
    // The first reading comes in the background; it is not an event (the connection did not change).
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(kNmService, kNmPath, kNmProperties, QStringLiteral("GetAll"));
    getAll << QString(kNmInterface);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(getAll), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *call;
        // No NetworkManager (or it refused): no events, as without a system bus.
        if (!reply.isError()) _takeNetworkManager(reply.value(), false);
    });
}

void Connectivity::_networkManagerChanged(const QString& interface, const QVariantMap& changed,
                                          const QStringList&) {
    if (interface == kNmInterface) _takeNetworkManager(changed, true);
}

void Connectivity::_takeNetworkManager(const QVariantMap& properties, bool reportChange) {
    const std::optional<ConnectivityResult> before =
        _nmState ? fromNetworkManager(*_nmState, _nmPrimaryType) : std::nullopt;
    const bool hadState = _nmState.has_value();
    bool ok = false;
    if (const auto it = properties.find(QStringLiteral("State")); it != properties.end()) {
        const uint state = it->toUInt(&ok);
        if (ok) _nmState = state;
    }
    if (const auto it = properties.find(QStringLiteral("PrimaryConnectionType")); it != properties.end())
        _nmPrimaryType = it->toString();
    if (!_nmState) return;
    const std::optional<ConnectivityResult> after = fromNetworkManager(*_nmState, _nmPrimaryType);
    if (reportChange && (after != before || !hadState) && !isForced()) report(_current());
}

std::optional<ConnectivityResult> Connectivity::fromNetworkManager(uint state, const QString& primaryType) {
    if (state <= kNmAsleep || state == kNmConnecting) return std::nullopt;
    if (state != kNmConnectedGlobal)
        return ConnectivityResult::none;  // disconnected, or the local network or site only
    if (primaryType == QLatin1String("802-11-wireless")) return ConnectivityResult::wifi;
    if (primaryType == QLatin1String("gsm") || primaryType == QLatin1String("cdma"))
        return ConnectivityResult::mobile;
    if (primaryType == QLatin1String("802-3-ethernet")) return ConnectivityResult::ethernet;
    return ConnectivityResult::other;
}

std::optional<ConnectivityResult> Connectivity::_current() const {
    if (_forced) return _forced;
    if (!_nmState) return std::nullopt;
    return fromNetworkManager(*_nmState, _nmPrimaryType);
}

QCoro::Task<std::optional<ConnectivityResult>> Connectivity::checkConnectivity() const {
    co_return _current();
}

}  // namespace darnovi
