// The plug-ins register in their fixed order, once per engine, and their channels answer.
#include "plugin_registrant.h"

#include "pelwick/channels.h"
#include "pelwick/engine.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"
#include "pelwick/zxing_module.h"
#include "pelwick_plugins/plugins.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <optional>

using namespace pelwick;
using darnovi::test::scaledMs;

// Declared by hand. With C linkage the linker compares only the name, so this signature has to be
// kept equal to the definition.
extern "C" int64_t pelwick_monotonic_clock_now_us(void);

namespace {
// Whether a library whose file name holds `name` is mapped into this process.
bool mapped(const char* name) {
    // Looks for a plain substring anywhere in the list of mappings, so `name` must be distinctive;
    // a leading slash, as in "/libapp.so", ties it to the start of a file name. If the list cannot
    // be opened the answer is false, the same as for "not mapped".
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// The application's "account_barcode" drawing, through its image provider in the engine's QML.
QImage drawnBarcode(QQmlEngine& qml, const QString& value) {
    // Creating the QML singleton is what installs the provider, so it is asked for only when the
    // provider is missing, and the lookup is then repeated. A provider still missing gives a null
    // image, which callers also get for a code that was not drawn.
    if (!qml.imageProvider(QStringLiteral("barcode")))  // installed by the singleton
        qml.singletonInstance<QObject*>(qmlTypeId("Darnovi", 1, 0, "DocumentBarcodes"));
    auto* provider = static_cast<QQuickImageProvider*>(qml.imageProvider(QStringLiteral("barcode")));
    if (!provider) return QImage();
    QSize size;
    // The value is JSON, and its quotes and braces are percent-encoded to make it fit an image id:
    // `{"` becomes `%7B%22`. The encoded text is pure ASCII, so fromLatin1 loses nothing.
    return provider->requestImage(QStringLiteral("0/") + QString::fromLatin1(QUrl::toPercentEncoding(value)),
                                  &size, QSize());
}

// The barcode reader's answer for a grey picture.
MethodReply decoded(Messenger& m, const QImage& picture) {
    // One byte per pixel, but QImage pads each line to a multiple of four bytes: a picture 65 wide
    // has lines of 68. That is why the stride is sent beside the width.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::optional<MethodReply> reply;
    m.invoke(channels::kBarcodeReader,
             {"decodeImageBuffer",
              QVariantMap{
                  {"bytes", QByteArray(reinterpret_cast<const char*>(grey.constBits()), grey.sizeInBytes())},
                  {"width", grey.width()},
                  {"height", grey.height()},
                  {"stride", grey.bytesPerLine()},
                  {"format", 2}}},
             [&](MethodReply r) { reply = r; });
    // QTRY macros return without a value and cannot be used in a function that has a result, so
    // this waits with qWaitFor. A time-out becomes an error reply, which fails the callers'
    // comparison with SUCCESS.
    if (!QTest::qWaitFor([&] { return reply.has_value(); }, scaledMs(5000)))
        return MethodReply::error(QStringLiteral("NoAnswer"));
    return *reply;
}
}  // namespace

// The checks with `mapped` look at the whole process, not at one engine. A test that loads the
// camera or zxing libraries earlier in the run would break the checks that they are not there yet,
// so the order of the tests matters.
class TestPluginRegistration : public QObject {
    Q_OBJECT
private slots:
    void orderAndOnce() {
        struct RecordingRegistry {
            QStringList keys;
            std::optional<ViewController>* unused = nullptr;
            // Stands in for the engine and notes each key in the order it is asked for.
            PluginRegistrar* registrarForPlugin(const QString& key) {
                keys << key;
                return nullptr;  // the recording entries below never touch it
            }
        } registry;
        // Static so that the entry lambda can reach it without a capture; cleared because it
        // outlives a single run of the test.
        static QStringList calls;
        calls.clear();
        std::vector<host::NativePlugin> recorded;
        // Takes the real keys in their real order but replaces each entry, so no plug-in is
        // actually set up. The ten calls counted below show that each entry ran once.
        for (const host::NativePlugin& p : host::NativePlugins())
            recorded.push_back({p.key, [](PluginRegistrar*) { calls << "entry"; }});
        host::RegisterPlugins(registry, recorded);
        const QStringList expected = {"CameraPlugin",         "FileSelectorPlugin",  "MessagingCorePlugin",
                                      "BarcodeReaderPlugin",  "SecureStoragePlugin", "GeolocationPlugin",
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
        for (const char* channel :
             {channels::kCamera, channels::kFileSelector, channels::kBarcodeReader, channels::kSecureStorage,
              channels::kGeolocation, channels::kInference, channels::kUrlLauncher, channels::kWebView})
            QVERIFY2(m.hasMethodHandler(channel), channel);
        std::optional<MethodReply> reply;
        m.invoke(channels::kUrlLauncher, {"launch", QVariantMap{{"url", "https://example.org"}}},
                 [&](MethodReply r) { reply = r; });
        QTRY_VERIFY(reply.has_value());
        // The check above has shown that this channel has a handler, so the refusal comes from the
        // handler and not from an unknown channel.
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
        // The variable is set only around the registration. The call below still opens the system
        // cameras, so the choice is made when the plug-in registers and only the loading waits.
        qunsetenv("PELWICK_CAMERA");
        QVERIFY(!mapped("libQt6Multimedia"));
        QVERIFY(!mapped("libpelwick_camera_system"));
        std::optional<MethodReply> reply;
        controller.engine()->messenger().invoke(channels::kCamera, {"availableCameras", {}},
                                                [&](MethodReply r) { reply = r; });
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->kind, MethodReply::Kind::SUCCESS);
        // Only the type is compared: a machine without cameras may answer with an empty list.
        QCOMPARE(reply->value.typeId(), QMetaType::QVariantList);
        QVERIFY(mapped("libpelwick_camera_system"));
        QVERIFY(mapped("libQt6Multimedia"));
    }

