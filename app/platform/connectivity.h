#pragma once
// The device's network connection as the dashboard watches it: a one-off query (phones only) and change
// events. On Linux from NetworkManager, read over the system bus (its state and the type of its primary
// connection, and their changes); without it no change events come, and the desktop counts as online on its
// own. (Read directly rather than through Qt's network information: loading that loads every backend plug-in,
// GLib's among them, for a megabyte and a half that the NetworkManager one alone does not need.)
//
// A forced connection stands in for the system's: set by tests (force()) or by the program's root at start
// from the setting PELWICK_CONNECTIVITY (wifi, mobile, ethernet, other or none; anything else is ignored).
// While one is forced, the watcher reports it as a change event, the query answers it and the backend's own
// events are dropped; the dashboard then asks the query on the desktop too, so `PELWICK_CONNECTIVITY=none`
// shows its offline view.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace darnovi {

// What a connectivity query or change event reports.
enum class ConnectivityResult { wifi, mobile, ethernet, other, none };

QString toString(ConnectivityResult result);  // "ConnectivityResult.wifi", ...
// A connection that reaches the internet: every kind but none. (A wired desktop reports ethernet.)
bool isOnlineResult(ConnectivityResult result);

class Connectivity : public QObject {
    Q_OBJECT
public:
    // `forced`: the connection forced from the start (none: the system's).
    explicit Connectivity(std::optional<ConnectivityResult> forced = std::nullopt, QObject* parent = nullptr);

    // The current connection, or none when the platform cannot tell.
    QCoro::Task<std::optional<ConnectivityResult>> checkConnectivity() const;

    // Hands an event to the listeners as the platform would (tests, and the backend's own events).
    void report(std::optional<ConnectivityResult> result) { emit changed(result); }

    // Forces the connection (reported at once); none returns to the system's. isForced tells whether one
    // is forced now.
    void force(std::optional<ConnectivityResult> result);
    bool isForced() const { return _forced.has_value(); }
    // Parses a setting's value: "wifi", "mobile", "ethernet", "other", "none"; none for anything else.
    static std::optional<ConnectivityResult> parse(const QString& text);

    // What NetworkManager's state (NMState) and the type of its primary connection ("802-11-wireless", ...)
    // tell: none while its state is unknown, asleep or connecting; the kind of the primary connection once
    // it reaches the internet; ConnectivityResult::none for any other state.
    static std::optional<ConnectivityResult> fromNetworkManager(uint state, const QString& primaryType);

signals:
    // A change of the connection; none when the event carried no result.
    void changed(std::optional<darnovi::ConnectivityResult> result);

private slots:
    // NetworkManager's org.freedesktop.DBus.Properties.PropertiesChanged.
    void _networkManagerChanged(const QString& interface, const QVariantMap& changed, const QStringList&);

private:
    std::optional<ConnectivityResult> _current() const;
    void _watchNetworkManager();
    // Takes NetworkManager's properties that came (all or the changed ones); reports a change when asked.
    void _takeNetworkManager(const QVariantMap& properties, bool reportChange);

    std::optional<ConnectivityResult> _forced;
    // NetworkManager's last state and primary connection type; no state until it has answered (no system
    // bus, no NetworkManager: never).
    std::optional<uint> _nmState;
    QString _nmPrimaryType;
};

}  // namespace darnovi
