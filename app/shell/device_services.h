#pragma once
// The device's services, made once by the program's root (and by each test for itself): the phone camera,
// face detection, face recognition over the stored reference embeddings, the desktop's webcam platform and
// the biometric prompt, for the platform the run goes as, and the TensorFlow Lite library the face services
// run their models on. They live as long as this object; complete() hands them and the platform to the
// screens' services. The cameras reach their plug-ins through the engine's messenger and the face services
// read their models from the engine's assets, both handed in; without a messenger the cameras count as
// absent.
#include <QObject>

#include <memory>

#include "platform/platform.h"
#include "shell/app_services.h"

namespace darnovi {

class DataBaseService;
class TfLiteLibrary;
class StoredEmbeddings;

class DeviceServices : public QObject {
    Q_OBJECT
public:
    // Face recognition reads and saves its reference embeddings in `store`'s "emb.json". `engineAssets` is
    // the engine's assets folder (empty: the one beside the program, see FacePaths).
    DeviceServices(DataBaseService& store, Platform platform, pelwick::Messenger* messenger = nullptr,
                   const QString& engineAssets = QString(), QObject* parent = nullptr);
    ~DeviceServices() override;

    CameraService& camera() const { return *_camera; }
    FaceDetectionService& faceDetection() const { return *_faceDetection; }
    FaceNetService& faceNet() const { return *_faceNet; }
    WebcamBridge& webcam() const { return *_webcam; }
    Biometrics& biometrics() const { return *_biometrics; }
    Platform platform() const { return _platform; }

    // `parts` with the device's services and the platform filled in.
    AppServices::Parts complete(AppServices::Parts parts) const;

private:
    Platform _platform;
    // The TensorFlow Lite library the face services run their models on; it goes after them.
    std::unique_ptr<TfLiteLibrary> _tflite;
    std::unique_ptr<StoredEmbeddings> _embeddings;
    std::unique_ptr<CameraService> _camera;
    std::unique_ptr<FaceDetectionService> _faceDetection;
    std::unique_ptr<FaceNetService> _faceNet;
    std::unique_ptr<WebcamBridge> _webcam;
    std::unique_ptr<Biometrics> _biometrics;
};

}  // namespace darnovi
