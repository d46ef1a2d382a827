// 1280 × 720 "frame_available" messages through the camera channel, WebcamBridge and the webcam page, in QR
// mode (the barcode reader) and in photo mode (face detection), each against the same work called directly on
// the same bytes in the same run; and the mark photo (853 × 480 JPEG at quality 100, Base64) against
// QImage::scaled plus QImageWriter on the same frame.
//   bench_webcam [frames] [detector model | short-range]
// Without a model argument the photo mode runs the generated test detector (tests/face_models), when built,
// and the short-range detector, when its model is installed.
#include "bench_output.h"
#include "face/face_detection_service.h"
#include "face/tflite_runtime.h"
#include "marks/scanner_screen_windows_state.h"
#include "platform/console.h"
#include "platform/webcam_bridge.h"

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "pelwick/plugin_registrar.h"
#include "pelwick/task_runner.h"
#include "pelwick_plugins/plugins.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace darnovi;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1280, kH = 720;

double medianOf(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// A camera frame without a code or a face: smooth shading with some noise, A,R,G,B.
QByteArray benchFrame() {
    QRandomGenerator rng(7);
    QByteArray bytes(kW * kH * 4, Qt::Uninitialized);
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x, p += 4) {
            const int base = (x * 255 / kW + y * 255 / kH) / 2;
            p[0] = 255;
            p[1] = uchar(std::clamp(base + int(rng.bounded(24)) - 12, 0, 255));
            p[2] = uchar(std::clamp(base / 2 + int(rng.bounded(24)) - 12, 0, 255));
            p[3] = uchar(std::clamp(255 - base + int(rng.bounded(24)) - 12, 0, 255));
        }
    return bytes;
}

// The camera plug-in's side for one 1280 × 720 camera; frames are sent by the bench itself.
void benchCamera(pelwick::Messenger& messenger) {
    messenger.setMethodHandler(
        pelwick::channels::kCamera, [](const pelwick::MethodCall& call, pelwick::MethodResponder r) {
            if (call.method == "availableCameras")
                return r.success(QVariantList{
                    QVariantMap{{"name", "Bench"}, {"lensFacing", "front"}, {"sensorOrientation", 0}}});
            if (call.method == "create") return r.success(QVariantMap{{"cameraId", 1}});
            if (call.method == "initialize")
                return r.success(QVariantMap{{"previewWidth", double(kW)}, {"previewHeight", double(kH)}});
            r.success();
        });
}

