#pragma once
// The device's network connection as the dashboard watches it: a one-off query (phones only) and change events.
// Over Qt's network information backend when the system offers one (NetworkManager on Linux); without one no
// change events come, and the desktop counts as online on its own.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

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
    explicit Connectivity(QObject* parent = nullptr);

    // The current connection, or none when the platform cannot tell.
    QCoro::Task<std::optional<ConnectivityResult>> checkConnectivity() const;

    // Hands an event to the listeners as the platform would (tests, and the backend's own events).
    void report(std::optional<ConnectivityResult> result) { emit changed(result); }

signals:
    // A change of the connection; none when the event carried no result.
    void changed(std::optional<darnovi::ConnectivityResult> result);

private:
    std::optional<ConnectivityResult> _current() const;
};

}  // namespace darnovi
