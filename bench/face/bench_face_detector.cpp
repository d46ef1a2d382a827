// The short-range face detector per 640 × 480 webcam frame (A, R, G, B bytes as the camera channel delivers
// them): the preparation of the inputs (letterbox of the whole frame and of its centred square, sampling,
// normalisation), the model with its decoding and merging on both, and the whole call, with XNNPACK and with
// the built-in kernels; then the same frame through the detection service (worker thread and back).
//
// Reference: the same model on the same frame run by the TensorFlow Lite interpreter called directly through
// its C functions (the library opened and its functions declared here, as the application opens it), with the
// same thread count and delegate: per frame, the same input preparation, copying each region's input in and
// the interpreter's invoke. Ours / reference is the cost of everything around the interpreter: the copy of
// the outputs, the decoding and merging (and for the service, the worker thread). Aim: whole call at most
// 1.10× the reference, service round trip at most 1.25×.
//   bench_face_detector [frames]
#include "bench_output.h"
#include "face/face_detection_service.h"
#include "face/image_utils.h"
#include "face/short_range_detector.h"
#include "face/tflite_runtime.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <dlfcn.h>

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

// The interpreter of the TensorFlow Lite C library, driven directly: no wrapper of ours between the call
// and the library, only the application's input preparation before it.
class DirectInterpreter {
public:
    DirectInterpreter(const QString& libraryPath, const QString& modelPath,
                      const InterpreterSettings& settings) {
        open(libraryPath, modelPath, settings);
    }
    ~DirectInterpreter() {
        if (_interpreter) _c.interpreterDelete(_interpreter);
        if (_delegate) _c.xnnpackDelete(_delegate);
        if (_options) _c.optionsDelete(_options);
        if (_model) _c.modelDelete(_model);
    }
    DirectInterpreter(const DirectInterpreter&) = delete;
    DirectInterpreter& operator=(const DirectInterpreter&) = delete;

    const QString& error() const { return _error; }
    bool run(const std::vector<float>& input) {
        return _c.copyFromBuffer(_input, input.data(), input.size() * sizeof(float)) == 0 &&
               _c.invoke(_interpreter) == 0;
    }

private:
    struct Opaque;
    struct Functions {
        Opaque* (*modelCreate)(const void*, size_t);
        void (*modelDelete)(Opaque*);
        Opaque* (*optionsCreate)();
        void (*optionsDelete)(Opaque*);
        void (*optionsSetNumThreads)(Opaque*, int32_t);
        void (*optionsAddDelegate)(Opaque*, Opaque*);
        Opaque* (*interpreterCreate)(const Opaque*, const Opaque*);
        void (*interpreterDelete)(Opaque*);
        int (*allocateTensors)(Opaque*);
        Opaque* (*inputTensor)(const Opaque*, int32_t);
        int (*copyFromBuffer)(Opaque*, const void*, size_t);
        int (*invoke)(Opaque*);
        Opaque* (*xnnpackCreate)(const void*);
        void (*xnnpackDelete)(Opaque*);
    };

