// The connection as NetworkManager tells it over the system bus: a bus daemon of the test's own stands for
// the system bus, and a NetworkManager of the test's own answers its state and primary connection type and
// sends their changes, as the real one does.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include "platform/connectivity.h"

using namespace darnovi;
using darnovi::test::scaledMs;

namespace {

// NetworkManager's object, with the two properties the program reads.
class FakeNetworkManager : public QObject {
    Q_OBJECT
public:
    uint state = 70;  // NM_STATE_CONNECTED_GLOBAL
    QString primaryType = QStringLiteral("802-11-wireless");
};

class FakeNetworkManagerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(QString PrimaryConnectionType READ primaryType)
public:
    explicit FakeNetworkManagerAdaptor(FakeNetworkManager* nm) : QDBusAbstractAdaptor(nm), _nm(nm) {}
    uint state() const { return _nm->state; }
    QString primaryType() const { return _nm->primaryType; }

private:
    FakeNetworkManager* _nm;
};

const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");

QString named(std::optional<ConnectivityResult> r) {
    return r ? toString(*r) : QStringLiteral("unknown");
}

// The connection the watcher answers now, by name.
QString query(const Connectivity& c) {
    return named(QCoro::waitFor(c.checkConnectivity()));
}

// The connection an event carried, by name.
QString carried(const QList<QVariant>& event) {
    return named(event.at(0).value<std::optional<ConnectivityResult>>());
}

}  // namespace

class TestConnectivity : public QObject {
    Q_OBJECT

private:
    QProcess _daemon;
    std::unique_ptr<FakeNetworkManager> _nm;
    QString _address;

    QDBusConnection service() const { return QDBusConnection(QStringLiteral("fake-network-manager")); }

