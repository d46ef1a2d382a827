/*
 * Finds faces by running a 128 × 128 model over a source, once for the whole and, for an elongated
 * source, once more for its centred square. Each public detect call supplies its own way of
 * letterboxing a region, and detectRegions drives the rest. For each region detectInput runs the
 * model, decodes the raw outputs against the anchor table, merges overlapping boxes and maps them
 * into source pixels. Only then are the two views combined, since their boxes are comparable only
 * in the coordinates they share. A detector comes from load, which checks the tensor sizes that
 * the later pointer arithmetic relies on.
 */
#include "face/short_range_detector.h"

#include "face/tflite_runtime.h"

#include <algorithm>
#include <cmath>

namespace darnovi {

namespace {

// The order of the loops matters: decode pairs anchor i with the i-th block of the model's output,
// so another nesting would shift every box. Stride 8 gives 128 ÷ 8 = 16 cells a side and 16 × 16 ×
// 2 = 512 anchors, stride 16 gives 8 × 8 × 6 = 384, together 896. The first centre lies at 0.5 ÷
// 16 = 0.03125 on both axes.
std::vector<Anchor> buildShortRangeAnchors() {
    struct Grid {
        int stride;
        int perCell;
    };
    static constexpr Grid kGrids[] = {{8, 2}, {16, 6}};
    std::vector<Anchor> anchors;
    anchors.reserve(kShortRangeAnchorCount);
    for (const Grid& grid : kGrids) {
        const int cells = kShortRangeInputSize / grid.stride;
        for (int row = 0; row < cells; ++row)
            for (int column = 0; column < cells; ++column)
                for (int k = 0; k < grid.perCell; ++k)
                    anchors.push_back({(column + 0.5) / cells, (row + 0.5) / cells, 1.0, 1.0});
    }
    return anchors;
}

// 128 × 128 × 3 = 49152 floats. The multiplication starts from size_t so that it compares with
// container sizes without a sign change.
constexpr size_t kInputValues = size_t(kShortRangeInputSize) * kShortRangeInputSize * 3;

}  // namespace

const std::vector<Anchor>& shortRangeAnchors() {
    static const std::vector<Anchor> anchors = buildShortRangeAnchors();
    return anchors;
}

namespace ShortRangeDecoding {

double score(double logit) {
    // clamp would pass a NaN through, as its comparisons are all false; a score of 0 keeps such an
    // anchor below the default threshold.
    if (std::isnan(logit)) return 0;
    const double x = std::clamp(logit, -100.0, 100.0);
    // 1 ÷ (1 + e^−x) for x ≥ 0 and e^x ÷ (1 + e^x) below: the exponential never exceeds 1.
    if (x >= 0) return 1.0 / (1.0 + std::exp(-x));
    const double e = std::exp(x);
    return e / (1.0 + e);
}

std::vector<DetectedFace> decode(const float* regressors, const float* logits, int anchorCount,
                                 double threshold) {
    const auto& anchors = shortRangeAnchors();
    // A negative count becomes 0 and a larger one stops at the end of the table. The two pointers
    // carry no length, so the caller must provide values for every anchor counted here.
    const int n = std::clamp(anchorCount, 0, int(anchors.size()));
    constexpr double kScale = kShortRangeInputSize;
    std::vector<DetectedFace> faces;
    for (int i = 0; i < n; ++i) {
        const double s = score(logits[i]);
        // The comparison is strict: a logit of 0 scores exactly 0.5 and is dropped at the default
        // threshold.
        if (!(s > threshold)) continue;
        const Anchor& a = anchors[size_t(i)];
        const float* r = regressors + size_t(i) * kShortRangeValuesPerAnchor;
        // Regressors are in input pixels, so dividing by 128 turns them into fractions before the
        // anchor's centre is added. With r[0] = 12.8 at the first anchor, cx = 0.1 + 0.03125 =
        // 0.13125; r[2] = 32 gives a width of 0.25.
        const double cx = r[0] / kScale * a[2] + a[0];
        const double cy = r[1] / kScale * a[3] + a[1];
        const double w = r[2] / kScale * a[2];
        const double h = r[3] / kScale * a[3];
        // A box that is not finite or has no area would spoil the weighted sums and overlaps of
        // the suppression, so its anchor is skipped despite its score.
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(w) || !std::isfinite(h) || w <= 0 ||
            h <= 0)
            continue;
        DetectedFace face;
        face.score = s;
        face.box = QRectF(cx - w / 2, cy - h / 2, w, h);
        for (int k = 0; k < kShortRangeKeypoints; ++k)
            face.keypoints[size_t(k)] =
                QPointF(r[4 + 2 * k] / kScale * a[2] + a[0], r[5 + 2 * k] / kScale * a[3] + a[1]);
        faces.push_back(face);
    }
    return faces;
}

double intersectionOverUnion(const QRectF& a, const QRectF& b) {
    const QRectF overlap = a.intersected(b);
    // Boxes that are apart or merely touch have an empty intersection and count as 0. Two unit
    // squares shifted by half a side share 0.5 of a union of 1.5, a ratio of 0.33, which is just
    // enough to merge at the default 0.3.
    if (overlap.isEmpty()) return 0;
    const double intersection = overlap.width() * overlap.height();
    const double union_ = a.width() * a.height() + b.width() * b.height() - intersection;
    return union_ > 0 ? intersection / union_ : 0;
}

std::vector<DetectedFace> weightedNonMaxSuppression(std::vector<DetectedFace> faces, double overlap) {
    // Best first; equal scores keep their anchor order.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const DetectedFace& a, const DetectedFace& b) { return a.score > b.score; });
    std::vector<DetectedFace> merged;
    std::vector<DetectedFace> rest;
    while (!faces.empty()) {
        // This reference points into faces and is valid until the swap at the end of the round. As
        // rest is filled in order, the front stays the best remaining face in every round without
        // sorting again.
        const DetectedFace& best = faces.front();
        double weight = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        std::array<QPointF, kShortRangeKeypoints> points{};
        rest.clear();
        for (const DetectedFace& face : faces) {
            // Faces are compared with the best one only, so two that both overlap it are joined
            // even if they do not overlap each other. The best is admitted by its address, without
            // an overlap test, so each round removes at least one face and the loop ends.
            if (&face != &best && intersectionOverUnion(best.box, face.box) <= overlap) {
                rest.push_back(face);
                continue;
            }
            weight += face.score;
            // The corners are averaged rather than the size. Left edges 0.2 with score 0.9 and 0.3
            // with score 0.6 give (0.18 + 0.18) ÷ 1.5 = 0.24.
            x1 += face.box.left() * face.score;
            y1 += face.box.top() * face.score;
            x2 += face.box.right() * face.score;
            y2 += face.box.bottom() * face.score;
            for (size_t k = 0; k < points.size(); ++k) points[k] += face.keypoints[k] * face.score;
        }
        DetectedFace result;
        result.score = best.score;
        if (weight > 0) {
            result.box = QRectF(QPointF(x1 / weight, y1 / weight), QPointF(x2 / weight, y2 / weight));
            for (size_t k = 0; k < points.size(); ++k) result.keypoints[k] = points[k] / weight;
        } else {
            // When the scores sum to 0 there is nothing to divide by, so the best face is kept as
            // it is.
            result.box = best.box;
            result.keypoints = best.keypoints;
        }
        merged.push_back(result);
        // The faces not absorbed become the next round's input; the old list is cleared at the
        // start of that round, which lets the two vectors reuse their memory.
        faces.swap(rest);
    }
    return merged;
}

std::vector<DetectedFace> combineScales(const std::vector<DetectedFace>& whole,
                                        const std::vector<DetectedFace>& centre, double overlap) {
    // Nothing is averaged here: a face of the whole is either kept unchanged or dropped in favour
    // of the centre's. Both lists must already be in source pixels. With the centre's faces placed
    // first, the stable sort leaves them ahead at equal scores.
    std::vector<DetectedFace> faces = centre;
    for (const DetectedFace& face : whole) {
        const bool seenCloser = std::any_of(centre.begin(), centre.end(), [&](const DetectedFace& c) {
            return intersectionOverUnion(face.box, c.box) > overlap;
        });
        if (!seenCloser) faces.push_back(face);
    }
    std::stable_sort(faces.begin(), faces.end(),
                     [](const DetectedFace& a, const DetectedFace& b) { return a.score > b.score; });
    return faces;
}

std::vector<QRect> regionsOf(int width, int height) {
    // The whole always comes first, and detectRegions relies on that to tell the two results
    // apart. For 1280 × 720, 1280 exceeds 720 × 1.2 = 864, so the square of side 720 starting at x
    // = 280 follows; 1100 × 1000 stays with the whole alone.
    std::vector<QRect> regions{QRect(0, 0, width, height)};
    if (width > height * kShortRangeCentreAspect)
        regions.push_back(QRect((width - height) / 2, 0, height, height));
    else if (height > width * kShortRangeCentreAspect)
        regions.push_back(QRect(0, (height - width) / 2, width, width));
    return regions;
}

DetectedFace mapToSource(const DetectedFace& face, const ResizeResult& letterbox) {
    // Source pixels per input pixel. For the whole of a 1280 × 720 frame the content is 128 × 72
    // with padY 28, so the scale is 10 and y = 0.5 maps to (64 − 28) × 10 = 360. For its centred
    // square the scale is 5.625 and x = 0.5 maps to 280 + 64 × 5.625 = 640. An empty content gives
    // a scale of 0, which puts every point on the region's origin.
    const double sx = letterbox.contentWidth > 0 ? double(letterbox.sourceWidth) / letterbox.contentWidth : 0;
    const double sy =
        letterbox.contentHeight > 0 ? double(letterbox.sourceHeight) / letterbox.contentHeight : 0;
    auto map = [&](const QPointF& p) {
        // The padding is taken off before scaling, as it is counted in input pixels. Results are
        // not clipped, so a box reaching into the black bars extends beyond the region.
        return QPointF(letterbox.sourceX + (p.x() * kShortRangeInputSize - letterbox.padX) * sx,
                       letterbox.sourceY + (p.y() * kShortRangeInputSize - letterbox.padY) * sy);
    };
    DetectedFace mapped;
    mapped.score = face.score;
    mapped.box = QRectF(map(face.box.topLeft()), map(face.box.bottomRight()));
    for (size_t k = 0; k < face.keypoints.size(); ++k) mapped.keypoints[k] = map(face.keypoints[k]);
    return mapped;
}

}  // namespace ShortRangeDecoding

