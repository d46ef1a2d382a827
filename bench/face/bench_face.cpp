// Per-frame preparation of the detector input (conversion + fitting + normalisation) against libyuv doing
// the same conversion and scaling in the same run, and the embedding model's time per call with the built-in
// kernels and with the XNNPACK delegate.
//   bench_face [frames]
#include "face/face_net_service.h"
#include "face/image_utils.h"
#include "face/tflite_runtime.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <libyuv.h>
#include <libyuv/scale_rgb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace darnovi;

namespace {

using Clock = std::chrono::steady_clock;

// The median of `rounds` timings of `batch` calls each, in microseconds per call.
double medianUs(int rounds, int batch, const std::function<void()>& fn) {
    std::vector<double> t;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < batch; ++i) fn();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / batch);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

CameraFrame i420Frame(int w, int h) {
    QRandomGenerator rng(42);
    CameraFrame f;
    f.format = FrameFormat::YUV420;
    f.width = w, f.height = h;
    auto plane = [&](int pw, int ph) {
        QByteArray b(pw * ph, 0);
        for (auto& c : b) c = char(rng.bounded(256));
        return FramePlane{b, pw, 1, pw, ph};
    };
    f.planes = {plane(w, h), plane((w + 1) / 2, (h + 1) / 2), plane((w + 1) / 2, (h + 1) / 2)};
    return f;
}

void framePreparation(int w, int h, int rounds) {
    const CameraFrame f = i420Frame(w, h);
    std::vector<float> input(320 * 240 * 3);
    volatile float sink = 0;
    auto u8 = [](const FramePlane& p) { return reinterpret_cast<const uint8_t*>(p.bytes.constData()); };

    // What the detector runs on a frame: one pass from the planes to the normalised input.
    const double ours = medianUs(rounds, 20, [&] {
        ImageUtils::fitCameraFrameToInput(f, input.data());
        sink = sink + input[1000];
    });
    const double fitOnly = medianUs(rounds, 20, [&] {
        const auto fitted = ImageUtils::fitCameraFrame(f);
        sink = sink + fitted->image.rgb[1000];
    });
    const double oursTwoStep = medianUs(rounds / 4 + 1, 5, [&] {
        const auto fitted = ImageUtils::copyResize(*ImageUtils::convertCameraImage(f));
        ImageUtils::toDetectorInput(fitted->image, input.data());
        sink = sink + input[1000];
    });

    // libyuv: the whole frame to RGB, then a nearest-neighbour scale into the content area.
    const auto g = ImageUtils::fitCameraFrame(f);
    const int cw = g->contentWidth, ch = 240 - 2 * g->padY, dstOffset = (g->padY * 320 + g->padX) * 3;
    std::vector<uint8_t> rgb(size_t(w) * h * 3), small(320 * 240 * 3, 0);
    const double yuvOnly = medianUs(rounds, 20, [&] {
        libyuv::I420ToRGB24(u8(f.planes[0]), f.planes[0].bytesPerRow, u8(f.planes[1]),
                            f.planes[1].bytesPerRow, u8(f.planes[2]), f.planes[2].bytesPerRow, rgb.data(),
                            w * 3, w, h);
        libyuv::RGBScale(rgb.data(), w * 3, w, h, small.data() + dstOffset, 320 * 3, cw, std::min(ch, 240),
                         libyuv::kFilterNone);
        sink = sink + small[1000];
    });
    RgbImage wrapped(320, 240);
    const double yuvNormalised = medianUs(rounds, 20, [&] {
        libyuv::I420ToRGB24(u8(f.planes[0]), f.planes[0].bytesPerRow, u8(f.planes[1]),
                            f.planes[1].bytesPerRow, u8(f.planes[2]), f.planes[2].bytesPerRow, rgb.data(),
                            w * 3, w, h);
        libyuv::RGBScale(rgb.data(), w * 3, w, h, wrapped.rgb.data() + dstOffset, 320 * 3, cw,
                         std::min(ch, 240), libyuv::kFilterNone);
        ImageUtils::toDetectorInput(wrapped, input.data());
        sink = sink + input[1000];
    });
    std::printf("frame %dx%d I420 -> detector input 320x240x3 float (median per frame)\n", w, h);
    std::printf("  ours, conversion + fitting + normalisation:          %8.1f us\n", ours);
    std::printf("  ours, conversion + fitting to RGB bytes only:        %8.1f us\n", fitOnly);
    std::printf("  ours, whole-frame conversion then fitting (2 steps): %8.1f us\n", oursTwoStep);
    std::printf("  libyuv I420ToRGB24 + RGBScale(none):                 %8.1f us\n", yuvOnly);
    std::printf("  libyuv as above + the same normalisation:            %8.1f us\n", yuvNormalised);
    std::printf("  ratio ours / libyuv: %.2f (against libyuv + normalisation: %.2f)\n", ours / yuvOnly,
                ours / yuvNormalised);
}

void embeddingModel(int calls) {
    const QString path = QStringLiteral(FACE_ASSETS_DIR "/mobilefacenet.tflite");
    const int threads = std::min(4, availableCores());
    QRandomGenerator rng(7);
    RgbImage face(160, 200);
    for (auto& v : face.rgb) v = uint8_t(rng.bounded(256));
    const auto input = FaceNetService::preProcess(face, QRectF(QPointF(15, 0), QPointF(145, 200)));

    auto run = [&](const char* label, InterpreterSettings settings, std::vector<float>& out) {
        QString error;
        auto interpreter = TfLiteInterpreter::fromFile(path, settings, &error);
        if (!interpreter) {
            std::printf("  %s: %s\n", label, qPrintable(error));
            return;
        }
        FaceNetService service;  // only for the batch handling of embed()
        std::vector<float> batch(2 * input->size(), 0.0f);
        std::copy(input->begin(), input->end(), batch.begin());
        std::vector<std::vector<float>> outputs;
        interpreter->run(batch.data(), batch.size(), outputs, &error);  // warm-up
        const double us =
            medianUs(calls, 1, [&] { interpreter->run(batch.data(), batch.size(), outputs, &error); });
        out.assign(outputs[0].begin(), outputs[0].begin() + 192);
        std::printf("  %-36s %8.2f ms per call\n", label, us / 1000.0);
    };
    std::printf("embedding model (MobileFaceNet, batch of 2, %d threads; %d cores available)\n", threads,
                availableCores());
    std::vector<float> builtin, xnn, xnn1;
    run("built-in kernels:", {threads, false, 1}, builtin);
    run("XNNPACK delegate:", {threads, true, threads}, xnn);
    run("XNNPACK delegate, 1 thread:", {1, true, 1}, xnn1);
    if (builtin.size() == 192 && xnn.size() == 192) {
        double diff = 0;
        for (size_t i = 0; i < 192; ++i) diff = std::max(diff, double(std::abs(builtin[i] - xnn[i])));
        std::printf("  largest |built-in - XNNPACK| over the 192 outputs: %.3g\n", diff);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 41;
    FacePaths::setBlobsDir(QStringLiteral(PELWICK_BIN_DIR "/blobs"));
    framePreparation(640, 480, rounds);
    framePreparation(1280, 720, rounds);
    embeddingModel(21);
    return 0;
}
