// The plug-ins register in their fixed order, once per engine, and their channels answer.
#include "plugin_registrant.h"

#include "pelwick/channels.h"
#include "pelwick/engine.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"

#include <QGuiApplication>
#include <QTest>

#include <optional>

using namespace pelwick;

extern "C" int64_t pelwick_monotonic_clock_now_us(void);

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