    void open(const QString& libraryPath, const QString& modelPath, const InterpreterSettings& settings) {
        _handle = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!_handle) return fail(QString::fromLocal8Bit(dlerror()));
        if (!resolveAll()) return;
        QFile file(modelPath);
        if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1").arg(modelPath));
        _bytes = file.readAll();
        _model = _c.modelCreate(_bytes.constData(), size_t(_bytes.size()));
        if (!_model) return fail(QStringLiteral("the model cannot be read"));
        _options = _c.optionsCreate();
        _c.optionsSetNumThreads(_options, settings.threads);
        if (settings.xnnpack) {
            if (!_c.xnnpackCreate) return fail(QStringLiteral("the library has no XNNPACK delegate"));
            // The 2.9 delegate options: int32 num_threads first, the rest zeroed for the defaults.
            alignas(8) std::array<unsigned char, 64> options{};
            const int32_t threads = settings.xnnpackThreads;
            std::memcpy(options.data(), &threads, sizeof threads);
            _delegate = _c.xnnpackCreate(options.data());
            if (!_delegate) return fail(QStringLiteral("the XNNPACK delegate cannot be created"));
            _c.optionsAddDelegate(_options, _delegate);
        }
        _interpreter = _c.interpreterCreate(_model, _options);
        if (!_interpreter || _c.allocateTensors(_interpreter) != 0)
            return fail(QStringLiteral("the interpreter cannot be made"));
        _input = _c.inputTensor(_interpreter, 0);
    }

    template <class Fn>
    bool resolve(const char* name, Fn& slot) {
        slot = reinterpret_cast<Fn>(dlsym(_handle, name));
        if (!slot && _error.isEmpty())
            _error = QStringLiteral("the library has no %1").arg(QLatin1String(name));
        return slot != nullptr;
    }
    bool resolveAll() {
        resolve("TfLiteModelCreate", _c.modelCreate);
        resolve("TfLiteModelDelete", _c.modelDelete);
        resolve("TfLiteInterpreterOptionsCreate", _c.optionsCreate);
        resolve("TfLiteInterpreterOptionsDelete", _c.optionsDelete);
        resolve("TfLiteInterpreterOptionsSetNumThreads", _c.optionsSetNumThreads);
        resolve("TfLiteInterpreterOptionsAddDelegate", _c.optionsAddDelegate);
        resolve("TfLiteInterpreterCreate", _c.interpreterCreate);
        resolve("TfLiteInterpreterDelete", _c.interpreterDelete);
        resolve("TfLiteInterpreterAllocateTensors", _c.allocateTensors);
        resolve("TfLiteInterpreterGetInputTensor", _c.inputTensor);
        resolve("TfLiteTensorCopyFromBuffer", _c.copyFromBuffer);
        resolve("TfLiteInterpreterInvoke", _c.invoke);
        if (!_error.isEmpty()) return false;
        _c.xnnpackCreate =
            reinterpret_cast<decltype(_c.xnnpackCreate)>(dlsym(_handle, "TfLiteXNNPackDelegateCreate"));
        _c.xnnpackDelete =
            reinterpret_cast<decltype(_c.xnnpackDelete)>(dlsym(_handle, "TfLiteXNNPackDelegateDelete"));
        if (!_c.xnnpackDelete) _c.xnnpackCreate = nullptr;
        return true;
    }
    void fail(QString why) {
        if (_error.isEmpty()) _error = std::move(why);
    }

    void* _handle = nullptr;  // opened with RTLD_NODELETE, as the application opens it: never closed
    Functions _c{};
    QString _error;
    QByteArray _bytes;
    Opaque* _model = nullptr;
    Opaque* _options = nullptr;
    Opaque* _delegate = nullptr;
    Opaque* _interpreter = nullptr;
    Opaque* _input = nullptr;
};

// The reference's work for one frame: for each region the detector examines, the same preparation of its
// input, then the input copied in and the interpreter's invoke.
class Reference {
public:
    Reference(const QString& path, const InterpreterSettings& settings, const QByteArray& frame)
        : _direct(TfLiteLibrary::libraryPath(), path, settings),
          _frame(frame),
          _regions(ShortRangeDecoding::regionsOf(640, 480)),
          _inputs(_regions.size(),
                  std::vector<float>(size_t(kShortRangeInputSize) * kShortRangeInputSize * 3)) {
        if (_direct.error().isEmpty()) frameOnce();  // warm-up
    }
    // Empty when it ran every time.
    QString error() const {
        return !_direct.error().isEmpty() ? _direct.error() : _failed ? kFailed : QString();
    }
    void frameOnce() {
        for (size_t i = 0; i < _regions.size(); ++i) {
            ImageUtils::letterboxArgbBytesToInput(640, 480, _frame, kShortRangeInputSize, _inputs[i].data(),
                                                  _regions[i]);
            if (!_direct.run(_inputs[i])) _failed = true;
        }
    }

private:
    inline static const QString kFailed = QStringLiteral("the interpreter's invoke failed");
    DirectInterpreter _direct;
    const QByteArray& _frame;
    const std::vector<QRect> _regions;
    std::vector<std::vector<float>> _inputs;
    bool _failed = false;
};

