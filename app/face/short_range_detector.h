#pragma once
// The short-range face detector (MediaPipe's "face_detection_short_range" model): a single-shot detector over
// a 128 × 128 RGB input in [−1, 1], letterboxed so that the source keeps its aspect. For each of its 896
// anchors the model gives 16 regressors (box centre offset and size, then six key points, all in input
// pixels) and one score logit. Detections above the score threshold are merged by weighted non-maximum
// suppression and mapped back through the letterbox into pixels of the source.
#include "face/anchors.h"
#include "face/image_utils.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace darnovi {

class TfLiteInterpreter;
class TfLiteLibrary;
struct InterpreterSettings;

inline constexpr const char* kShortRangeModelAsset = "face_detection_short_range.tflite";
inline constexpr int kShortRangeInputSize = 128;
inline constexpr int kShortRangeAnchorCount = 896;
inline constexpr int kShortRangeValuesPerAnchor = 16;  // 4 box values, then 6 key points × (x, y)
inline constexpr int kShortRangeKeypoints = 6;
inline constexpr double kShortRangeScoreThreshold = 0.5;
inline constexpr double kShortRangeOverlapThreshold = 0.3;  // intersection over union that merges two boxes
// A source longer than this on one side is also examined in its centred square, where a face in front of the
// camera is seen at a finer scale than in the letterbox of the whole (a face of a 1280 × 720 frame shrinks
// tenfold in the whole's 128 × 128 input and only 5.6 times in the centre's).
inline constexpr double kShortRangeCentreAspect = 1.2;

// The 896 anchors [cx, cy, w, h] as fractions of the input: a 16 × 16 grid of stride 8 with 2 anchors per
// cell, then an 8 × 8 grid of stride 16 with 6, row by row, column by column; centres at cell + 0.5, unit
// size. Built once; thread-safe.
const std::vector<Anchor>& shortRangeAnchors();

// One detected face: score, box and key points (right eye, left eye, nose tip, mouth, right and left ear
// tragion, as the model orders them). Fractions of the input while decoding, source pixels once mapped.
struct DetectedFace {
    double score = 0;
    QRectF box;
    std::array<QPointF, kShortRangeKeypoints> keypoints{};
};

namespace ShortRangeDecoding {

// The sigmoid of a logit clipped to ±100, computed so that it stays finite and exact for any input.
double score(double logit);
// The faces of the anchors whose score is above the threshold, in anchor order. `regressors` holds
// anchorCount × 16 values and `logits` anchorCount; anchors beyond the table are ignored.
std::vector<DetectedFace> decode(const float* regressors, const float* logits, int anchorCount,
                                 double threshold = kShortRangeScoreThreshold);
double intersectionOverUnion(const QRectF& a, const QRectF& b);
// Weighted non-maximum suppression: the best remaining face and every remaining face overlapping it by more
// than the threshold become one face, its box and key points the score-weighted mean of theirs, its score the
// best one's. The result is ordered by score, best first.
std::vector<DetectedFace> weightedNonMaxSuppression(std::vector<DetectedFace> faces,
                                                    double overlap = kShortRangeOverlapThreshold);
// The faces of the centred square, and those of the whole source that none of them overlaps by more than the
// threshold, best first: where both saw a face, the closer view gives its box.
std::vector<DetectedFace> combineScales(const std::vector<DetectedFace>& whole,
                                        const std::vector<DetectedFace>& centre,
                                        double overlap = kShortRangeOverlapThreshold);
// The regions of a width × height source that are examined: the whole, then its centred square when one side
// is more than kShortRangeCentreAspect times the other.
std::vector<QRect> regionsOf(int width, int height);
// A face in input fractions mapped back through the letterbox (of a region) into source pixels.
DetectedFace mapToSource(const DetectedFace& face, const ResizeResult& letterbox);

}  // namespace ShortRangeDecoding

class ShortRangeFaceDetector {
public:
    // The model from a file, run through XNNPACK when the library has it (the built-in kernels otherwise).
    // Null with the reason in error when the file, the library or the model's tensors do not fit.
    static std::shared_ptr<ShortRangeFaceDetector> load(TfLiteLibrary& library, const QString& path,
                                                        QString* error);
    static std::shared_ptr<ShortRangeFaceDetector> load(TfLiteLibrary& library, const QString& path,
                                                        const InterpreterSettings& settings, QString* error);
    bool usesXnnpack() const;
    quintptr address() const;

    // Every face after suppression, best first, in pixels of the source: the letterbox of the whole source,
    // and of its centred square where regionsOf says so. Empty when there is none, or when the source cannot
    // be read or the model run fails (then with the reason in error).
    std::vector<DetectedFace> detect(const RgbImage& image, QString* error = nullptr) const;
    std::vector<DetectedFace> detectFrame(const CameraFrame& frame, QString* error = nullptr) const;
    // A desktop webcam frame: width × height pixels of four bytes (alpha, red, green, blue).
    std::vector<DetectedFace> detectArgb(int width, int height, const QByteArray& bytes,
                                         QString* error = nullptr) const;
    // The faces of an input already prepared (128 × 128 × 3 values), mapped through its letterbox.
    std::vector<DetectedFace> detectInput(const std::vector<float>& input, const ResizeResult& letterbox,
                                          QString* error = nullptr) const;

private:
    ShortRangeFaceDetector() = default;
    std::shared_ptr<TfLiteInterpreter> _interpreter;
    int _regressorsOutput = 0;
    int _scoresOutput = 1;
};

}  // namespace darnovi