std::shared_ptr<ShortRangeFaceDetector> ShortRangeFaceDetector::load(TfLiteLibrary& library,
                                                                     const QString& path, QString* error) {
    // A small model: one thread through XNNPACK beats spreading it over cores that the UI and the camera use.
    QString reason;
    // The first attempt's reason stays local: if the second attempt succeeds, error is left
    // untouched, and if both fail, the caller gets the second one's reason.
    if (auto detector = load(library, path, InterpreterSettings{1, true, 1}, &reason)) return detector;
    return load(library, path, InterpreterSettings{1, false, 1}, error);
}

std::shared_ptr<ShortRangeFaceDetector> ShortRangeFaceDetector::load(TfLiteLibrary& library,
                                                                     const QString& path,
                                                                     const InterpreterSettings& settings,
                                                                     QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return nullptr;
    };
    QString reason;
    auto interpreter = TfLiteInterpreter::fromFile(library, path, settings, &reason);
    if (!interpreter) return fail(reason);
    if (interpreter->inputCount() != 1 || shapeElementCount(interpreter->inputShape(0)) != kInputValues)
        return fail(QStringLiteral("the model's input is not 128 × 128 × 3"));
    // The outputs by name where the library tells names, by size otherwise; both must have the right size.
    const size_t boxValues = size_t(kShortRangeAnchorCount) * kShortRangeValuesPerAnchor;
    // −1 marks an output that was not found, which the check after the loop turns into a failure.
    int regressors = -1, scores = -1;
    for (int i = 0; i < interpreter->outputCount(); ++i) {
        const QString name = interpreter->outputName(i);
        const size_t count = shapeElementCount(interpreter->outputShape(i));
        // Size decides only for an unnamed output: 896 × 16 = 14336 values are the regressors and
        // 896 the scores. A named output is accepted here whatever its size, so the sizes are
        // tested again below; decode reads through bare pointers and depends on them.
        if (name == QLatin1String("regressors") || (name.isEmpty() && count == boxValues)) regressors = i;
        if (name == QLatin1String("classificators") ||
            (name.isEmpty() && count == size_t(kShortRangeAnchorCount)))
            scores = i;
    }
    if (regressors < 0 || scores < 0 ||
        shapeElementCount(interpreter->outputShape(regressors)) != boxValues ||
        shapeElementCount(interpreter->outputShape(scores)) != size_t(kShortRangeAnchorCount))
        return fail(QStringLiteral("the model's outputs are not \"regressors\" [1, %1, %2] and "
                                   "\"classificators\" [1, %1, 1]")
                        .arg(kShortRangeAnchorCount)
                        .arg(kShortRangeValuesPerAnchor));
    // The constructor is private, so make_shared cannot be used.
    std::shared_ptr<ShortRangeFaceDetector> self(new ShortRangeFaceDetector);
    self->_interpreter = std::move(interpreter);
    self->_regressorsOutput = regressors;
    self->_scoresOutput = scores;
    return self;
}

