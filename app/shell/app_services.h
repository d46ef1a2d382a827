#pragma once
// The services a screen uses, in one object handed to it: the repository and its demand channel, the shared
// holders (user, demands, sign-in), the mark handler, the device position, connectivity, the navigator, the
// toast, the PIN set-up page, the employee picture fetchers and the device's camera, face and biometric
// services. The shell makes one when it starts and provides it to its QML engine, where the screens read it
// as the singleton `AppServices` and hand it to their state classes (`services: AppServices`, a required
// property). A test hands a state class an object of its own (a repository on the simulator, fresh holders)
// instead.
//
// The object only refers to the services; whoever builds it keeps them alive longer than it.
//
// The platform the run goes as is one of the parts: the screens branch on it (and QML asks the screens).
//
// The time source that the screens' waits run on (retry periods and the like) is the one the root hands in
// (the shell's runtime hands the run's system time source; a test moves its own by hand), else a system time
// source of these services' own.
#include <QObject>
#include <QQmlEngine>

#include <memory>

#include "platform/device_clock.h"
#include "platform/platform.h"

namespace pelwick {
class Messenger;
}

namespace darnovi {

class ApiRepoProvider;
class AuthState;
class AvatarFetcher;
class Biometrics;
class CameraService;
struct Clocks;
class Connectivity;
class DemandChannel;
class DemandsProvider;
class FaceDetectionService;
class FaceNetService;
class LocalStorage;
class LockScreenHost;
class MarkHandler;
class Navigator;
class PositionService;
class QrFetcher;
class Pushes;
class TimeSource;
class ToastUtils;
class TrafficLauncher;
class UserProvider;
class WebcamBridge;

class AppServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("api/api_repo_provider.h")
    Q_MOC_INCLUDE("platform/connectivity.h")
    Q_MOC_INCLUDE("platform/position.h")
    Q_MOC_INCLUDE("shell/navigator.h")
    Q_MOC_INCLUDE("shell/widgets/toast_utils.h")
    Q_MOC_INCLUDE("state/auth_state.h")
    Q_MOC_INCLUDE("state/demands_provider.h")
    Q_MOC_INCLUDE("state/user_provider.h")
    Q_PROPERTY(darnovi::ApiRepoProvider* repository READ repositoryPointer CONSTANT)
    Q_PROPERTY(darnovi::UserProvider* users READ usersPointer CONSTANT)
    Q_PROPERTY(darnovi::DemandsProvider* demands READ demandsPointer CONSTANT)
    Q_PROPERTY(darnovi::AuthState* auth READ authPointer CONSTANT)
    Q_PROPERTY(darnovi::Navigator* navigator READ navigatorPointer CONSTANT)
    Q_PROPERTY(darnovi::ToastUtils* toast READ toastPointer CONSTANT)
    Q_PROPERTY(darnovi::Connectivity* connectivity READ connectivityPointer CONSTANT)

public:
    // Every part is needed: a missing one is a programming error (asserted in debug builds).
    struct Parts {
        ApiRepoProvider* repository = nullptr;
        UserProvider* users = nullptr;
        DemandsProvider* demands = nullptr;
        AuthState* auth = nullptr;
        MarkHandler* marks = nullptr;
        PositionService* position = nullptr;
        Connectivity* connectivity = nullptr;
        Navigator* navigator = nullptr;
        ToastUtils* toast = nullptr;
        LockScreenHost* lockScreen = nullptr;
        // Request path: the employee picture fetchers on the repository's ApiClient, and the repository's
        // demand channel.
        QrFetcher* qr = nullptr;
        AvatarFetcher* avatars = nullptr;
        DemandChannel* channel = nullptr;
        // Shell and marks: the traffic inspector's page and the push messages.
        TrafficLauncher* traffic = nullptr;
        Pushes* pushes = nullptr;
        // Storage: the device's local stores of this run.
        LocalStorage* storage = nullptr;

        // Device: the phone camera, face detection and recognition, the desktop's webcam platform and the
        // biometric prompt.
        CameraService* camera = nullptr;
        FaceDetectionService* faceDetection = nullptr;
        FaceNetService* faceNet = nullptr;
        WebcamBridge* webcam = nullptr;
        Biometrics* biometrics = nullptr;

