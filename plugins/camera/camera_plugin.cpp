// The camera plug-in. Control methods on the camera channel:
//   "availableCameras"                                 -> [{"name", "lensFacing", "sensorOrientation"}]
//   "create" {"cameraName", "resolutionPreset", "enableAudio"} -> {"cameraId"}
//   "initialize" {"cameraId"}                          -> {"previewWidth", "previewHeight"}
//   "dispose" {"cameraId"}                             -> null
// and, per camera on "<channel>/camera<id>", the plug-in sends "frame_available" {"bytes"}, "error"
// {"description"} and "camera_closing".
//
// The setting PELWICK_CAMERA picks the cameras: "system" (the video inputs, through QtMultimedia), "fake"
// (the image player configured by PELWICK_FAKE_CAMERA, see fake_camera.h) or "auto" (the default: the
// system's when it lists a video input, else the fake when it is configured).
#include "pelwick_plugins/plugins.h"

#include "fake_camera.h"
#include "system_camera.h"

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "pelwick/modules.h"
#include "pelwick/plugin_registrar.h"

#include <QDebug>

using namespace pelwick;
using namespace pelwick::camera;

namespace {

constexpr const char* kHostName = "pelwick_camera_backend";

int cameraIdOf(const QVariant& arguments, bool* ok) {
    const QVariant id = arguments.toMap().value(QStringLiteral("cameraId"));
    *ok = id.isValid() && id.canConvert<int>();
    return id.toInt();
}

// The system cameras' module, beside this plug-in; opened once, on the first call that needs it.
struct SystemModule {
    PelwickCameraSystemMake make = nullptr;
    PelwickCameraSystemHasVideoInput hasVideoInput = nullptr;
    QString error;
};

const SystemModule& systemModule() {
    static const SystemModule module = [] {
        SystemModule m;
        const QString own = pelwick::folderOf(reinterpret_cast<const void*>(&systemModule));
        if (own.isEmpty()) {
            m.error = QStringLiteral("the camera plug-in's own folder is unknown");
            return m;
        }
        const std::vector<QFunctionPointer> entries = pelwick::openModule(
            own + QStringLiteral("/libpelwick_camera_system.so"),
            {"pelwick_camera_system_make", "pelwick_camera_system_has_video_input"}, &m.error);
        m.make = reinterpret_cast<PelwickCameraSystemMake>(entries[0]);
        m.hasVideoInput = reinterpret_cast<PelwickCameraSystemHasVideoInput>(entries[1]);
        if (!m.make) qWarning().noquote() << "camera: the system cameras cannot be opened:" << m.error;
        // Never unloaded: cameras made by it may live until the messenger goes.
        return m;
    }();
    return module;
}

bool systemHasVideoInput() {
    const SystemModule& module = systemModule();
    return module.hasVideoInput && module.hasVideoInput();
}

// The system's cameras, the module opened on the first call. Without the module there is no camera: an empty
// list, and "CameraNotFound" for the rest.
class LazySystemCamera : public CameraBackend {
public:
    using CameraBackend::CameraBackend;

    void availableCameras(MethodResponder responder) override {
        if (CameraBackend* cameras = real()) return cameras->availableCameras(std::move(responder));
        responder.success(QVariantList{});
    }
    void create(const QVariantMap& arguments, MethodResponder responder) override {
        if (CameraBackend* cameras = real()) return cameras->create(arguments, std::move(responder));
        missing(responder);
    }
    void initialize(int cameraId, MethodResponder responder) override {
        if (CameraBackend* cameras = real()) return cameras->initialize(cameraId, std::move(responder));
        missing(responder);
    }
    void dispose(int cameraId, MethodResponder responder) override {
        if (CameraBackend* cameras = real()) return cameras->dispose(cameraId, std::move(responder));
        missing(responder);
    }

private:
    CameraBackend* real() {
        if (!_real && systemModule().make) _real = systemModule().make(&_messenger, &_controlChannel, this);
        return _real;
    }
    static void missing(MethodResponder& responder) {
        responder.error(QStringLiteral("CameraNotFound"),
                        QStringLiteral("No system cameras: ") + systemModule().error);
    }

    CameraBackend* _real = nullptr;
};

CameraBackend* makeBackend(Messenger& messenger) {
    const QString channel = QString::fromLatin1(channels::kCamera);
    const QString choice = qEnvironmentVariable("PELWICK_CAMERA", QStringLiteral("auto")).trimmed().toLower();
    const QString fakeSetting = qEnvironmentVariable("PELWICK_FAKE_CAMERA");
    const bool useFake =
        choice == QLatin1String("fake") ||
        (choice != QLatin1String("system") && !fakeSetting.isEmpty() && !systemHasVideoInput());
    if (useFake) {
        QString error;
        auto config = FakeCameraConfig::fromSetting(fakeSetting, &error);
        if (config) {
            qInfo().noquote() << "camera: playing" << config->cameras.size() << "fake camera(s)";
            return new FakeCamera(messenger, channel, std::move(*config), &messenger);
        }
        qWarning().noquote() << "camera:" << error << "- no fake camera";
        return new FakeCamera(messenger, channel, {}, &messenger);
    }
    return new LazySystemCamera(messenger, channel, &messenger);
}

}  // namespace

void CameraPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar) {
    Messenger& messenger = registrar->messenger();
    // A second registration on the same messenger (tests) replaces the cameras of the first.
    delete messenger.findChild<CameraBackend*>(QString::fromLatin1(kHostName), Qt::FindDirectChildrenOnly);
    CameraBackend* backend = makeBackend(messenger);
    backend->setObjectName(QString::fromLatin1(kHostName));
    QPointer<CameraBackend> guard(backend);
    messenger.setMethodHandler(channels::kCamera, [guard](const MethodCall& call, MethodResponder r) {
        if (!guard) return r.notImplemented();
        bool ok = true;
        if (call.method == QLatin1String("availableCameras")) return guard->availableCameras(std::move(r));
        if (call.method == QLatin1String("create")) {
            if (!call.arguments.toMap().contains(QStringLiteral("cameraName")))
                return r.error(QStringLiteral("IllegalArgument"),
                               QStringLiteral("\"cameraName\" is missing"));
            return guard->create(call.arguments.toMap(), std::move(r));
        }
        if (call.method == QLatin1String("initialize") || call.method == QLatin1String("dispose")) {
            const int id = cameraIdOf(call.arguments, &ok);
            if (!ok)
                return r.error(QStringLiteral("IllegalArgument"), QStringLiteral("\"cameraId\" is missing"));
            if (call.method == QLatin1String("initialize")) return guard->initialize(id, std::move(r));
            return guard->dispose(id, std::move(r));
        }
        r.notImplemented();
    });
}
