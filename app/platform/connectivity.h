#pragma once
// The device's network connection as the dashboard watches it: a one-off query (phones only) and change
// events. Over Qt's network information backend when the system offers one (NetworkManager on Linux); without
// one no change events come, and the desktop counts as online on its own.
//
// A forced connection stands in for the system's: set by tests (force()) or by the program's root at start
// from the setting PELWICK_CONNECTIVITY (wifi, mobile, ethernet, other or none; anything else is ignored).
// While one is forced, the watcher reports it as a change event, the query answers it and the backend's own
// events are dropped; the dashboard then asks the query on the desktop too, so `PELWICK_CONNECTIVITY=none`
// shows its offline view.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class QNetworkInformation;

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

signals:
    // A change of the connection; none when the event carried no result.
    void changed(std::optional<darnovi::ConnectivityResult> result);

private:
    std::optional<ConnectivityResult> _current() const;

    std::optional<ConnectivityResult> _forced;
    QNetworkInformation* _info = nullptr;  // Qt's backend; null where the system has none
};

}  // namespace darnovi