        // Clocks and platform: the run's clocks, the platform the run goes as (the device's services fill it
        // in; the root hands the same to the services it makes before them), and the messenger of the engine
        // the native plug-ins without a service of their own are reached through (the file selector, the
        // barcode reader, the liveness check); none without an engine, where those plug-ins count as absent.
        Clocks* clocks = nullptr;
        Platform platform = Platform::DESKTOP;
        pelwick::Messenger* messenger = nullptr;
    };

    explicit AppServices(const Parts& parts, QObject* parent = nullptr);
    ~AppServices() override;

    ApiRepoProvider& repository() const { return *_parts.repository; }
    UserProvider& users() const { return *_parts.users; }
    DemandsProvider& demands() const { return *_parts.demands; }
    AuthState& auth() const { return *_parts.auth; }
    MarkHandler& marks() const { return *_parts.marks; }
    PositionService& position() const { return *_parts.position; }
    Connectivity& connectivity() const { return *_parts.connectivity; }
    Navigator& navigator() const { return *_parts.navigator; }
    ToastUtils& toast() const { return *_parts.toast; }
    LockScreenHost& lockScreen() const { return *_parts.lockScreen; }
    // Request path.
    QrFetcher& qrFetcher() const { return *_parts.qr; }
    AvatarFetcher& avatarFetcher() const { return *_parts.avatars; }
    DemandChannel& demandChannel() const { return *_parts.channel; }
    // Shell and marks.
    TrafficLauncher& traffic() const { return *_parts.traffic; }
    Pushes& pushes() const { return *_parts.pushes; }
    // Storage.
    LocalStorage& storage() const { return *_parts.storage; }
    // Device.
    CameraService& camera() const { return *_parts.camera; }
    FaceDetectionService& faceDetection() const { return *_parts.faceDetection; }
    FaceNetService& faceNet() const { return *_parts.faceNet; }
    WebcamBridge& webcam() const { return *_parts.webcam; }
    Biometrics& biometrics() const { return *_parts.biometrics; }
    // Clocks and platform.
    Clocks& clocks() const { return *_parts.clocks; }
    pelwick::Messenger* messenger() const { return _parts.messenger; }
    Platform platform() const { return _parts.platform; }
    // Whether the run goes as a phone; false for a state not handed its services yet.
    static bool isPhoneOf(const AppServices* services) { return services && isPhone(services->platform()); }
    // The device clock of `services`; for a state not handed its services yet, a clock of the system's.
    static DeviceClock deviceClockOf(const AppServices* services);
    // What the services were made of (a test makes a variant of them).
    const Parts& parts() const { return _parts; }
    TimeSource& timeSource() const;
    // Null: the services' own system time source. Services made before the call keep the source they took.
    void setTimeSource(TimeSource* source) { _timeSource = source; }

    // Makes `services` the engine's: what the QML singleton AppServices (and the Navigator, ToastUtils,
    // LockScreenHost and TrafficLauncher singletons) of that engine give. Call before the engine loads
    // anything.
    static void provide(QQmlEngine& engine, AppServices* services);
    // The services provided to the engine, or null.
    static AppServices* of(QQmlEngine* engine);
    // The QML singleton: the engine's services (null, with a warning, when none were provided).
    static AppServices* create(QQmlEngine* engine, QJSEngine*);
    // The QML singleton of a service the engine's services hold (Navigator, ToastUtils, ...): that service,
    // or null with a warning when none were provided.
    template <class T>
    static T* singletonPart(QQmlEngine* engine, T& (AppServices::*part)() const) {
        AppServices* services = create(engine, nullptr);
        if (!services) return nullptr;
        T* made = &(services->*part)();
        QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
        return made;
    }

private:
    ApiRepoProvider* repositoryPointer() const { return _parts.repository; }
    UserProvider* usersPointer() const { return _parts.users; }
    DemandsProvider* demandsPointer() const { return _parts.demands; }
    AuthState* authPointer() const { return _parts.auth; }
    Navigator* navigatorPointer() const { return _parts.navigator; }
    ToastUtils* toastPointer() const { return _parts.toast; }
    Connectivity* connectivityPointer() const { return _parts.connectivity; }

    Parts _parts;
    TimeSource* _timeSource = nullptr;
    std::unique_ptr<TimeSource> _ownTime;  // the system's, when none is handed in
};

}  // namespace darnovi
