#pragma once
// The start-up gate: decides once per start where the user goes, the login, the password renewal or the
// dashboard. A stored user passes without a password while the last confirmed start or sign-in lies less than
// 23 hours (82,800,000 ms) back and the server still takes the stored token; otherwise the user confirms with
// the PIN (the desktop has no biometrics) and the gate signs in again silently with the stored phone and
// password. After too many wrong PINs (UserPreferences::pinLockedOut) the PIN is not offered: the login is.
// The splash stays at least 2,000 ms (on the services' time source); every wait of the procedure is bounded
// and has a fallback.
// The user it lets in goes to the user holder of the services it is handed; its calls (permissions, the
// silent sign-in) go through their repository.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <QCoro/QCoroTask>

#include "shell/app_services.h"

namespace darnovi {

class WaitGate;

class HomeWidget : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeWidgetState)
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(StartingState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool autoStart READ autoStart WRITE setAutoStart NOTIFY autoStartChanged)

public:
    enum StartingState { PROGRESS, ERROR, LOGIN, PASSCODE, PASSWORD, DASHBOARD };
    Q_ENUM(StartingState)

    static constexpr qint64 kConfirmAfterMs = 82'800'000;  // 23 hours
    static constexpr qint64 kSplashMs = 2000;
    static constexpr int kPrefsWaitMs = 1000;
    static constexpr int kPermissionsWaitMs = 5000;
    static constexpr int kSecureWaitMs = 2000;
    static constexpr int kBiometricsWaitMs = 7000;

    explicit HomeWidget(QObject* parent = nullptr);
    explicit HomeWidget(AppServices& services, QObject* parent = nullptr);
    ~HomeWidget() override;

    AppServices* services() const { return _services; }
    // Before the start only; later calls do nothing.
    void setServices(AppServices* services);

    StartingState state() const { return _state; }
    bool autoStart() const { return _autoStart; }
    void setAutoStart(bool value);
    bool finished() const { return _state == LOGIN || _state == PASSWORD || _state == DASHBOARD; }

    void classBegin() override {}
    void componentComplete() override;

    // Runs the procedure (once; later calls do nothing, and so does a call without services).
    Q_INVOKABLE void start();
    // The PIN view's report: 1 right PIN, -1 closed.
    Q_INVOKABLE void passcodeResult(int value);

signals:
    void servicesChanged();
    void stateChanged();
    void autoStartChanged();

private:
    // The steps throw OwnerGone once the gate is gone (see common/while_alive.h).
    QCoro::Task<> _startUp();
    QCoro::Task<int> _pin();
    void _setState(StartingState state);

    QPointer<AppServices> _services;
    StartingState _state = PROGRESS;
    bool _autoStart = true;
    bool _started = false;
    int _pinResult = -1;
    WaitGate* _pinWait = nullptr;  // while the PIN view is shown
};

}  // namespace darnovi
