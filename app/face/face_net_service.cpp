/*
 * Turns the face in a picture into a vector of kEmbeddingSize numbers and compares it with stored
 * reference vectors. A prediction call converts or decodes the picture, crops the face, scales it
 * to the model's square input and runs the interpreter; the vector is kept in _current. verify()
 * and saveCurrentPrediction() work on that vector, so loadModel() and then a prediction must have
 * succeeded first. The preprocess functions share the turning, and one of them the crop, but
 * return JPEG bytes and need no model.
 */
#include "face/face_net_service.h"

#include "face/face_log.h"
#include "face/tflite_runtime.h"

#include <cmath>
#include <limits>

namespace darnovi {

namespace {

// Converting a double outside the int range is undefined behaviour, so the range is tested before
// the cast. NaN would pass both range comparisons, hence the isfinite test first. 2.5 gives 3 and
// -7.5 gives -8.
bool roundsToInt(double v, int& out) {
    if (!std::isfinite(v)) return false;
    const double r = std::round(v);  // halves away from zero
    if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) return false;
    out = int(r);
    return true;
}

// Sums in double, where the square of even the largest float does not overflow.
double norm(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += double(x) * double(x);
    return std::sqrt(sum);
}

}  // namespace

// The direction matters on Android only; elsewhere the converted frame is returned as it is.
// Predictions and the face photo turn counter-clockwise, while the mark photo turns clockwise when
// the camera is not the front one.
std::optional<RgbImage> FaceNetService::_uprightCameraImage(const CameraFrame& frame,
                                                            bool counterClockwise) const {
    auto image = ImageUtils::convertCameraImage(frame);
    if (!image) return std::nullopt;
    if (_platform == Platform::ANDROID)
        return counterClockwise ? ImageUtils::rotateCcw(*image) : ImageUtils::rotateCw(*image);
    return image;
}

FaceStatus FaceNetService::loadReferences() {
    if (!_store) return {};
    return {_store->load()};
}

void FaceNetService::loadModel() {
    // A failed load leaves the pointer null, so a later call tries again.
    if (_interpreter) return;
    // Outside the phones no interpreter is created, and predictions there return the "not loaded"
    // error.
    if (!isPhone(_platform)) {
        faceLog(QStringLiteral("model loaded successfully"));
        return;
    }
    const QString path =
        FacePaths::assetsDir(_engineAssets) + QLatin1Char('/') + QLatin1String(kEmbeddingModelAsset);
    // At most four threads: 8 cores give 4, 2 cores give 2.
    const int threads = std::min(4, availableCores());
    QString error;
    _interpreter = TfLiteInterpreter::fromFile(*_library, path, {threads, true, threads}, &error);
    if (!_interpreter) {
        faceLog(QStringLiteral("Failed to load model."));
        faceLog(error);
        faceLog(QStringLiteral("Attempt without delegate."));
        // The second try gives up the delegate but keeps the thread count. It overwrites the first
        // error, which is why that one is logged before.
        _interpreter = TfLiteInterpreter::fromFile(*_library, path, {threads, false, 1}, &error);
        if (!_interpreter) {
            faceLog(QStringLiteral("Failed to load model (2)."));
            faceLog(error);
            return;
        }
    }
    faceLog(QStringLiteral("model loaded successfully"));
}

// Widens the box by 15 pixels on both sides and leaves its height alone. A face from (100, 50) to
// (200, 180) gives x 85, y 50, width 130, height 130. Coordinates that do not fit an int give an
// empty image, which callers detect with isNull().
RgbImage FaceNetService::cropFace(const RgbImage& image, const QRectF& face) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!roundsToInt(face.left() - 15, x) || !roundsToInt(face.top(), y) ||
        !roundsToInt(face.right() - face.left() + 30, w) || !roundsToInt(face.bottom() - face.top(), h))
        return {};
    return ImageUtils::copyCrop(image, x, y, w, h);
}

std::optional<std::vector<float>> FaceNetService::preProcess(const RgbImage& image, const QRectF& face) {
    const RgbImage cut = cropFace(image, face);
    if (cut.isNull()) return std::nullopt;
    const RgbImage square = ImageUtils::copyResizeCropSquare(cut, kEmbeddingSide);
    // Three floats per pixel: a side of 112 needs 37632. The cast comes first so that the whole
    // product is computed as size_t.
    std::vector<float> input(size_t(kEmbeddingSide) * kEmbeddingSide * 3);
    ImageUtils::toEmbeddingInput(square, input.data());
    return input;
}

std::optional<std::vector<float>> FaceNetService::embed(const std::vector<float>& input,
                                                        QString* error) const {
    if (!_interpreter) {
        if (error) *error = QStringLiteral("the embedding model is not loaded");
        return std::nullopt;
    }
    // The model may take a batch of several faces (MobileFaceNet's is fixed at two): the face goes in the
    // first row, the other rows stay zero, and the first row of the output is its embedding.
    const auto shape = _interpreter->inputShape(0);
    const size_t perFace = input.size();
    const size_t total = shapeElementCount(shape);
    // The input must hold a whole number of faces. For a batch of two, 75264 values divided by
    // 37632 leave no remainder. perFace is the divisor, so callers must pass a non-empty input.
    if (shape.empty() || total < perFace || total % perFace != 0) {
        if (error) *error = QStringLiteral("the embedding model does not take 112 × 112 × 3 faces");
        return std::nullopt;
    }
    std::vector<float> batch(total, 0.0f);
    std::copy(input.begin(), input.end(), batch.begin());
    std::vector<std::vector<float>> outputs;
    if (!_interpreter->run(batch.data(), batch.size(), outputs, error)) return std::nullopt;
    // Checked before the copy below, which would otherwise read past the end of a shorter output.
    if (outputs.empty() || outputs[0].size() < size_t(kEmbeddingSize)) {
        if (error) *error = QStringLiteral("the embedding model gives fewer than 192 values");
        return std::nullopt;
    }
    return std::vector<float>(outputs[0].begin(), outputs[0].begin() + kEmbeddingSize);
}