// Ours and the reference timed in turns, a frame each, so that the load of a shared machine falls on both
// alike; prints the reference beside ours.
void compare(int rounds, const std::function<void()>& ours, Reference& reference, double aim) {
    if (!reference.error().isEmpty()) {
        std::fprintf(benchout::figures(), "  reference: %s\n", qPrintable(reference.error()));
        return;
    }
    std::vector<double> oursUs, referenceUs;
    for (int r = 0; r < rounds; ++r) {
        oursUs.push_back(medianUs(1, ours));
        referenceUs.push_back(medianUs(1, [&] { reference.frameOnce(); }));
    }
    std::sort(oursUs.begin(), oursUs.end());
    std::sort(referenceUs.begin(), referenceUs.end());
    const double o = oursUs[oursUs.size() / 2], ref = referenceUs[referenceUs.size() / 2];
    if (!reference.error().isEmpty()) {
        std::fprintf(benchout::figures(), "  reference: %s\n", qPrintable(reference.error()));
        return;
    }
    std::fprintf(benchout::figures(),
                 "  %-30s ours %6.3f ms, reference %6.3f ms: ours / reference %.2f (aim: at most %.2f)\n", "",
                 o / 1000, ref / 1000, o / ref, aim);
}

// Ours for one way of running the model, then the whole call and the reference in turns.
void detector(const char* label, const QString& path, const InterpreterSettings& settings,
              const QByteArray& frame, int rounds) {
    QString error;
    TfLiteLibrary tflite;
    const auto d = ShortRangeFaceDetector::load(tflite, path, settings, &error);
    if (!d) {
        std::fprintf(benchout::figures(), "  %s: %s\n", label, qPrintable(error));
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
    std::fprintf(benchout::figures(),
                 "  %-30s preparation %6.3f ms, model + decoding %6.3f ms, whole %6.3f ms (%zu face%s); "
                 "model's share %4.1f %%\n",
                 label, prepare / 1000, model / 1000, whole / 1000, faces, faces == 1 ? "" : "s",
                 100 * model / whole);
    Reference reference(path, settings, frame);
    compare(
        rounds, [&] { d->detectArgb(640, 480, frame); }, reference, 1.10);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchout::quietProgram();  // the face pipeline logs each model it loads
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 201;
    qputenv("PELWICK_BLOBS_DIR", PELWICK_BIN_DIR "/blobs");
    qputenv("PELWICK_ASSETS_DIR", FACE_ASSETS_DIR);
    const QString path = QStringLiteral(FACE_ASSETS_DIR "/") + QLatin1String(kShortRangeModelAsset);
    bool hasFace = false;
    const QByteArray frame = frame640(&hasFace);
    std::fprintf(
        benchout::figures(),
        "short-range face detector, 640 x 480 A,R,G,B frame%s, median of %d calls (%d cores available)\n",
        hasFace ? " with the astronaut portrait" : " (portrait missing: grey)", rounds, availableCores());
    detector("XNNPACK, 1 thread:", path, {1, true, 1}, frame, rounds);
    detector("XNNPACK, 2 threads:", path, {2, true, 2}, frame, rounds);
    detector("built-in kernels, 1 thread:", path, {1, false, 1}, frame, rounds);

    // The service as the webcam page uses it (XNNPACK, 1 thread): the frame goes to the worker thread and the
    // answer comes back.
    TfLiteLibrary tflite;
    FaceDetectionService service(tflite, Platform::DESKTOP);
    service.setModelPath(QStringLiteral("/nonexistent/ulffd_landmark.tflite"));
    QCoro::waitFor(service.getFacesFromImageWin(640, 480, frame));  // loads the model
    if (service.detectorState() != DetectorState::READY) {
        std::fprintf(benchout::figures(), "  service: %s\n", qPrintable(service.detectorError()));
        return 0;
    }
    bool found = false;
    const double round = medianUs(rounds, [&] {
        found = QCoro::waitFor(service.getFacesFromImageWin(640, 480, frame)).bbox.has_value();
    });
    std::fprintf(benchout::figures(), "  %-30s %6.3f ms per frame (face %s)\n",
                 "service round trip:", round / 1000, found ? "found" : "not found");
    Reference reference(path, {1, true, 1}, frame);
    compare(
        rounds, [&] { QCoro::waitFor(service.getFacesFromImageWin(640, 480, frame)); }, reference, 1.25);
    return 0;
}