bool ShortRangeFaceDetector::usesXnnpack() const {
    return _interpreter->usesXnnpack();
}

quintptr ShortRangeFaceDetector::address() const {
    return _interpreter->address();
}

namespace {
// Runs the model on each region of a width × height source, letterboxed by `prepare` (region, input), and
// combines what the whole and the centre found.
template <typename Prepare>
std::vector<DetectedFace> detectRegions(const ShortRangeFaceDetector& detector, int width, int height,
                                        Prepare&& prepare, const QString& unreadable, QString* error) {
    // One buffer serves both regions, which works because each run finishes before the next
    // letterbox is prepared.
    std::vector<float> input(kInputValues);
    std::vector<DetectedFace> found[2];
    const auto regions = ShortRangeDecoding::regionsOf(width, height);
    for (size_t i = 0; i < regions.size() && i < 2; ++i) {
        const auto letterbox = prepare(regions[i], input.data());
        if (!letterbox) {
            if (error) *error = unreadable;
            return {};
        }
        QString reason;
        // detectInput returns an empty list both for no face and for a failure, so the reason
        // tells them apart. It is kept in a local string because error may be null. A failure in
        // the second region also discards the faces of the first.
        found[i] = detector.detectInput(input, *letterbox, &reason);
        if (!reason.isEmpty()) {
            if (error) *error = reason;
            return {};
        }
    }
    if (regions.size() < 2) return found[0];
    return ShortRangeDecoding::combineScales(found[0], found[1]);
}
}  // namespace

