/*
 * Finds the most likely face in an image and returns its box in source pixels. Two detectors can
 * be loaded: a short-range one, which takes precedence and is given the image itself, and an
 * anchor model, whose input is fitted here first. For the anchor model, the predict methods fit
 * the picture to the input tensor, run the interpreter, decode the best anchor and map its box
 * back through the geometry of the fitting. The shapes are checked when a model is adopted, and
 * the decoding relies on that.
 */
#include "face/face_detection.h"

#include "face/anchors.h"
#include "face/face_log.h"
#include "face/short_range_detector.h"
#include "face/tflite_runtime.h"

#include <cmath>

namespace darnovi {

namespace {
// Three values per pixel: 320 × 240 × 3 = 230400 floats.
constexpr size_t kDetectorInputValues = size_t(kDetectorWidth) * kDetectorHeight * 3;
}  // namespace

// A refused interpreter is only logged, and the object then starts without a model; unlike
// loadModel(), this does not record a load error.
FaceDetection::FaceDetection(std::shared_ptr<TfLiteInterpreter> interpreter) {
    QString error;
    if (!adopt(std::move(interpreter), &error))
        faceLog(QStringLiteral("Error while creating interpreter: ") + error);
}

quintptr FaceDetection::address() const {
    if (_shortRange) return _shortRange->address();
    return _interpreter ? _interpreter->address() : 0;
}

// A failed load leaves an earlier interpreter in use, since adopt() replaces it only after all its
// checks. A loaded short-range detector keeps its precedence even when this succeeds.
bool FaceDetection::loadModel(TfLiteLibrary& library, const QString& path) {
    QString error;
    auto interpreter = TfLiteInterpreter::fromFile(library, path, InterpreterSettings{}, &error);
    if (!interpreter || !adopt(std::move(interpreter), &error)) {
        _loadError = error;
        faceLog(QStringLiteral("Error while creating interpreter: ") + error);
        return false;
    }
    _loadError.clear();
    return true;
}

bool FaceDetection::loadShortRangeModel(TfLiteLibrary& library, const QString& path) {
    QString error;
    auto detector = ShortRangeFaceDetector::load(library, path, &error);
    if (!detector) {
        _loadError = error;
        faceLog(QStringLiteral("Error while creating interpreter: ") + error);
        return false;
    }
    // Reached only with a working detector, so a failed load keeps the previous one. The anchor
    // model's interpreter is not released, but the predict methods no longer reach it.
    _shortRange = std::move(detector);
    _loadError.clear();
    faceLog(QStringLiteral("Interpreter inited"));
    return true;
}

namespace {
// Takes the first face, so the order in which the detector returns them decides. An error is
// logged but does not by itself discard faces that came with it.
std::optional<QRectF> best(const std::vector<DetectedFace>& faces, const QString& error) {
    if (!error.isEmpty()) faceLog(QStringLiteral("Face detection failed: ") + error);
    if (faces.empty()) return std::nullopt;
    return faces.front().box;
}
}  // namespace

bool FaceDetection::adopt(std::shared_ptr<TfLiteInterpreter> interpreter, QString* error) {
    if (!interpreter) {
        *error = QStringLiteral("no interpreter");
        return false;
    }
    // The decoding reads 4 values per anchor from output 0 and 2 from output 2: a model that gives fewer
    // would be read past its end, so it is refused here.
    const auto input = interpreter->inputCount() == 1 ? interpreter->inputShape(0) : std::vector<int>{};
    // A model with more or fewer than one input arrives here with an empty shape and is refused by
    // the same comparison.
    if (shapeElementCount(input) != kDetectorInputValues) {
        *error = QStringLiteral("the model's input is not 240 × 320 × 3");
        return false;
    }
    std::vector<std::vector<int>> shapes;
    std::vector<int> types;
    for (int i = 0; i < interpreter->outputCount(); ++i) {
        shapes.push_back(interpreter->outputShape(i));
        types.push_back(interpreter->outputType(i));
    }
    // With 3160 anchors this asks for 12640 values in output 0 and 6320 in output 2. The count is
    // tested first, because shapes[2] exists only from three outputs on.
    if (shapes.size() < 3 || shapeElementCount(shapes[0]) != size_t(kAnchorCount) * 4 ||
        shapeElementCount(shapes[2]) != size_t(kAnchorCount) * 2) {
        *error = QStringLiteral("the model's outputs do not match the %1 anchors").arg(kAnchorCount);
        return false;
    }
    // Members change only from here on, so a refused model leaves the current one and its shapes
    // untouched.
    _interpreter = std::move(interpreter);
    faceLog(QStringLiteral("Interpreter inited"));
    _outputShapes = std::move(shapes);
    _outputTypes = std::move(types);
    return true;
}

// With turnUpright the image is rotated before the detection, so the box is in the coordinates of
// the rotated image, not of the one passed in.
std::optional<QRectF> FaceDetection::predict(const RgbImage& image, bool turnUpright) const {
    if (!hasInterpreter()) {
        faceLog(QStringLiteral("Interpreter not initialized"));
        return std::nullopt;
    }
    if (_shortRange) {
        QString error;
        const auto faces = _shortRange->detect(turnUpright ? ImageUtils::rotateCcw(image) : image, &error);
        return best(faces, error);
    }
    std::optional<ResizeResult> fitted;
    if (turnUpright)
        fitted = ImageUtils::copyResize(ImageUtils::rotateCcw(image));
    else
        fitted = ImageUtils::copyResize(image);
    if (!fitted) return std::nullopt;
    return predictFitted(*fitted);
}

std::optional<QRectF> FaceDetection::predictFrame(const CameraFrame& frame) const {
    if (!hasInterpreter()) {
        faceLog(QStringLiteral("Interpreter not initialized"));
        return std::nullopt;
    }
    if (_shortRange) {
        QString error;
        const auto faces = _shortRange->detectFrame(frame, &error);
        return best(faces, error);
    }
    std::vector<float> input(kDetectorInputValues);
    // Writes the tensor straight from the frame; the returned geometry is needed later to map the
    // box back to frame coordinates.
    const auto geometry = ImageUtils::fitCameraFrameToInput(frame, input.data());
    if (!geometry) return std::nullopt;
    return _predictInput(*geometry, input);
}

std::optional<QRectF> FaceDetection::predictArgb(int width, int height, const QByteArray& bytes) const {
    if (!hasInterpreter()) {
        faceLog(QStringLiteral("Interpreter not initialized"));
        return std::nullopt;
    }
    if (_shortRange) {
        QString error;
        const auto faces = _shortRange->detectArgb(width, height, bytes, &error);
        return best(faces, error);
    }
    std::vector<float> input(kDetectorInputValues);
    const auto geometry = ImageUtils::fitArgbBytesToInput(width, height, bytes, input.data());
    if (!geometry) return std::nullopt;
    return _predictInput(*geometry, input);
}

// Serves the anchor model only: with a short-range detector loaded it gives nothing, even if an
// interpreter is present too.
std::optional<QRectF> FaceDetection::predictFitted(const ResizeResult& fitted) const {
    if (_shortRange) return std::nullopt;
    if (!_interpreter) {
        faceLog(QStringLiteral("Interpreter not initialized"));
        return std::nullopt;
    }
    // The size must fit the tensor exactly, and contentWidth is a divisor in mapToSource(), so
    // zero is refused here.
    if (fitted.image.width != kDetectorWidth || fitted.image.height != kDetectorHeight ||
        fitted.contentWidth <= 0)
        return std::nullopt;
    std::vector<float> input(kDetectorInputValues);
    ImageUtils::toDetectorInput(fitted.image, input.data());
    return _predictInput(fitted, input);
}

// Expects an interpreter to be present, which the callers check. Outputs 0 and 2 are read without
// a length check because adopt() has already compared their shapes with the anchor count.
std::optional<QRectF> FaceDetection::_predictInput(const ResizeResult& geometry,
                                                   const std::vector<float>& input) const {
    std::vector<std::vector<float>> outputs;
    QString error;
    if (!_interpreter->run(input.data(), input.size(), outputs, &error)) {
        faceLog(QStringLiteral("Face detection failed: ") + error);
        return std::nullopt;
    }
    const auto best = bestCandidate(outputs[0].data(), outputs[2].data(), kAnchorCount);
    if (!best) return std::nullopt;
    return mapToSource(*best, geometry);
}

// The softmax of two values, reduced to their difference: equal logits give 0.5, and a background
// of 0 with a face of 2 gives 1 / (1 + e^-2), about 0.88.
double FaceDetection::faceScore(double background, double face) {
    return 1.0 / (1.0 + std::exp(background - face));
}

// One pass keeps the highest score that isCandidate() accepts, and only that anchor's box is
// decoded. On equal scores the earlier anchor stays, because the comparison is strict. Overlapping
// boxes need no merging, as a single one is returned.
std::optional<FaceDetection::Candidate> FaceDetection::bestCandidate(const float* boxes, const float* logits,
                                                                     int anchorCount) {
    const auto& anchors = generateAnchors2();
    const int n = std::min(anchorCount, int(anchors.size()));
    Candidate best;
    for (int i = 0; i < n; ++i) {
        const double score = faceScore(logits[2 * i], logits[2 * i + 1]);
        if (isCandidate(score) && (best.index < 0 || score > best.score)) {
            best.index = i;
            best.score = score;
        }
    }
    if (best.index < 0) return std::nullopt;
    const Anchor& a = anchors[size_t(best.index)];
    const float* d = boxes + 4 * best.index;
    // The centre moves by a tenth of the anchor's size per unit, and the size grows exponentially.
    // For an anchor 0.2 wide, a first value of 1 shifts the centre by 0.02, and a third value of 5
    // makes the box e times as wide.
    const double cx = a[0] + double(d[0]) * 0.1 * a[2];
    const double cy = a[1] + double(d[1]) * 0.1 * a[3];
    const double w = a[2] * std::exp(double(d[2]) * 0.2);
    const double h = a[3] * std::exp(double(d[3]) * 0.2);
    best.x1 = cx - w / 2;
    best.y1 = cy - h / 2;
    best.x2 = best.x1 + w;
    best.y2 = best.y1 + h;
    return best;
}

QRectF FaceDetection::mapToSource(const Candidate& c, const ResizeResult& fitted) {
    // The inverse of the fitting's sampling, axis by axis. For a letterbox both factors are the same up to
    // the rounding of the content size; an image stretched from an aspect near 4 : 3 needs its own vertical
    // factor, or its boxes would be off by up to 4 % of its height.
    const double sx = double(fitted.sourceWidth) / fitted.contentWidth;
    const double sy = fitted.contentHeight > 0 ? double(fitted.sourceHeight) / fitted.contentHeight : sx;
    const double left = (c.x1 * kDetectorWidth - fitted.padX) * sx;
    // The padding comes off before scaling. A 1280 × 720 source fitted as 320 × 180 with padY 30
    // has sy = 4, so y1 = 0.5 becomes (120 - 30) * 4 = 360, the middle of the source.
    const double top = (c.y1 * kDetectorHeight - fitted.padY) * sy;
    const double right = (c.x2 * kDetectorWidth - fitted.padX) * sx;
    const double bottom = (c.y2 * kDetectorHeight - fitted.padY) * sy;
    // The box is not clipped: a face at the border can give negative coordinates or ones beyond
    // the source size.
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace darnovi
