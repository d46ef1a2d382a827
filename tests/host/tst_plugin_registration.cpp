// The plug-ins register in their fixed order, once per engine, and their channels answer.
#include "plugin_registrant.h"

#include "pelwick/channels.h"
#include "pelwick/engine.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <optional>

using namespace pelwick;

extern "C" int64_t pelwick_monotonic_clock_now_us(void);

namespace {
// Whether a library whose file name holds `name` is mapped into this process.
bool mapped(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}
}  // namespace

class TestPluginRegistration : public QObject {
    Q_OBJECT
private slots:
    void orderAndOnce() {
        struct RecordingRegistry {
            QStringList keys;
            std::optional<ViewController>* unused = nullptr;
            PluginRegistrar* registrarForPlugin(const QString& key) {
                keys << key;
                return nullptr;  // the recording entries below never touch it
            }
        } registry;
        static QStringList calls;
        calls.clear();
        std::vector<host::NativePlugin> recorded;
        for (const host::NativePlugin& p : host::NativePlugins()) recorded.push_back({p.key, [](PluginRegistrar*) {
                                                                                          calls << "entry";
                                                                                      }});
        host::RegisterPlugins(registry, recorded);
        const QStringList expected = {"CameraPlugin",        "FileSelectorPlugin",   "MessagingCorePlugin",
                                      "BarcodeReaderPlugin", "SecureStoragePlugin",  "GeolocationPlugin",
                                      "MonotonicClockPlugin", "InferencePlugin",     "UrlLauncherPlugin",
                                      "WebViewPlugin"};
        QCOMPARE(registry.keys, expected);
        QCOMPARE(calls.size(), 10);
    }

    void channelsOfARealEngine() {
        EngineProject project = EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        ViewController controller(720, 980, project);
        QVERIFY2(controller.engine(), qPrintable(controller.lastError()));
        host::RegisterNativePlugins(*controller.engine());
        Messenger& m = controller.engine()->messenger();
        for (const char* channel : {channels::kCamera, channels::kFileSelector, channels::kBarcodeReader,
                                    channels::kSecureStorage, channels::kGeolocation, channels::kInference,
                                    channels::kUrlLauncher, channels::kWebView})
            QVERIFY2(m.hasMethodHandler(channel), channel);
        std::optional<MethodReply> reply;
        m.invoke(channels::kUrlLauncher, {"launch", QVariantMap{{"url", "https://example.org"}}},
                 [&](MethodReply r) { reply = r; });
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->kind, MethodReply::Kind::NOT_IMPLEMENTED);
    }

    // The system cameras (and QtMultimedia with them) are opened by the first call that needs them, not when
    // the plug-in registers; then "availableCameras" answers with the system's list.
    void systemCamerasOpenOnFirstUse() {
        qputenv("PELWICK_CAMERA", "system");
        EngineProject project = EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        ViewController controller(720, 980, project);
        QVERIFY2(controller.engine(), qPrintable(controller.lastError()));
        host::RegisterNativePlugins(*controller.engine());
        qunsetenv("PELWICK_CAMERA");
        QVERIFY(!mapped("libQt6Multimedia"));
        QVERIFY(!mapped("libpelwick_camera_system"));
        std::optional<MethodReply> reply;
        controller.engine()->messenger().invoke(channels::kCamera, {"availableCameras", {}},
                                                [&](MethodReply r) { reply = r; });
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->kind, MethodReply::Kind::SUCCESS);
        QCOMPARE(reply->value.typeId(), QMetaType::QVariantList);
        QVERIFY(mapped("libpelwick_camera_system"));
        QVERIFY(mapped("libQt6Multimedia"));
    }

    void monotonicClockCountsFromBoot() {
        const int64_t a = pelwick_monotonic_clock_now_us();
        QTest::qWait(5);
        const int64_t b = pelwick_monotonic_clock_now_us();
        QVERIFY(a > 0);
        QVERIFY(b - a >= 4'000);
    }
};

QTEST_MAIN(TestPluginRegistration)
#include "tst_plugin_registration.moc"
