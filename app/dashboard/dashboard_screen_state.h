#pragma once
// The dashboard's state: the home screen after sign-in. It starts from what is stored on the device (local
// stores, feature flags, cached mark rules, work objects, avatar and QR image) so that it works without a
// network, then refreshes online: the employee profile, the organisation's mark rules, the one-time PIN
// set-up offer, the token, the password-expiry check, the push token, the work objects, the QR image, the
// avatar and the update prompt. It watches the connection, which decides whether marks count as made online,
// and every 5,000 ms sends the queued offline marks again. Everything it reaches outside itself comes from
// the services it is handed (the required property `services`, or the constructor).
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "common/shown_text.h"
#include "models/organization_settings.h"
#include "models/user.h"
#include "platform/connectivity.h"
#include "profile/employee_fetchers.h"
#include "shell/app_services.h"
#include "storage/local_storage.h"

namespace darnovi {

class ApiRepoProvider;
class DemandsProvider;
class MarkHandler;
class UserProvider;
class DataBaseService;

class DashboardScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool autoStart MEMBER _autoStart NOTIFY changed)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(bool canMakeMark READ canMakeMark NOTIFY changed)
    Q_PROPERTY(bool haveObjects READ haveObjects NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool isStartingUp READ isStartingUp NOTIFY changed)
    Q_PROPERTY(bool isLoadingOnline READ isLoadingOnline NOTIFY changed)
    Q_PROPERTY(bool isResending READ isResending NOTIFY changed)
    Q_PROPERTY(bool canMakeMarks READ canMakeMarks NOTIFY changed)
    Q_PROPERTY(bool haveMarket READ haveMarket NOTIFY changed)
    Q_PROPERTY(bool haveCalendar READ haveCalendar NOTIFY changed)
    Q_PROPERTY(bool canShowQr READ canShowQr NOTIFY changed)
    Q_PROPERTY(QString visibleName READ visibleName NOTIFY changed)
    Q_PROPERTY(QUrl avatar READ avatar NOTIFY changed)
    // The own-mark sheet shows the queue label while it is open; the label keeps its text between runs.
    Q_PROPERTY(bool queueLabelMounted MEMBER _queueLabelMounted NOTIFY changed)
    Q_PROPERTY(QString queueLabel READ queueLabel NOTIFY queueLabelChanged)

public:
    static constexpr int kResendEveryMs = 5000;
    static constexpr int kResendPauseMs = 100;
    static constexpr int kProfileWaitMs = 15000;
    static constexpr int kSettingsWaitMs = 5000;
    static constexpr int kSecureWaitMs = 2000;
    static constexpr int kObjectsLimit = 10;
    static inline const QString kUnknown = QStringLiteral("Unknown");
    static inline const QString kConnectivityFailed = QStringLiteral("Failed to get connectivity.");

    explicit DashboardScreenState(QObject* parent = nullptr);
    explicit DashboardScreenState(AppServices& services, QObject* parent = nullptr);
    ~DashboardScreenState() override;

    AppServices* services() const { return _services; }
    // Before the start only; later calls do nothing.
    void setServices(AppServices* services);

    void classBegin() override {}
    void componentComplete() override;
    // initState: subscribes to connectivity, takes the holders, starts the resend timer and the start-up.
    // Once; later calls do nothing, and so does a call without services.
    Q_INVOKABLE void start();
    // Pull-to-refresh: an online refresh without the PIN offer and the push token.
    Q_INVOKABLE void refresh();
    // The queue label's text for the queue as it is now: "reportsInQueue", then "(n)" when n > 0.
    Q_INVOKABLE QString queueLabelNow() const;

    // A begin or end button of the make-a-mark sheets. False (with the toast "notEnoughDataForMark") when the
    // dashboard lacks what the mark needs: a usable avatar and a work object for an own mark, a work object
    // for another employee's. Otherwise checks the location when the rules require a position, then opens
    // "/marks". One mark flow at a time: while one is being prepared, a further press does nothing (false).
    // The sheets stay on screen while they close over the screen they opened: the presses that reach them
    // then, and any press while another screen lies over the dashboard, open nothing (false).
    Q_INVOKABLE bool startMark(bool isSelf, bool isArrival);
    // The queue row of the own-mark sheet: "/markqueue", opened only while the dashboard is the top screen
    // (a double click on the closing sheet opens one queue screen).
    Q_INVOKABLE void openQueue();
    QCoro::Task<> getLocationAndProceed(bool isSelf, bool isArrival);
    // Whether the location dialog offers a way to the system's settings (phones only).
    Q_INVOKABLE bool hasSystemSettings() const;
    // The dialog's "settings" action: the application's settings page, or the location settings.
    Q_INVOKABLE void openSystemSettings(bool permissionProblem) const;

    // The handler of connectivity change events (none: the event carried no result).
    void updateConnectionStatus(std::optional<ConnectivityResult> result);
    // One tick of the resend timer: starts a resend run unless one is under way.
    void silentRefresh();

    // Both end quietly when the state goes while they run.
    QCoro::Task<> startUp();
    // The start-up's local part alone, from the device's data, without the online refresh (the benchmark).
    QCoro::Task<> startUpFromLocalData();
    QCoro::Task<> loadOnlineData(bool forceLoad = false);
    // Throws OwnerGone when the state goes while it runs (silentRefresh runs it to a quiet end).
    QCoro::Task<> sendOfflineMarks();

    // The mark rules with every missing part filled in for the build's `serverSet` (see the .cpp for the
    // defaults).
    static OrganizationSettings completeSettings(std::optional<OrganizationSettings> settings,
                                                 BackendPathway serverSet);

    QString connectionStatus() const { return _connectionStatus; }
    bool connectedInternet() const;
    bool online() const { return _online; }
    bool canMakeMark() const { return _canMakeMark; }
    bool haveObjects() const { return _haveObjects; }
    bool isBusy() const { return _isBusy; }
    bool isStartingUp() const { return _isStartingUp; }
    bool isLoadingOnline() const { return _isLoadingOnline; }
    bool isResending() const { return _isResending; }
    bool reloadPending() const { return _reloadPending; }
    bool canMakeMarks() const { return _canMakeMarks; }
    bool haveMarket() const { return _haveMarket; }
    bool haveCalendar() const { return _haveCalendar; }
    bool canShowQr() const { return _canShowQr; }
    QString visibleName() const { return shownText(_user.visible_name); }
    QUrl avatar() const;
    const std::optional<AvatarResult>& avatarResult() const { return _avatarResult; }
    const std::optional<OrganizationSettings>& organizationSettings() const { return _organizationSettings; }
    QString queueLabel() const { return _queueLabel; }

