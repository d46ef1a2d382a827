// Per-frame preparation of the detector input (scaling + conversion + normalisation) against libyuv doing
// the same work in the same order in the same run (the I420 planes scaled to the content area, then converted
// to RGB, then normalised), and the embedding model's time per call with the XNNPACK delegate against the
// built-in kernels (aim: the delegate no slower, its outputs within 1e-3 of theirs).
//   bench_face [frames]
#include "face/face_net_service.h"
#include "face/image_utils.h"
#include "face/tflite_runtime.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <libyuv.h>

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

    // The reference, libyuv doing the same work in the same order: the planes scaled (nearest neighbour) to
    // the content area, the scaled planes converted to RGB bytes inside the 320 x 240 picture (its black bars
    // written once, outside the timing), then every byte normalised by a plain loop.
    const auto g = ImageUtils::fitCameraFrame(f);
    const int cw = g->contentWidth, ch = g->contentHeight;
    const int dstOffset = (g->padY * 320 + g->padX) * 3;
    const int cuw = (cw + 1) / 2, cuh = (ch + 1) / 2;
    std::vector<uint8_t> sy(size_t(cw) * ch), su(size_t(cuw) * cuh), sv(size_t(cuw) * cuh);
    std::vector<uint8_t> rgb(320 * 240 * 3, 0);
    const double reference = medianUs(rounds, 20, [&] {
        libyuv::I420Scale(u8(f.planes[0]), f.planes[0].bytesPerRow, u8(f.planes[1]), f.planes[1].bytesPerRow,
                          u8(f.planes[2]), f.planes[2].bytesPerRow, w, h, sy.data(), cw, su.data(), cuw,
                          sv.data(), cuw, cw, ch, libyuv::kFilterNone);
        libyuv::I420ToRAW(sy.data(), cw, su.data(), cuw, sv.data(), cuw, rgb.data() + dstOffset, 320 * 3, cw,
                          ch);
        float* out = input.data();
        const uint8_t* in = rgb.data();
        for (size_t i = 0; i < rgb.size(); ++i) out[i] = float(in[i]) * (1.0f / 255.0f) - 0.5f;
        sink = sink + input[1000];
    });
    std::printf("frame %dx%d I420 -> detector input 320x240x3 float, content %dx%d (median per frame)\n", w,
                h, cw, ch);
    std::printf("  ours: scale + convert + normalise in one pass:                  %8.1f us\n", ours);
    std::printf("  reference, libyuv: I420Scale(none) -> I420ToRAW -> normalise:   %8.1f us\n", reference);
    std::printf("  ratio ours / libyuv: %.2f (aim: at most 1.5)\n", ours / reference);
}

void embeddingModel(int calls) {
    const QString path = QStringLiteral(FACE_ASSETS_DIR "/mobilefacenet.tflite");
    const int threads = std::min(4, availableCores());
    QRandomGenerator rng(7);
    RgbImage face(160, 200);
    for (auto& v : face.rgb) v = uint8_t(rng.bounded(256));
    const auto input = FaceNetService::preProcess(face, QRectF(QPointF(15, 0), QPointF(145, 200)));

    TfLiteLibrary tflite;
    double builtinUs = 0;  // the reference of the delegate's figures
    auto run = [&](const char* label, InterpreterSettings settings, std::vector<float>& out) {
        QString error;
        auto interpreter = TfLiteInterpreter::fromFile(tflite, path, settings, &error);
        if (!interpreter) {
            std::printf("  %s: %s\n", label, qPrintable(error));
            return 0.0;
        }
        FaceNetService service(tflite, Platform::DESKTOP);  // only for the batch handling of embed()
        std::vector<float> batch(2 * input->size(), 0.0f);
        std::copy(input->begin(), input->end(), batch.begin());
        std::vector<std::vector<float>> outputs;
        interpreter->run(batch.data(), batch.size(), outputs, &error);  // warm-up
        const double us =
            medianUs(calls, 1, [&] { interpreter->run(batch.data(), batch.size(), outputs, &error); });
        out.assign(outputs[0].begin(), outputs[0].begin() + 192);
        if (builtinUs > 0)
            std::printf("  %-36s %8.2f ms per call, %.2f of the built-in kernels' (aim: at most 1)\n", label,
                        us / 1000.0, us / builtinUs);
        else
            std::printf("  %-36s %8.2f ms per call (the reference)\n", label, us / 1000.0);
        return us;
    };
    std::printf("embedding model (MobileFaceNet, batch of 2, %d threads; %d cores available)\n", threads,
                availableCores());
    std::vector<float> builtin, xnn, xnn1;
    builtinUs = run("built-in kernels:", {threads, false, 1}, builtin);
    run("XNNPACK delegate:", {threads, true, threads}, xnn);
    run("XNNPACK delegate, 1 thread:", {1, true, 1}, xnn1);
    if (builtin.size() == 192 && xnn.size() == 192) {
        double diff = 0;
        for (size_t i = 0; i < 192; ++i) diff = std::max(diff, double(std::abs(builtin[i] - xnn[i])));
        std::printf("  largest |built-in - XNNPACK| over the 192 outputs: %.3g (aim: under 1e-3)\n", diff);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 41;
    qputenv("PELWICK_BLOBS_DIR", PELWICK_BIN_DIR "/blobs");
    framePreparation(640, 480, rounds);
    framePreparation(1280, 720, rounds);
    embeddingModel(21);
    return 0;
}
