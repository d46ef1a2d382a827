#pragma once
// The face embedding: the face cut out around the detector's box, brought to a 112 × 112 square, run through
// the embedding model into 192 values, and matched against the stored reference embeddings.
#include "face/image_utils.h"
#include "face/reference_embeddings.h"
#include "platform/platform.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace darnovi {

class TfLiteInterpreter;
class TfLiteLibrary;

inline constexpr const char* kEmbeddingModelAsset = "mobilefacenet.tflite";
inline constexpr int kEmbeddingSize = 192;
inline constexpr int kEmbeddingSide = 112;

// What an operation that can fail hands back: empty error means done.
struct FaceStatus {
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The answer of a match: ok with the uuid of the first matching employee or none; or an error.
struct FaceMatch {
    std::optional<QString> uuid;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

class FaceNetService {
public:
    // The embedding runs on phones; an Android camera image is turned upright first. The model is read from
    // the models folder of `engineAssets` (FacePaths::assetsDir) and run on `library`, which outlives the
    // service.
    explicit FaceNetService(TfLiteLibrary& library, Platform platform, QString engineAssets = QString())
        : _library(&library), _engineAssets(std::move(engineAssets)), _platform(platform) {}

    // The store the matching reads and saving writes; not owned. Without one the store counts as empty.
    void setStore(ReferenceEmbeddings* store) { _store = store; }

    // Phones only: loads the model once (XNNPACK first, then the built-in kernels). The desktop loads
    // nothing. Always prints "model loaded successfully" after the attempt that counts; failures are printed
    // only.
    void loadModel();
    bool hasModel() const { return _interpreter != nullptr; }
    // Reads the store's reference embeddings (its file, when it keeps one); an error when they cannot be
    // read. Without a store there is nothing to read.
    FaceStatus loadReferences();
    std::shared_ptr<TfLiteInterpreter> interpreter() const { return _interpreter; }

    // Replace the current prediction with the embedding of the face; on any failure it stays as it was.
    FaceStatus setCurrentPrediction(const CameraFrame& frame, const QRectF& face);
    FaceStatus setCurrentPredictionFile(const QString& path, const QRectF& face);
    FaceStatus setCurrentPredictionImage(const RgbImage& image, const QRectF& face);
    const std::optional<std::vector<float>>& currentPrediction() const { return _current; }
    void saveCurrentPrediction(const QString& uuid);

    FaceMatch verify() const;
    // The first reference, in stored order, whose L2-normalised Euclidean distance to the current embedding
    // is below 1.0 or whose cosine similarity is above 0.5. Zero vectors and references of another length
    // never match.
    static std::optional<QString> verifyResult(const std::vector<float>& current,
                                               const std::vector<ReferenceEmbedding>& references);

    // The face box widened by 15 pixels on each side (height unchanged), clipped to the image.
    static RgbImage cropFace(const RgbImage& image, const QRectF& face);
    // The 37,632 model inputs of a face: crop, 112 × 112 square, (v − 128) ÷ 128.
    static std::optional<std::vector<float>> preProcess(const RgbImage& image, const QRectF& face);
    // The 192 values of the model for prepared inputs. Errors when there is no model.
    std::optional<std::vector<float>> embed(const std::vector<float>& input, QString* error) const;

    // JPEG (quality 100) of the face cut as above and brought to 256 × 256, for the server's face search.
    QByteArray preprocessCameraImageToFace(const CameraFrame& frame, const QRectF& face) const;
    // JPEG (quality 100) of the whole frame, turned upright on Android, at most 480 rows high.
    QByteArray preprocessCameraImageForMark(const CameraFrame& frame, bool isFront = true) const;

private:
    TfLiteLibrary* _library;
    QString _engineAssets;
    // The frame as an upright image: turned a quarter on Android (counter-clockwise for the front camera).
    std::optional<RgbImage> _uprightCameraImage(const CameraFrame& frame, bool counterClockwise) const;

    Platform _platform;
    ReferenceEmbeddings* _store = nullptr;
    std::shared_ptr<TfLiteInterpreter> _interpreter;
    std::optional<std::vector<float>> _current;
};

// At most 480 rows: taller images are resized to height 480 and width trunc(480 × width ÷ height).
RgbImage limitPhotoHeight(const RgbImage& image);

}  // namespace darnovi
