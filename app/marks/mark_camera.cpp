/*
 * Finds the phone camera for a mark and readies the face services used at capture. The choice
 * starts from the listing the platform channel returns, which is searched for the lens that fits
 * the kind of mark; a failed reply or an unusable listing becomes a console line and an empty
 * result. The webcam path needs no camera choice: it runs one frame through the detector and
 * encodes that same frame if a face was found.
 */
#include "marks/mark_camera.h"

#include "common/while_alive.h"
#include "face/face_detection_service.h"
#include "face/face_net_service.h"

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "platform/console.h"
#include "shell/app_services.h"

#include <QVariantMap>

#include <stdexcept>

namespace darnovi {

QString markCameraLens(bool isSelf) {
    return isSelf ? QStringLiteral("front") : QStringLiteral("back");
}

std::optional<CameraDescription> firstCameraFacing(const QVariantList& listing, const QString& lens) {
    for (const QVariant& item : listing) {
        const QVariantMap camera = item.toMap();
        const QString name = camera.value(QStringLiteral("name")).toString();
        const QString facing = camera.value(QStringLiteral("lensFacing")).toString();
        // An entry that is not a map also ends here, because toMap then gives an empty map and so
        // an empty name.
        if (name.isEmpty()) {
            consoleLine(QStringLiteral("Camera listing: an entry without a name is passed over"));
            continue;
        }
        // Known directions are checked before the wanted one, so an "external" camera is skipped
        // silently below, while a missing or unknown direction leaves a trace in the console.
        if (facing != QLatin1String("front") && facing != QLatin1String("back") &&
            facing != QLatin1String("external")) {
            consoleLine(
                QStringLiteral("Camera listing: unknown lens direction \"%1\" of %2").arg(facing, name));
            continue;
        }
        if (facing != lens) continue;
        return CameraDescription{name, facing, camera.value(QStringLiteral("sensorOrientation")).toInt()};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<CameraDescription>> chooseMarkCamera(bool isSelf, pelwick::Messenger* messenger) {
    if (!messenger) {
        consoleLine(QStringLiteral("No camera channel: the mark's camera stays unset"));
        co_return std::nullopt;
    }
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kCamera));
    const QString method = QStringLiteral("availableCameras");
    auto call = channel.invokeMethod(method, QVariant());
    const pelwick::MethodReply reply = co_await call;
    if (!reply.ok()) {
        consoleLine(QStringLiteral("Camera listing failed: ") +
                    (reply.kind == pelwick::MethodReply::Kind::ERROR
                         ? reply.errorCode + QStringLiteral(": ") + reply.errorMessage
                         : QStringLiteral("not implemented")));
        co_return std::nullopt;
    }
    // Checked before toList, which would turn a map or a null into an empty list, and the log
    // would then blame a missing camera.
    if (reply.value.typeId() != QMetaType::QVariantList) {
        consoleLine(QStringLiteral("Camera listing failed: the answer is not a list"));
        co_return std::nullopt;
    }
    const QString lens = markCameraLens(isSelf);
    std::optional<CameraDescription> chosen = firstCameraFacing(reply.value.toList(), lens);
    if (!chosen) consoleLine(QStringLiteral("No %1 camera: the mark's camera stays unset").arg(lens));
    co_return chosen;
}

QCoro::Task<> prepareFaceMatching(AppServices& services) {
    services.faceNet().loadModel();
    const FaceStatus loaded = services.faceNet().loadReferences();
    // Throwing here ends the task before the detector is started; the caller gets the reason when
    // it awaits the task.
    if (!loaded.ok()) throw std::runtime_error(loaded.error.toStdString());
    auto detector = services.faceDetection().initialize();
    co_await detector;
}

QCoro::Task<> prepareFaceDetection(AppServices& services) {
    auto detector = services.faceDetection().initialize();
    co_await detector;
}

QCoro::Task<WebcamFacePhoto> webcamFacePhoto(QObject* owner, FaceDetectionService& faces, QByteArray frame,
                                             int width, int height) {
    // After this wait only the coroutine's own copies of the frame and its size are used, so
    // neither the owner nor the service is touched again.
    auto detecting = whileAlive(owner, faces.getFacesFromImageWin(width, height, frame));
    const DetectionResult found = co_await detecting;
    WebcamFacePhoto photo{found.bbox, QByteArray(), found.unavailable, found.error};
    if (!found.unavailable && found.bbox)
        photo.jpeg = FaceDetectionService::preprocessCameraImageForMark(width, height, frame);
    co_return photo;
}

QString faceDetectorUnavailableText() {
    return FaceDetectionService::kUnavailableText;
}

}  // namespace darnovi