// Opens the page's camera and answers the camera's channel.
QString openPage(WebcamBridge& bridge, ScannerScreenWindowsState& page) {
    page.start();
    while (!page.initialized()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return bridge.cameraChannelName(page.cameraId());
}

// Microseconds for one frame through the page: one "frame_available" sent, until the page has handled it.
double throughPage(pelwick::Messenger& messenger, const QString& channel, ScannerScreenWindowsState& page,
                   const QByteArray& frame) {
    bool handled = false;
    auto c = QObject::connect(&page, &ScannerScreenWindowsState::frameHandled, [&] { handled = true; });
    const auto start = Clock::now();
    messenger.invoke(channel,
                     {QStringLiteral("frame_available"), QVariantMap{{QStringLiteral("bytes"), frame}}}, {});
    while (!handled) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double timed(const std::function<void()>& fn) {
    const auto start = Clock::now();
    fn();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Both ways take turns frame by frame, so that the machine's load weighs on them alike.
void qrMode(const QByteArray& frame, int frames) {
    pelwick::TaskRunner runner;
    pelwick::Messenger messenger(runner);
    benchCamera(messenger);
    pelwick::PluginRegistrar registrar(messenger, QStringLiteral("BarcodeReaderPlugin"));
    BarcodeReaderPluginRegisterWithRegistrar(&registrar);
    WebcamBridge bridge(&messenger);
    TfLiteLibrary tflite;
    FaceDetectionService faces(tflite, Platform::DESKTOP);
    ScannerScreenWindowsState page(bridge, faces, &messenger, false);
    const QString channel = openPage(bridge, page);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    std::vector<double> viaPage, direct;
    size_t found = 0;
    for (int i = 0; i < frames; ++i) {
        viaPage.push_back(throughPage(messenger, channel, page, frame));
        direct.push_back(timed([&] {
            const ZXing::ImageView view(reinterpret_cast<const uint8_t*>(frame.constData()), kW, kH,
                                        ZXing::ImageFormat::XRGB, kW * 4, 4);
            found += ZXing::ReadBarcodes(view, hints).size();
        }));
    }
    const double a = medianOf(viaPage), b = medianOf(direct);
    std::fprintf(
        benchout::figures(),
        "QR mode, %d × %d:    page %.0f us/frame, zxing-cpp directly %.0f us/frame, ratio %.3f (aim <= "
        "1.1)%s\n",
        kW, kH, a, b, a / b, found ? " [codes found]" : "");
}

void photoMode(const QByteArray& frame, int frames, const QString& model) {
    pelwick::TaskRunner runner;
    pelwick::Messenger messenger(runner);
    benchCamera(messenger);
    WebcamBridge bridge(&messenger);
    TfLiteLibrary tflite;
    FaceDetectionService faces(tflite, Platform::DESKTOP);
    // "short-range": the short-range detector the service runs when the other model is absent.
    faces.setModelPath(
        model == QLatin1String("short-range") ? QStringLiteral("/nonexistent/ulffd_landmark.tflite") : model);
    QCoro::waitFor(faces.initialize());
    faces.waitForIdle();
    ScannerScreenWindowsState page(bridge, faces, &messenger, true);
    const QString channel = openPage(bridge, page);
    std::vector<double> viaPage, direct, predict;
    for (int i = 0; i < frames; ++i) {
        viaPage.push_back(throughPage(messenger, channel, page, frame));
        direct.push_back(timed([&] { (void)QCoro::waitFor(faces.getFacesFromImageWin(kW, kH, frame)); }));
        predict.push_back(timed([&] { (void)faces.detector()->predictArgb(kW, kH, frame); }));
    }
    const double a = medianOf(viaPage), b = medianOf(direct), c = medianOf(predict);
    std::fprintf(
        benchout::figures(),
        "photo mode, %d × %d: page %.0f us/frame, detection service directly %.0f us/frame, ratio %.3f "
        "(aim <= 1.1); detector alone %.0f us/frame (%s)\n",
        kW, kH, a, b, a / b, c, qPrintable(QFileInfo(model).fileName()));
}

void markPhoto(const QByteArray& frame, int rounds) {
    std::vector<double> ours, reference;
    qsizetype sizeOurs = 0, sizeRef = 0;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        const QByteArray base64 =
            FaceDetectionService::preprocessCameraImageForMark(kW, kH, frame).toBase64();
        ours.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        sizeOurs = base64.size();

        start = Clock::now();
        // The same bytes seen as a 32-bit picture (the channel order differs, the work does not), scaled to
        // 853 × 480 and written as JPEG at quality 100.
        const QImage wrapped(reinterpret_cast<const uchar*>(frame.constData()), kW, kH, kW * 4,
                             QImage::Format_RGB32);
        const QImage scaled = wrapped.scaled(853, 480, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        writer.setQuality(100);
        writer.write(scaled);
        const QByteArray refBase64 = jpeg.toBase64();
        reference.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        sizeRef = refBase64.size();
    }
    const double a = medianOf(ours), b = medianOf(reference);
    std::fprintf(
        benchout::figures(),
        "mark photo 853 × 480 JPEG q100 Base64: ours %.0f us, QImage::scaled + QImageWriter %.0f us, ratio "
        "%.3f"
        " (aim <= 1.5); %lld / %lld Base64 bytes\n",
        a, b, a / b, static_cast<long long>(sizeOurs), static_cast<long long>(sizeRef));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchout::quietProgram();  // the page prints every detection
    const int frames = argc > 1 ? std::max(5, atoi(argv[1])) : 40;
    const QString model =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(FACE_MODELS_DIR "/detector_patch.tflite");
    const QByteArray frame = benchFrame();
    qputenv("PELWICK_BLOBS_DIR", PELWICK_BIN_DIR "/blobs");
    qputenv("PELWICK_ASSETS_DIR", FACE_ASSETS_DIR);
    qrMode(frame, frames);
    if (QFileInfo::exists(model))
        photoMode(frame, frames, model);
    else
        std::fprintf(benchout::figures(), "photo mode: no detector model at %s\n", qPrintable(model));
    if (argc <= 2 && QFileInfo::exists(QStringLiteral(FACE_ASSETS_DIR "/face_detection_short_range.tflite")))
        photoMode(frame, frames, QStringLiteral("short-range"));
    markPhoto(frame, std::max(10, frames / 2));
    return 0;
}
