#pragma once
// The face detector: a single-shot model over a letterboxed 320 × 240 input, decoded against the anchor
// table. Only the best-scoring face is reported, in pixels of the image it was given.
#include "face/image_utils.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace darnovi {

class TfLiteInterpreter;
class TfLiteLibrary;
class ShortRangeFaceDetector;

inline constexpr const char* kDetectorModelAsset = "ulffd_landmark.tflite";
inline constexpr double kFaceScoreThreshold = 0.7;

class FaceDetection {
public:
    // A detector without an interpreter: every prediction finds no face until a model is loaded.
    FaceDetection() = default;
    // Wraps an interpreter that exists already; usable at once when its outputs fit the anchor table.
    explicit FaceDetection(std::shared_ptr<TfLiteInterpreter> interpreter);

    // Loads the detector model from a file with default options (no delegate). Prints "Interpreter inited" or
    // "Error while creating interpreter: " with the reason; false leaves the detector without an interpreter.
    bool loadModel(TfLiteLibrary& library, const QString& path);
    // Runs the short-range detector (short_range_detector.h) instead, for every prediction below but
    // predictFitted. Prints "Interpreter inited" or "Error while creating interpreter: " with the reason.
    bool loadShortRangeModel(TfLiteLibrary& library, const QString& path);
    bool usesShortRange() const { return _shortRange != nullptr; }
    const ShortRangeFaceDetector* shortRange() const { return _shortRange.get(); }
    // Why the last load failed; empty after a load that worked.
    QString loadError() const { return _loadError; }
    bool hasInterpreter() const { return _interpreter != nullptr || _shortRange != nullptr; }
    std::shared_ptr<TfLiteInterpreter> interpreter() const { return _interpreter; }
    // The native address of the interpreter; 0 while there is none.
    quintptr address() const;
    const std::vector<std::vector<int>>& outputShapes() const { return _outputShapes; }
    const std::vector<int>& outputTypes() const { return _outputTypes; }

    // The face in an RGB image, or nothing. An Android camera's image is turned upright (−90°) first
    // (`turnUpright`).
    std::optional<QRectF> predict(const RgbImage& image, bool turnUpright) const;
    // The same for a camera frame that stands upright as it is (not Android's), without converting the pixels
    // the fitting does not read.
    std::optional<QRectF> predictFrame(const CameraFrame& frame) const;
    // The same for a desktop webcam frame (alpha, red, green, blue per pixel).
    std::optional<QRectF> predictArgb(int width, int height, const QByteArray& bytes) const;
    // From an image already fitted into 320 × 240 (the model above only; none with the short-range one).
    std::optional<QRectF> predictFitted(const ResizeResult& fitted) const;

    // The score of the face class from the two logits, 1 ÷ (1 + e^(background − face)): the softmax
    // probability, in a form that stays finite for any logits.
    static double faceScore(double background, double face);
    static bool isCandidate(double score) { return score > kFaceScoreThreshold; }

    struct Candidate {
        int index = -1;
        double score = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // fractions of the input width and height
    };
    // The best candidate above the threshold (the first in anchor order among equal scores), decoded with the
    // variances 0.1 (centre) and 0.2 (size); nothing when no score passes.
    static std::optional<Candidate> bestCandidate(const float* boxes, const float* logits, int anchorCount);
    // The candidate's corners in pixels of the fitted source image.
    static QRectF mapToSource(const Candidate& candidate, const ResizeResult& fitted);

private:
    bool adopt(std::shared_ptr<TfLiteInterpreter> interpreter, QString* error);
    std::optional<QRectF> _predictInput(const ResizeResult& geometry, const std::vector<float>& input) const;
    std::shared_ptr<TfLiteInterpreter> _interpreter;
    std::shared_ptr<ShortRangeFaceDetector> _shortRange;
    QString _loadError;
    std::vector<std::vector<int>> _outputShapes;
    std::vector<int> _outputTypes;
};

}  // namespace darnovi
