#include "shell/device_services.h"

#include "face/camera_service.h"
#include "face/face_detection_service.h"
#include "face/face_net_service.h"
#include "face/reference_embeddings.h"
#include "face/tflite_runtime.h"
#include "platform/biometrics.h"
#include "platform/webcam_bridge.h"

namespace darnovi {

DeviceServices::DeviceServices(DataBaseService& store, Platform platform, pelwick::Messenger* messenger,
                               const QString& engineAssets, QObject* parent)
    : QObject(parent),
      _platform(platform),
      _tflite(std::make_unique<TfLiteLibrary>()),
      _embeddings(std::make_unique<StoredEmbeddings>(store)),
      _camera(std::make_unique<CameraService>(messenger)),
      _faceDetection(std::make_unique<FaceDetectionService>(*_tflite, platform, engineAssets)),
      _faceNet(std::make_unique<FaceNetService>(*_tflite, platform, engineAssets)),
      _webcam(std::make_unique<WebcamBridge>(messenger)),
      _biometrics(std::make_unique<NoBiometrics>()) {
    _faceNet->setStore(_embeddings.get());
}

DeviceServices::~DeviceServices() = default;

AppServices::Parts DeviceServices::complete(AppServices::Parts parts) const {
    parts.camera = _camera.get();
    parts.faceDetection = _faceDetection.get();
    parts.faceNet = _faceNet.get();
    parts.webcam = _webcam.get();
    parts.biometrics = _biometrics.get();
    parts.platform = _platform;
    return parts;
}

}  // namespace darnovi
