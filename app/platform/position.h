#pragma once
// The device position, from the geolocation plug-in: one fix at once, a fix only where allowed and switched
// on, and the check before a mark that asks for the permission once.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace pelwick {
class Messenger;
}

namespace darnovi {

struct Position {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0;
    double altitude = 0;
    qint64 timestamp = 0;  // ms since the epoch
};

// A position, or the failure's text.
struct PositionResult {
    std::optional<Position> position;
    QString error;
    bool ok() const { return position.has_value(); }
};

// true, or the failure's message.
struct GpsReady {
    bool ok = false;
    QString message;
};

// The device position as a service the screens are handed: one fix at once, without checking the permission
// or the location service (a failure reaches the caller); a fix when the permission is granted and the
// location service on (otherwise, or when the fix fails, none); and the check of the permission (asking once
// when denied) and the location service. Over the geolocation channel of the messenger it is handed (the
// engine's); without one every request fails ("No geolocation service").
class PositionService : public QObject {
    Q_OBJECT
public:
    explicit PositionService(pelwick::Messenger* messenger = nullptr, QObject* parent = nullptr);
    // From now on over `messenger` (a test's channel; null: none).
    void setMessenger(pelwick::Messenger* messenger) { _messenger = messenger; }
    pelwick::Messenger* messenger() const { return _messenger; }

    QCoro::Task<PositionResult> determinePosition() const;
    QCoro::Task<std::optional<Position>> determitePositionWithCheck() const;
    QCoro::Task<GpsReady> prepareGps() const;

private:
    pelwick::Messenger* _messenger;
};

}  // namespace darnovi
