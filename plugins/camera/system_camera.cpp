#include "system_camera.h"

#include "argb_frames.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDebug>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>

namespace pelwick::camera {

namespace {
constexpr int kFirstFrameWaitMs = 5000;

QString lensFacing(QCameraDevice::Position position) {
    switch (position) {
        case QCameraDevice::FrontFace:
            return QStringLiteral("front");
        case QCameraDevice::BackFace:
            return QStringLiteral("back");
        default:
            return QStringLiteral("external");
    }
}

// The format whose resolution is nearest the preset (the largest for "max"), preferring the higher rate.
QCameraFormat formatFor(const QCameraDevice& device, const QString& preset) {
    const QSize wanted = presetSize(preset);
    QCameraFormat best;
    double bestScore = 1e300;
    for (const QCameraFormat& format : device.videoFormats()) {
        const QSize r = format.resolution();
        const double score =
            wanted.isEmpty()
                ? -double(r.width()) * r.height()
                : std::abs(double(r.width()) * r.height() - double(wanted.width()) * wanted.height());
        if (score < bestScore || (score == bestScore && format.maxFrameRate() > best.maxFrameRate())) {
            best = format;
            bestScore = score;
        }
    }
    return best;
}
}  // namespace

struct SystemCamera::Open {
    QCameraDevice device;
    QString preset;
    std::unique_ptr<QCamera> camera;
    std::unique_ptr<QMediaCaptureSession> session;
    std::unique_ptr<QVideoSink> sink;
    QSize size;
    bool awaitingReply = false;
    bool errorSent = false;
};

SystemCamera::SystemCamera(Messenger& messenger, QString controlChannel, QObject* parent)
    : CameraBackend(messenger, std::move(controlChannel), parent) {}

SystemCamera::~SystemCamera() = default;

bool SystemCamera::hasVideoInput() {
    return !QMediaDevices::videoInputs().isEmpty();
}

void SystemCamera::availableCameras(MethodResponder responder) {
    QVariantList list;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        list << QVariantMap{{QStringLiteral("name"), device.description()},
                            {QStringLiteral("lensFacing"), lensFacing(device.position())},
                            {QStringLiteral("sensorOrientation"), 0}};
    responder.success(list);
}

void SystemCamera::create(const QVariantMap& arguments, MethodResponder responder) {
    const QString name = arguments.value(QStringLiteral("cameraName")).toString();
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        if (device.description() != name) continue;
        const int id = _nextId++;
        auto open = std::make_unique<Open>();
        open->device = device;
        open->preset = arguments.value(QStringLiteral("resolutionPreset")).toString();
        _open[id] = std::move(open);
        responder.success(QVariantMap{{QStringLiteral("cameraId"), id}});
        return;
    }
    responder.error(QStringLiteral("CameraAccessDenied"), QStringLiteral("No camera named \"%1\"").arg(name));
}

void SystemCamera::initialize(int cameraId, MethodResponder responder) {
    auto it = _open.find(cameraId);
    if (it == _open.end()) {
        responder.error(QStringLiteral("CameraNotFound"),
                        QStringLiteral("No camera with id %1").arg(cameraId));
        return;
    }
    Open& open = *it->second;
    open.camera = std::make_unique<QCamera>(open.device);
    const QCameraFormat format = formatFor(open.device, open.preset);
    if (!format.isNull()) open.camera->setCameraFormat(format);
    open.session = std::make_unique<QMediaCaptureSession>();
    open.sink = std::make_unique<QVideoSink>();
    open.session->setCamera(open.camera.get());
    open.session->setVideoSink(open.sink.get());

    // The preview size is the first frame's; "initialize" answers once it is known.
    auto shared = std::make_shared<MethodResponder>(std::move(responder));
    const QString channel = cameraChannel(cameraId);
    QPointer<SystemCamera> self(this);
    QObject::connect(
        open.camera.get(), &QCamera::errorOccurred, this,
        [this, cameraId, shared, channel](QCamera::Error, const QString& text) {
            if (!shared->answered()) {
                shared->error(QStringLiteral("CameraAccessDenied"), text);
                return;
            }
            auto o = _open.find(cameraId);
            if (o == _open.end() || o->second->errorSent) return;
            o->second->errorSent = true;
            _messenger.invoke(
                channel, {QStringLiteral("error"), QVariantMap{{QStringLiteral("description"), text}}}, {});
        });
    QObject::connect(
        open.sink.get(), &QVideoSink::videoFrameChanged, this,
        [this, cameraId, shared, channel](const QVideoFrame& frame) {
            auto o = _open.find(cameraId);
            if (o == _open.end()) return;
            Open& cam = *o->second;
            if (!shared->answered()) {
                cam.size = frame.size();
                shared->success(QVariantMap{{QStringLiteral("previewWidth"), double(cam.size.width())},
                                            {QStringLiteral("previewHeight"), double(cam.size.height())}});
            }
            if (cam.awaitingReply || cam.size.isEmpty()) return;
            QImage image = frame.toImage();
            if (image.isNull()) return;
            if (image.size() != cam.size) image = image.scaled(cam.size);
            cam.awaitingReply = true;
            QPointer<SystemCamera> guard(this);
            _messenger.invoke(
                channel,
                {QStringLiteral("frame_available"), QVariantMap{{QStringLiteral("bytes"), argbBytes(image)}}},
                [guard, cameraId](MethodReply) {
                    if (!guard) return;
                    auto again = guard->_open.find(cameraId);
                    if (again != guard->_open.end()) again->second->awaitingReply = false;
                });
        });
    QTimer::singleShot(kFirstFrameWaitMs, this, [shared] {
        if (!shared->answered())
            shared->error(QStringLiteral("CameraAccessDenied"), QStringLiteral("The camera sent no picture"));
    });
    open.camera->start();
}

void SystemCamera::dispose(int cameraId, MethodResponder responder) {
    auto it = _open.find(cameraId);
    if (it != _open.end()) {
        if (it->second->camera) it->second->camera->stop();
        _open.erase(it);
    }
    responder.success();
}

}  // namespace pelwick::camera

extern "C" __attribute__((visibility("default"))) pelwick::camera::CameraBackend* pelwick_camera_system_make(
    pelwick::Messenger* messenger, const QString* controlChannel, QObject* parent) {
    return new pelwick::camera::SystemCamera(*messenger, *controlChannel, parent);
}

extern "C" __attribute__((visibility("default"))) bool pelwick_camera_system_has_video_input() {
    return pelwick::camera::SystemCamera::hasVideoInput();
}
