#pragma once
// The device's time zone for a test's scope: the zone (an IANA name, "Asia/Vladivostok") is in force while
// the object lives, and the one the process had before (TZ set or not) comes back when it goes.
#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace darnovi::test {

class DeviceZone {
public:
    explicit DeviceZone(const QByteArray& zone)
        : _had(qEnvironmentVariableIsSet("TZ")), _before(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~DeviceZone() {
        if (_had)
            qputenv("TZ", _before);
        else
            qunsetenv("TZ");
        tzset();
    }
    DeviceZone(const DeviceZone&) = delete;
    DeviceZone& operator=(const DeviceZone&) = delete;

private:
    const bool _had;
    const QByteArray _before;
};

}  // namespace darnovi::test
