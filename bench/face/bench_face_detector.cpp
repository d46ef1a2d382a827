// The short-range face detector per 640 × 480 webcam frame (A, R, G, B bytes as the camera channel delivers
// them): the preparation of the inputs (letterbox of the whole frame and of its centred square, sampling,
// normalisation), the model with its decoding and merging on both, and the whole call, with XNNPACK and with
// the built-in kernels; then the same frame through the detection service (worker thread and back). Prints
// the model's share of the whole.
//   bench_face_detector [frames]
#include "face/face_detection_service.h"
#include "face/image_utils.h"
#include "face/short_range_detector.h"
#include "face/tflite_runtime.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace darnovi;

namespace {

using Clock = std::chrono::steady_clock;

// The median of `rounds` timings of one call each, in microseconds.
double medianUs(int rounds, const std::function<void()>& fn) {
    std::vector<double> t;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        fn();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The portrait of scripts/setup scaled into a 640 × 480 frame; grey noise when it is missing.
QByteArray frame640(bool* hasFace) {
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(QColor(128, 128, 128));
    const QImage astronaut(QStringLiteral(PELWICK_DEPS_DIR "/images/astronaut.png"));
    *hasFace = !astronaut.isNull();
    if (*hasFace) {
        QPainter painter(&frame);
        painter.drawImage(QRect(80, 0, 480, 480), astronaut);
    }
    QByteArray bytes(640 * 480 * 4, Qt::Uninitialized);
    for (int y = 0; y < 480; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        char* out = bytes.data() + size_t(y) * 640 * 4;
        for (int x = 0; x < 640; ++x, out += 4)
            out[0] = char(255), out[1] = char(qRed(line[x])), out[2] = char(qGreen(line[x])),
            out[3] = char(qBlue(line[x]));
    }
    return bytes;
}

void detector(const char* label, const QString& path, const InterpreterSettings& settings,
              const QByteArray& frame, int rounds) {
    QString error;
    TfLiteLibrary tflite;
    const auto d = ShortRangeFaceDetector::load(tflite, path, settings, &error);
    if (!d) {
        std::printf("  %s: %s\n", label, qPrintable(error));
        return;
    }
    // Each region the detector examines (the whole frame and its centred square) has its own input.
    const auto regions = ShortRangeDecoding::regionsOf(640, 480);
    std::vector<std::vector<float>> inputs(regions.size());
    std::vector<ResizeResult> letterboxes;
    for (size_t i = 0; i < regions.size(); ++i) {
        inputs[i].resize(size_t(kShortRangeInputSize) * kShortRangeInputSize * 3);
        letterboxes.push_back(*ImageUtils::letterboxArgbBytesToInput(640, 480, frame, kShortRangeInputSize,
                                                                     inputs[i].data(), regions[i]));
    }
    size_t faces = d->detectArgb(640, 480, frame).size();  // warm-up
    const double prepare = medianUs(rounds, [&] {
        for (size_t i = 0; i < regions.size(); ++i)
            ImageUtils::letterboxArgbBytesToInput(640, 480, frame, kShortRangeInputSize, inputs[i].data(),
                                                  regions[i]);
    });
    const double model = medianUs(rounds, [&] {
        for (size_t i = 0; i < regions.size(); ++i) d->detectInput(inputs[i], letterboxes[i]);
    });
    const double whole = medianUs(rounds, [&] { faces = d->detectArgb(640, 480, frame).size(); });
    std::printf(
        "  %-30s preparation %6.3f ms, model + decoding %6.3f ms, whole %6.3f ms (%zu face%s); "
        "model's share %4.1f %%\n",
        label, prepare / 1000, model / 1000, whole / 1000, faces, faces == 1 ? "" : "s", 100 * model / whole);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 201;
    qputenv("PELWICK_BLOBS_DIR", PELWICK_BIN_DIR "/blobs");
    qputenv("PELWICK_ASSETS_DIR", FACE_ASSETS_DIR);
    const QString path = QStringLiteral(FACE_ASSETS_DIR "/") + QLatin1String(kShortRangeModelAsset);
    bool hasFace = false;
    const QByteArray frame = frame640(&hasFace);
    std::printf(
        "short-range face detector, 640 x 480 A,R,G,B frame%s, median of %d calls (%d cores available)\n",
        hasFace ? " with the astronaut portrait" : " (portrait missing: grey)", rounds, availableCores());
    detector("XNNPACK, 1 thread:", path, {1, true, 1}, frame, rounds);
    detector("XNNPACK, 2 threads:", path, {2, true, 2}, frame, rounds);
    detector("built-in kernels, 1 thread:", path, {1, false, 1}, frame, rounds);

    // The service as the webcam page uses it: the frame goes to the worker thread and the answer comes back.
    TfLiteLibrary tflite;
    FaceDetectionService service(tflite, Platform::DESKTOP);
    service.setModelPath(QStringLiteral("/nonexistent/ulffd_landmark.tflite"));
    QCoro::waitFor(service.getFacesFromImageWin(640, 480, frame));  // loads the model
    if (service.detectorState() != DetectorState::READY) {
        std::printf("  service: %s\n", qPrintable(service.detectorError()));
        return 0;
    }
    bool found = false;
    const double round = medianUs(rounds, [&] {
        found = QCoro::waitFor(service.getFacesFromImageWin(640, 480, frame)).bbox.has_value();
    });
    std::printf("  %-30s %6.3f ms per frame (face %s)\n", "service round trip:", round / 1000,
                found ? "found" : "not found");
    return 0;
}