    // Sends NetworkManager's PropertiesChanged for `interface` with `changed`.
    void sendChange(const QVariantMap& changed,
                    const QString& interface = QStringLiteral("org.freedesktop.NetworkManager")) {
        QDBusMessage signal = QDBusMessage::createSignal(
            kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << interface << changed << QStringList();
        QVERIFY(service().send(signal));
    }

    // The stand-in NetworkManager on the private bus, answering at its well-known name.
    bool startNetworkManager() {
        _nm = std::make_unique<FakeNetworkManager>();
        new FakeNetworkManagerAdaptor(_nm.get());
        return service().registerObject(kPath, _nm.get()) &&
               service().registerService(QStringLiteral("org.freedesktop.NetworkManager"));
    }

    // A watcher made now, once NetworkManager's first answer has come.
    std::unique_ptr<Connectivity> readyWatcher(std::optional<ConnectivityResult> expected) {
        auto c = std::make_unique<Connectivity>();
        if (expected) {
            if (!QTest::qWaitFor([&] { return query(*c) == named(expected); }, scaledMs(5000)))
                return nullptr;
        } else {
            QTest::qWait(scaledMs(200));
        }
        return c;
    }

private slots:
    void initTestCase() {
        // The system bus of this test: a bus daemon of its own, before the program's first use of the bus.
        _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address")});
        if (!_daemon.waitForStarted(scaledMs(5000))) QSKIP("dbus-daemon is not installed");
        QVERIFY(QTest::qWaitFor([&] { return _daemon.canReadLine(); }, scaledMs(10000)));
        _address = QString::fromUtf8(_daemon.readLine().trimmed());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", _address.toUtf8());
        QVERIFY(QDBusConnection::systemBus().isConnected());
        QVERIFY(
            QDBusConnection::connectToBus(_address, QStringLiteral("fake-network-manager")).isConnected());
    }

    void cleanupTestCase() {
        if (_daemon.state() == QProcess::NotRunning) return;
        _daemon.terminate();
        _daemon.waitForFinished(scaledMs(5000));
    }

    void cleanup() {
        service().unregisterObject(kPath);
        service().unregisterService(QStringLiteral("org.freedesktop.NetworkManager"));
        _nm.reset();
    }

    // NetworkManager's state and primary connection type as a connection.
    void mapping_data() {
        QTest::addColumn<uint>("state");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("expected");  // -1: nothing known
        QTest::newRow("unknown") << 0u << "802-3-ethernet" << -1;
        QTest::newRow("asleep") << 10u << "802-3-ethernet" << -1;
        QTest::newRow("disconnected") << 20u << "" << int(ConnectivityResult::none);
        QTest::newRow("disconnecting") << 30u << "802-3-ethernet" << int(ConnectivityResult::none);
        QTest::newRow("connecting") << 40u << "802-11-wireless" << -1;
        QTest::newRow("local only") << 50u << "802-3-ethernet" << int(ConnectivityResult::none);
        QTest::newRow("site only") << 60u << "802-11-wireless" << int(ConnectivityResult::none);
        QTest::newRow("wifi") << 70u << "802-11-wireless" << int(ConnectivityResult::wifi);
        QTest::newRow("wired") << 70u << "802-3-ethernet" << int(ConnectivityResult::ethernet);
        QTest::newRow("gsm") << 70u << "gsm" << int(ConnectivityResult::mobile);
        QTest::newRow("cdma") << 70u << "cdma" << int(ConnectivityResult::mobile);
        QTest::newRow("vpn") << 70u << "vpn" << int(ConnectivityResult::other);
        QTest::newRow("no primary") << 70u << "" << int(ConnectivityResult::other);
    }
    void mapping() {
        QFETCH(uint, state);
        QFETCH(QString, type);
        QFETCH(int, expected);
        const std::optional<ConnectivityResult> r = Connectivity::fromNetworkManager(state, type);
        QCOMPARE(r.has_value() ? int(*r) : -1, expected);
    }

    // The first reading is the connection, not an event; each change of it is one event, other interfaces'
    // changes and changes of other properties none.
    void followsNetworkManager() {
        QVERIFY(startNetworkManager());

        auto c = readyWatcher(ConnectivityResult::wifi);
        QVERIFY(c);
        QSignalSpy events(c.get(), &Connectivity::changed);
        QCOMPARE(events.size(), 0);

        sendChange({{QStringLiteral("State"), 20u}});
        QVERIFY(events.wait(scaledMs(5000)));
        QCOMPARE(events.size(), 1);
        QCOMPARE(carried(events.takeFirst()), toString(ConnectivityResult::none));
        QCOMPARE(query(*c), toString(ConnectivityResult::none));

        // Another interface's properties, and a property the program does not read: no event.
        sendChange({{QStringLiteral("State"), 70u}}, QStringLiteral("org.freedesktop.NetworkManager.Device"));
        sendChange({{QStringLiteral("Metered"), 4u}});
        sendChange(
            {{QStringLiteral("State"), 70u}, {QStringLiteral("PrimaryConnectionType"), "802-3-ethernet"}});
        QVERIFY(events.wait(scaledMs(5000)));
        QCOMPARE(events.size(), 1);
        QCOMPARE(carried(events.takeFirst()), toString(ConnectivityResult::ethernet));

        // The same connection again: no event.
        sendChange({{QStringLiteral("PrimaryConnectionType"), "802-3-ethernet"}});
        sendChange({{QStringLiteral("State"), 60u}});
        QVERIFY(events.wait(scaledMs(5000)));
        QCOMPARE(events.size(), 1);
        QCOMPARE(carried(events.takeFirst()), toString(ConnectivityResult::none));

        // A property of the wrong type is passed over.
        sendChange({{QStringLiteral("State"), QStringLiteral("connected")}});
        QTest::qWait(scaledMs(200));
        QCOMPARE(events.size(), 0);
        QCOMPARE(query(*c), toString(ConnectivityResult::none));
    }

    // A forced connection stands: NetworkManager's events are dropped until the system's is back.
    void forcedDropsNetworkManager() {
        QVERIFY(startNetworkManager());
        auto c = readyWatcher(ConnectivityResult::wifi);
        QVERIFY(c);
        QSignalSpy events(c.get(), &Connectivity::changed);

        c->force(ConnectivityResult::none);
        QCOMPARE(events.size(), 1);
        sendChange({{QStringLiteral("PrimaryConnectionType"), "gsm"}});
        QTest::qWait(scaledMs(300));
        QCOMPARE(events.size(), 1);
        QCOMPARE(query(*c), toString(ConnectivityResult::none));

        c->force(std::nullopt);  // the system's again, with what came meanwhile
        QCOMPARE(events.size(), 2);
        QCOMPARE(carried(events.at(1)), toString(ConnectivityResult::mobile));
    }

    // Without NetworkManager on the bus: nothing known and no events.
    void withoutNetworkManager() {
        auto c = readyWatcher(std::nullopt);
        QSignalSpy events(c.get(), &Connectivity::changed);
        QCOMPARE(query(*c), QStringLiteral("unknown"));
        QTest::qWait(scaledMs(200));
        QCOMPARE(events.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestConnectivity)
#include "tst_connectivity.moc"
