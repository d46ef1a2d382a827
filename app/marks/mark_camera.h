#pragma once
// The camera and the face services of a mark, as the marking screens use them; the screens reach the face
// services only through these.
//
// The camera a mark's capture step uses on phones, chosen by the marks screen before the hand-over: the first
// camera of the platform's listing whose lens faces the user ("front") for an own mark, or faces away
// ("back") for another employee's. None when no camera fits or the listing fails (the failure is logged).
//
// Before the hand-over the marks screen also makes the capture step's face services ready, and the desktop
// webcam page takes a preview frame as the mark photo once the detector sees a face in it.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QRectF>
#include <QVariantList>

#include <optional>

#include "face/camera_service.h"

namespace pelwick {
class Messenger;
}

namespace darnovi {

class AppServices;
class FaceDetectionService;

// The lens a mark's camera must face: "front" for an own mark, "back" for another employee's.
QString markCameraLens(bool isSelf);

// The first camera of a listing ([{"name", "lensFacing", "sensorOrientation"}]) facing `lens`. Entries that
// are not such records (no name, a lens direction nobody knows) are passed over with a console line.
std::optional<CameraDescription> firstCameraFacing(const QVariantList& listing, const QString& lens);

// Asks the camera channel ("availableCameras") of `messenger` and picks the mark's camera from the answer;
// none without a messenger.
QCoro::Task<std::optional<CameraDescription>> chooseMarkCamera(bool isSelf, pelwick::Messenger* messenger);

// Face matching: the embedding model, the stored reference embeddings (unreadable ones fail the task with
// their reason) and the detector.
QCoro::Task<> prepareFaceMatching(AppServices& services);
// A face only to be seen: the detector.
QCoro::Task<> prepareFaceDetection(AppServices& services);

// A desktop webcam frame examined for the mark photo.
struct WebcamFacePhoto {
    std::optional<QRectF> face;  // the face seen, in pixels of the frame
    QByteArray jpeg;             // with a face: the frame as the mark photo (JPEG, at most 480 rows high)
    bool unavailable = false;    // no detector could run: nothing was examined (see error)
    QString error;
};
// Examines one ARGB preview frame of `width` × `height` pixels while `owner` lives (OwnerGone, as whileAlive,
// when it goes first). The JPEG stays empty without a face or when the bytes do not hold the frame.
QCoro::Task<WebcamFacePhoto> webcamFacePhoto(QObject* owner, FaceDetectionService& faces, QByteArray frame,
                                             int width, int height);
// What the webcam page says when no face detector can run.
QString faceDetectorUnavailableText();

}  // namespace darnovi
