// The position helpers against the geolocation plug-in (a fixed fix) and against scripted permission answers.
#include "platform/position.h"

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"
#include "pelwick/task_runner.h"
#include "pelwick_plugins/plugins.h"

#include <QTest>

#include <optional>

using namespace darnovi;
using darnovi::test::scaledMs;

namespace {

template <class T>
QCoro::Task<void> keep(QCoro::Task<T> task, std::optional<T>* out) {
    T value = co_await task;
    *out = std::move(value);
}

// Runs the task to its end on the event loop; empty when it did not end within 5 s.
template <class T>
std::optional<T> run(QCoro::Task<T> task) {
    std::optional<T> out;
    auto waiter = keep(std::move(task), &out);
    (void)QTest::qWaitFor([&] { return out.has_value(); }, scaledMs(5000));
    return out;
}

// A geolocation channel whose answers the test scripts: permission (after each request, the next in line),
// service switch, and the fix.
struct ScriptedGeolocation {
    QStringList permissions;  // checkPermission answers the first; each requestPermission moves on
    bool serviceOn = true;
    bool fixFails = false;
    int requests = 0;
    void install(pelwick::Messenger& m) {
        m.setMethodHandler(pelwick::channels::kGeolocation, [this](const pelwick::MethodCall& c,
                                                                   pelwick::MethodResponder r) {
            if (c.method == "checkPermission") {
                r.success(permissions.first());
            } else if (c.method == "requestPermission") {
                ++requests;
                if (permissions.size() > 1) permissions.removeFirst();
                r.success(permissions.first());
            } else if (c.method == "isLocationServiceEnabled") {
                r.success(serviceOn);
            } else if (fixFails) {
                r.error("POSITION_UNAVAILABLE", "no fix");
            } else {
                r.success(QVariantMap{{"latitude", 55.75}, {"longitude", 37.61}, {"accuracy", 5.0}});
            }
        });
    }
};

}  // namespace

class TestPosition : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv("PELWICK_FIXED_POSITION"); }

    void pluginAnswersTheFixedPosition() {
        qputenv("PELWICK_FIXED_POSITION", "55.7558,37.6173,12");
        pelwick::TaskRunner runner;
        pelwick::Messenger messenger(runner);
        pelwick::PluginRegistrar registrar(messenger, "GeolocationPlugin");
        GeolocationPluginRegisterWithRegistrar(&registrar);
        const PositionService position(&messenger);
        const auto fix = run(position.determinePosition());
        QVERIFY(fix && fix->ok());
        QCOMPARE(fix->position->latitude, 55.7558);
        QCOMPARE(fix->position->longitude, 37.6173);
        QCOMPARE(fix->position->accuracy, 12.0);
        const auto ready = run(position.prepareGps());
        QVERIFY(ready && ready->ok);
    }

    void noServiceIsAFailureNotAHang() {
        pelwick::TaskRunner runner;
        pelwick::Messenger messenger(runner);  // nothing answers the channel
        const PositionService position(&messenger);
        const auto fix = run(position.determinePosition());
        QVERIFY(fix && !fix->ok());
        QVERIFY(!fix->error.isEmpty());
        const auto checked = run(position.determitePositionWithCheck());
        QVERIFY(checked && !checked->has_value());
    }

    void prepareGps_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("serviceOn");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("granted") << QStringList{"whileInUse"} << true << true << QString() << 0;
        QTest::newRow("denied, then granted")
            << QStringList{"denied", "always"} << true << true << QString() << 1;
        QTest::newRow("denied twice")
            << QStringList{"denied", "denied"} << true << false << "Location permissions are denied" << 1;
        QTest::newRow("denied for ever")
            << QStringList{"deniedForever"} << true << false
            << "Location permissions are permanently denied, we cannot request permissions." << 0;
        QTest::newRow("denied, then for ever")
            << QStringList{"denied", "deniedForever"} << true << false
            << "Location permissions are permanently denied, we cannot request permissions." << 1;
        QTest::newRow("service off") << QStringList{"whileInUse"} << false << false
                                     << "Location services are disabled." << 0;
    }
    void prepareGps() {
        QFETCH(QStringList, permissions);
        QFETCH(bool, serviceOn);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(int, requests);
        pelwick::TaskRunner runner;
        pelwick::Messenger messenger(runner);
        ScriptedGeolocation geo;
        geo.permissions = permissions;
        geo.serviceOn = serviceOn;
        geo.install(messenger);
        const PositionService position(&messenger);
        const auto ready = run(position.prepareGps());
        QVERIFY(ready);
        QCOMPARE(ready->ok, ok);
        QCOMPARE(ready->message, message);
        QCOMPARE(geo.requests, requests);
    }

    void positionWithCheck_data() {
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("serviceOn");
        QTest::addColumn<bool>("fixFails");
        QTest::addColumn<bool>("expected");
        QTest::newRow("all well") << "whileInUse" << true << false << true;
        QTest::newRow("denied: never asks") << "denied" << true << false << false;
        QTest::newRow("denied for ever") << "deniedForever" << true << false << false;
        QTest::newRow("service off") << "always" << false << false << false;
        QTest::newRow("fix fails") << "always" << true << true << false;
    }
    void positionWithCheck() {
        QFETCH(QString, permission);
        QFETCH(bool, serviceOn);
        QFETCH(bool, fixFails);
        QFETCH(bool, expected);
        pelwick::TaskRunner runner;
        pelwick::Messenger messenger(runner);
        ScriptedGeolocation geo;
        geo.permissions = {permission};
        geo.serviceOn = serviceOn;
        geo.fixFails = fixFails;
        geo.install(messenger);
        const PositionService position(&messenger);
        const auto fix = run(position.determitePositionWithCheck());
        QVERIFY(fix);
        QCOMPARE(fix->has_value(), expected);
        QCOMPARE(geo.requests, 0);
    }
};

QTEST_MAIN(TestPosition)
#include "tst_position.moc"