std::vector<DetectedFace> ShortRangeFaceDetector::detect(const RgbImage& image, QString* error) const {
    return detectRegions(
        *this, image.width, image.height,
        [&](const QRect& region, float* input) {
            return ImageUtils::letterboxToInput(image, kShortRangeInputSize, input, region);
        },
        QStringLiteral("the image is empty"), error);
}

std::vector<DetectedFace> ShortRangeFaceDetector::detectFrame(const CameraFrame& frame,
                                                              QString* error) const {
    // A BGRA frame's pixels are those of its plane.
    const bool bgra = frame.format == FrameFormat::BGRA8888 && !frame.planes.empty();
    // The regions are laid out in the same dimensions as the pixels being read; otherwise the
    // centred square would be off centre or run past the edge.
    return detectRegions(
        *this, bgra ? frame.planes[0].width : frame.width, bgra ? frame.planes[0].height : frame.height,
        [&](const QRect& region, float* input) {
            return ImageUtils::letterboxCameraFrameToInput(frame, kShortRangeInputSize, input, region);
        },
        QStringLiteral("the camera frame cannot be converted"), error);
}

std::vector<DetectedFace> ShortRangeFaceDetector::detectArgb(int width, int height, const QByteArray& bytes,
                                                             QString* error) const {
    return detectRegions(
        *this, width, height,
        [&](const QRect& region, float* input) {
            return ImageUtils::letterboxArgbBytesToInput(width, height, bytes, kShortRangeInputSize, input,
                                                         region);
        },
        QStringLiteral("the webcam frame does not hold %1 × %2 pixels").arg(width).arg(height), error);
}

std::vector<DetectedFace> ShortRangeFaceDetector::detectInput(const std::vector<float>& input,
                                                              const ResizeResult& letterbox,
                                                              QString* error) const {
    // A caller may pass a buffer of its own, so its length is checked before the model reads it.
    if (input.size() != kInputValues) {
        if (error)
            *error = QStringLiteral("the input holds %1 values, not %2").arg(input.size()).arg(kInputValues);
        return {};
    }
    std::vector<std::vector<float>> outputs;
    QString reason;
    if (!_interpreter->run(input.data(), input.size(), outputs, &reason)) {
        if (error) *error = reason;
        return {};
    }
    const auto& boxes = outputs[size_t(_regressorsOutput)];
    const auto& logits = outputs[size_t(_scoresOutput)];
    // Decoding and suppression work in fractions of the input, and mapping comes last, so only the
    // surviving faces are converted. The anchor count passed here matches the output sizes that
    // load has checked.
    auto faces = ShortRangeDecoding::weightedNonMaxSuppression(
        ShortRangeDecoding::decode(boxes.data(), logits.data(), kShortRangeAnchorCount));
    for (auto& face : faces) face = ShortRangeDecoding::mapToSource(face, letterbox);
    return faces;
}

}  // namespace darnovi