    // zxing-cpp is not loaded with the application library or the plug-ins: the first barcode drawn with it
    // loads it (the codes drawn without it do not), and the reader reads what the application drew.
    void zxingOpensOnFirstUse() {
        if (!qEnvironmentVariableIsEmpty(pelwick::kZxingModuleSetting))
            QSKIP("zxing's module is replaced here");
        EngineProject project = EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        ViewController controller(720, 980, project);
        QVERIFY2(controller.engine(), qPrintable(controller.lastError()));
        host::RegisterNativePlugins(*controller.engine());
        // These two must be mapped already; otherwise the absence of zxing below would say nothing
        // about them.
        QVERIFY(mapped("/libapp.so"));
        QVERIFY(mapped("libpelwick_barcode_reader_plugin"));
        QVERIFY(!mapped("libZXing"));
        QQmlEngine& qml = controller.engine()->qmlEngine();
        // These four formats are drawn without zxing, so the two checks after the loop must still
        // find it unloaded.
        for (const char* own :
             {R"({"format":"EAN5","payload":"52495"})", R"({"format":"EAN2","payload":"12"})",
              R"({"format":"Telepen","payload":"AB"})", R"({"format":"RM4SCC","payload":"B15AJ6T"})"})
            QVERIFY2(!drawnBarcode(qml, QString::fromUtf8(own)).isNull(), own);
        QVERIFY(!mapped("libZXing"));
        QVERIFY(!mapped("libpelwick_zxing"));

        const QImage qr = drawnBarcode(qml, R"({"format":"QR","payload":"ACC-1"})");
        QVERIFY(!qr.isNull());
        QVERIFY(mapped("libpelwick_zxing"));
        QVERIFY(mapped("libZXing"));
        QVERIFY(!drawnBarcode(qml, R"({"format":"Code128","payload":"ACC-1"})").isNull());

        // A white margin of 40 pixels on each side, 80 in each direction, because a QR code needs
        // a quiet zone around it to be found.
        QImage page(qr.width() + 80, qr.height() + 80, QImage::Format_RGB32);
        page.fill(Qt::white);
        // The painter is a temporary and finishes at the end of this statement, before the page is
        // read.
        QPainter(&page).drawImage(40, 40, qr);
        const MethodReply reply = decoded(controller.engine()->messenger(), page);
        QCOMPARE(reply.kind, MethodReply::Kind::SUCCESS);
        const QVariantList codes = reply.value.toList();
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes[0].toMap().value("barcodeText").toString(), QStringLiteral("ACC-1"));
        QCOMPARE(codes[0].toMap().value("barcodeFormat").toString(), QStringLiteral("QRCode"));
    }

    // Without zxing's module (run in a process of its own, which names a module that is not there): a code
    // that needs it is shown as its text, a frame reads as one without a code, each side warns once.
    void withoutZxingModule() {
        // The same function plays both parts. With the variable unset it starts this program again
        // for this one test, with the variable set, and judges the output; with it set, it goes on
        // to the real checks. The child therefore never starts another.
        if (qEnvironmentVariableIsEmpty(pelwick::kZxingModuleSetting)) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(pelwick::kZxingModuleSetting),
                       QStringLiteral("/nonexistent/libpelwick_zxing.so"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("withoutZxingModule")});
            QVERIFY(child.waitForFinished(scaledMs(120'000)));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
            // The exit code is also 0 when a test is skipped, so the PASS line is required as
            // well.
            QVERIFY2(output.contains("PASS   : TestPluginRegistration::withoutZxingModule"),
                     output.constData());
            return;
        }
        EngineProject project = EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        ViewController controller(720, 980, project);
        QVERIFY2(controller.engine(), qPrintable(controller.lastError()));
        host::RegisterNativePlugins(*controller.engine());
        // Each ignoreMessage uses up one matching warning and fails the test if none comes.
        // Together with failOnWarning this means exactly one from each side: the first round of
        // the loop gives them, and the second must stay silent.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^barcodes: zxing cannot be opened"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^barcode reader: zxing cannot be opened"));
        QTest::failOnWarning(QRegularExpression("zxing"));
        QQmlEngine& qml = controller.engine()->qmlEngine();
        for (int i = 0; i < 2; ++i) {
            QVERIFY(drawnBarcode(qml, R"({"format":"QR","payload":"ACC-1"})").isNull());
            QVERIFY(!drawnBarcode(qml, R"({"format":"Telepen","payload":"AB"})").isNull());
            QImage blank(64, 64, QImage::Format_RGB32);
            blank.fill(Qt::white);
            const MethodReply reply = decoded(controller.engine()->messenger(), blank);
            QCOMPARE(reply.kind, MethodReply::Kind::SUCCESS);
            QCOMPARE(reply.value.toList().size(), 0);
        }
        QVERIFY(!mapped("libZXing"));
    }

    void monotonicClockCountsFromBoot() {
        const int64_t a = pelwick_monotonic_clock_now_us();
        QTest::qWait(5);
        const int64_t b = pelwick_monotonic_clock_now_us();
        QVERIFY(a > 0);
        // The clock counts microseconds, so 5 ms is 5'000; the bound of 4'000 leaves room for a
        // timer that fires a little early. There is no upper bound, since a busy machine can wait
        // much longer.
        QVERIFY(b - a >= 4'000);
    }
};

// Unlike a guiless main, this makes a GUI application, which the engine's window and the drawing
// need.
QTEST_MAIN(TestPluginRegistration)
#include "tst_plugin_registration.moc"