FaceStatus FaceNetService::setCurrentPredictionImage(const RgbImage& image, const QRectF& face) {
    if (!_interpreter) return {QStringLiteral("the embedding model is not loaded")};
    const auto input = preProcess(image, face);
    if (!input) return {QStringLiteral("the face box lies outside the image")};
    QString error;
    auto output = embed(*input, &error);
    if (!output) return {error};
    QStringList probes;
    // Logs six sample values, at indexes 0 to 50 in steps of 10; embed() has already ensured that
    // the vector is long enough.
    for (int i = 0; i <= 50; i += 10) probes << QString::number((*output)[size_t(i)]);
    faceLog(QStringLiteral("_interpreter.run output output = ") + probes.join(QLatin1Char(';')) +
            QStringLiteral("..."));
    // Replaced only after every step has worked. A failed call leaves the previous face's vector
    // in place for verify(), so callers must look at the returned status.
    _current = std::move(*output);
    return {};
}

// The box must be in pixels of the turned image, because the crop happens after the turning.
FaceStatus FaceNetService::setCurrentPrediction(const CameraFrame& frame, const QRectF& face) {
    const auto image = _uprightCameraImage(frame, true);
    if (!image) return {QStringLiteral("the camera frame cannot be converted")};
    return setCurrentPredictionImage(*image, face);
}

FaceStatus FaceNetService::setCurrentPredictionFile(const QString& path, const QRectF& face) {
    const auto image = ImageUtils::convertFileImage(path);
    if (!image) return {QStringLiteral("cannot decode ") + path};
    faceLog(QStringLiteral("setCurrentPredictionFile file = %1 ; face = Rect(%2, %3, %4, %5)")
                .arg(path)
                .arg(face.left())
                .arg(face.top())
                .arg(face.right())
                .arg(face.bottom()));
    return setCurrentPredictionImage(*image, face);
}

void FaceNetService::saveCurrentPrediction(const QString& uuid) {
    if (!_store || !_current) return;
    _store->saveEmbedding(uuid, *_current);
}

FaceMatch FaceNetService::verify() const {
    faceLog(QStringLiteral("_verifyResult"));
    const auto references = _store ? _store->embeddings() : std::vector<ReferenceEmbedding>{};
    // Tested before _current, so with no references the answer is an empty match without an error,
    // even if no face has been embedded.
    if (references.empty()) return {};
    if (!_current) return {std::nullopt, QStringLiteral("no face has been embedded yet")};
    return {verifyResult(*_current, references), {}};
}

// Returns the first reference that passes, not the closest one, so the order of the references
// decides when several match.
std::optional<QString> FaceNetService::verifyResult(const std::vector<float>& current,
                                                    const std::vector<ReferenceEmbedding>& references) {
    const double cNorm = norm(current);
    for (const ReferenceEmbedding& ref : references) {
        const auto& r = ref.values;
        // The loop below indexes both vectors by the reference's length, so a different size has
        // to be skipped.
        if (r.size() != current.size()) {
            faceLog(QStringLiteral("The embedding of %1 has %2 values, not %3")
                        .arg(ref.uuid)
                        .arg(r.size())
                        .arg(current.size()));
            continue;
        }
        const double rNorm = norm(r);
        double dist2 = 0, dot = 0;
        for (size_t i = 0; i < r.size(); ++i) {
            const double d = double(r[i]) / rNorm - double(current[i]) / cNorm;
            dist2 += d * d;
            dot += double(r[i]) * double(current[i]);
        }
        // A zero vector has no direction: its values come out as NaN and every comparison below is false.
        const double eucl = std::sqrt(dist2);
        const double cosine = dot / (rNorm * cNorm);
        faceLog(QStringLiteral("eucl = %1, cosine = %2").arg(eucl).arg(cosine));
        // For vectors scaled to length 1 the squared distance is 2 - 2 × cosine, so both tests
        // describe the same limit apart from rounding. A cosine of 0.6 gives a distance of about
        // 0.894 and passes; exactly 0.5 gives 1.0 and fails both.
        if (eucl < 1.0 || cosine > 0.5) return ref.uuid;
    }
    return std::nullopt;
}

// Uses the same turn and crop as the embedding, scaled to a 256-pixel square; empty bytes mean
// that the conversion or the crop failed.
QByteArray FaceNetService::preprocessCameraImageToFace(const CameraFrame& frame, const QRectF& face) const {
    const auto image = _uprightCameraImage(frame, true);
    if (!image) return {};
    const RgbImage cut = cropFace(*image, face);
    if (cut.isNull()) return {};
    return ImageUtils::encodeJpeg(ImageUtils::copyResizeCropSquare(cut, 256), 100);
}

QByteArray FaceNetService::preprocessCameraImageForMark(const CameraFrame& frame, bool isFront) const {
    const auto image = _uprightCameraImage(frame, isFront);
    if (!image) return {};
    return ImageUtils::encodeJpeg(limitPhotoHeight(*image), 100);
}

RgbImage limitPhotoHeight(const RgbImage& image) {
    if (image.height <= 480) return image;
    // Keeps the proportions and cuts the width down to a whole pixel: 1280 × 720 becomes 853 ×
    // 480. Without the cast to double, the integer ratio would be 1 and the width 480.
    return ImageUtils::resizeNearest(image, int(480 * (double(image.width) / image.height)), 480);
}

}  // namespace darnovi