signals:
    void servicesChanged();
    void changed();
    void onlineChanged();
    void queueLabelChanged();
    // The start-up and its first online refresh are over (or ended at the password renewal).
    void startUpFinished();
    void refreshFinished();
    void resendFinished();
    // The mark flow opens now: the sheet closes.
    void markFlowOpening();
    // Location cannot be used while the rules require a position: the dialog shows. A permission problem
    // (asking for the permission) or the location service being off.
    void locationProblem(bool permissionProblem);

private:
    // The services start() and the local start-up work with.
    void _takeServices();
    // The steps throw OwnerGone once the state is gone (see common/while_alive.h).
    QCoro::Task<> _startUp();
    QCoro::Task<> _startUpLocal();
    QCoro::Task<> _loadOnlineData(bool forceLoad);
    QCoro::Task<> _getLocationAndProceed(bool isSelf, bool isArrival);
    // One resend run (sendOfflineMarks), then the resend flag cleared and resendFinished.
    QCoro::Task<> _resendRun();
    void _rebuild();
    void _build();
    QString _employeeUuid() const;
    // Whether the dashboard is the top screen: the navigator stands at the depth it started at.
    bool _onTop() const;
    void _setSettings(std::optional<OrganizationSettings> settings);
    void _setOnline(bool online);

    QPointer<AppServices> _services;
    QString _connectionStatus = kUnknown;
    std::optional<AvatarResult> _avatarResult;
    MarkHandler* _markHandler = nullptr;
    QrFetcher* _qrFetcher = nullptr;
    AvatarFetcher* _avatarFetcher = nullptr;
    QPointer<ApiRepoProvider> _api;
    bool _canMakeMark = false;
    bool _haveObjects = false;
    bool _isBusy = false;
    bool _reloadPending = false;
    bool _canMakeMarks = false;
    bool _haveMarket = false;
    bool _haveCalendar = false;
    bool _canShowQr = false;
    User _user;
    QPointer<UserProvider> _userProvider;
    QPointer<DemandsProvider> _demandsProvider;
    bool _isStartingUp = false;
    bool _isLoadingOnline = false;
    std::optional<OrganizationSettings> _organizationSettings;
    bool _isResending = false;
    bool _online = true;
    bool _markFlowPreparing = false;  // from a begin or end press until "/marks" opens or the check fails

    bool _autoStart = true;
    bool _started = false;
    int _depth = -1;  // the navigator's depth when the dashboard started (it was the top screen then)
    bool _buildQueued = false;
    bool _queueLabelMounted = false;
    QString _queueLabel;
    QTimer _resendTimer;
};

}  // namespace darnovi
