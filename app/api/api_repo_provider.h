#pragma once
// The repository: the facade through which the screens reach the server platform. Each operation reads what
// it needs from the preferences, sends its endpoints (api/endpoints.h) through the ApiClient and hands back
// the result of its kind, never an exception:
//   BaseModel<T>      data, or error (a ServerError) when the HTTP client failed, the answer did not decode
//                     or the request could not be made (an id it needs is not stored)
//   std::optional<T>  the value, or empty on any failure
//   bool              true when the server accepted the call
//   int (sendMark)    200 delivered (also 403/422 answers, except a password-expiration 403), 0 no answer,
//                     else the refused status
// It also holds the demand channel (DemandChannel: a WebSocket with set/drop filter frames and a 2,500 ms
// event gate), the sign-in state, and the login-ban and code-resend countdowns, and notifies its observers
// with changed().
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/api_client.h"
#include "api/demand_channel.h"
#include "api/http_client.h"
#include "models/absense.h"
#include "models/base_model.h"
#include "models/demand.h"
#include "models/demand_messages.h"
#include "models/documents.h"
#include "models/mark.h"
#include "models/object.h"
#include "models/organization_settings.h"
#include "models/password.h"
#include "models/pdn.h"
#include "models/proxy.h"
#include "models/push.h"
#include "models/reference.h"
#include "models/server_error.h"
#include "models/user.h"
#include "models/user_data.h"
#include "platform/clocks.h"

namespace darnovi {

class LocalStorage;

class HttpTraffic;

// What one send of a mark did: the status as ApiRepoProvider::sendMark gives it and, for a mark the server
// refused for good (403 other than a password expiration, or 422; counted as delivered), its message.
struct MarkSendOutcome {
    int status = 0;
    bool refused = false;
    QString message;
};

// A file picked for upload: its name (the last path component is used) and contents, or the path of a
// file on disk, which is streamed from the disk while it is sent.
struct PickedFile {
    QString name;
    QByteArray bytes;
    QString path;
};

class ApiRepoProvider : public QObject {
    Q_OBJECT
    // Status as an integer: 0 Requesting, 1 Successful, 2 Unsuccessful.
    Q_PROPERTY(int status READ statusCode NOTIFY changed)
    Q_PROPERTY(bool requesting READ isRequesting NOTIFY changed)
    Q_PROPERTY(int codeSeconds READ codeSeconds NOTIFY changed)
    Q_PROPERTY(int loginSeconds READ loginSeconds NOTIFY changed)

public:
    static constexpr int kMainTimeoutMs = ApiClient::kMainTimeoutMs;
    static constexpr int kDocsTimeoutMs = ApiClient::kDocsTimeoutMs;

    // `storage`: the run's stores and session, which the repository reads and writes. `clocks` (the root's)
    // outlive the repository: the trusted time and the demand channel read them.
    ApiRepoProvider(LocalStorage& storage, Clocks& clocks, QObject* parent = nullptr);
    ~ApiRepoProvider() override;

    // (Re)builds the main and documents bases from the current server overrides. The logging and
    // inspector interceptors are installed on the shared HTTP client once.
    void createRestClient() { _api->rebuildBases(); }
    const RestClient& restClient() const { return _api->main(); }
    const RestClient& docsRestClient() const { return _api->documents(); }
    HttpClient& httpClient() { return _api->http(); }
    // The one request path of this repository (also for the pictures: profile, QR, marks, documents).
    ApiClient& apiClient() { return *_api; }
    LocalStorage& storage() { return _storage; }

    // Tests shorten the time-outs (0 restores the defaults); the next createRestClient applies them.
    void setTimeoutsForTesting(int mainMs, int docsMs);

    // --- state read by the screens
    Status status() const { return _status; }
    int statusCode() const { return static_cast<int>(_status); }
    bool isRequesting() const { return _status == Status::Requesting; }
    int codeSeconds() const { return _codeSeconds; }
    int loginSeconds() const { return _loginSeconds; }
    void setCodeSeconds(int seconds);

    // --- sign-in, token and permissions
    // Fails (status Unsuccessful, an error for the caller) when the answer carries no access token or the
    // token cannot be stored; a full sign-in sets "need_password_renewal" from each answer (absent: false).
    QCoro::Task<BaseModel<AuthData>> login(QString phone, QString password, bool justRefreshToken = false,
                                           bool temp = false);
    QCoro::Task<BaseModel<AuthData>> loadPermissions();
    QCoro::Task<> checkLoginTimer();
    void startLoginTimer();
    QCoro::Task<> saveCodeTimerAndLaunch(qint64 banEndMs);
    void startCodeTimer();
    bool loginTimerActive() const { return _loginTimer && _loginTimer->isActive(); }

    // --- employee profile, trusted time and face search
    QCoro::Task<BaseModel<UserData>> getUserData();
    QCoro::Task<BaseModel<UserData>> findUser(QString employeeUuid);
    QCoro::Task<std::optional<GlobalSearch>> globalSearch(QList<QByteArray> jpegImages);

    // --- organisation settings
    QCoro::Task<std::optional<OrganizationSettings>> orgSettings();

    // --- demand market
    QCoro::Task<BaseModel<std::vector<Demand>>> getDemands(QDateTime end, std::optional<QString> ownerUuid,
                                                           QStringList specialityUuids, QDateTime start,
                                                           QStringList unitUuids, QString employeeUuid,
                                                           bool withoutAssigned = false);
    QCoro::Task<BaseModel<std::vector<Demand>>> getDemandsMarket(QDateTime end,
                                                                 std::optional<QString> ownerUuid,
                                                                 std::optional<QString> contractorUuid,
                                                                 QStringList specialityUuids, QDateTime start,
                                                                 QStringList unitUuids);
    QCoro::Task<BaseModel<std::vector<Organization>>> getDemandContracts(
        QDateTime start, QDateTime end, std::optional<QString> contractorOrganizationUuid);
    QCoro::Task<BaseModel<RecordList<DemandMarketBid>>> getDemandMarketBids(QStringList demandUuids);
    // The same three requests with their answers kept unread (api/api_client.h, KeptAnswer), for a caller
    // that asks them again and again and reads only an answer that changed (read() reads one); without a
    // contractor the market is the empty list, made without a request.
    QCoro::Task<BaseModel<KeptAnswer<std::vector<Demand>>>> keepDemands(
        QDateTime end, std::optional<QString> ownerUuid, QStringList specialityUuids, QDateTime start,
        QStringList unitUuids, QString employeeUuid, bool withoutAssigned = false);
    QCoro::Task<BaseModel<KeptAnswer<std::vector<Demand>>>> keepDemandsMarket(
        QDateTime end, std::optional<QString> ownerUuid, std::optional<QString> contractorUuid,
        QStringList specialityUuids, QDateTime start, QStringList unitUuids);
    QCoro::Task<BaseModel<KeptAnswer<RecordList<DemandMarketBid>>>> keepDemandMarketBids(
        QStringList demandUuids);
    template <class T>
    static QCoro::Task<BaseModel<T>> read(KeptAnswer<T> kept) {
        auto reading = ApiClient::read(std::move(kept));
        ApiResult<T> result = co_await reading;
        co_return std::move(result).model();
    }
    QCoro::Task<std::optional<DemandActionResponse>> demandActionAccept(QString demandUuid,
                                                                        QString marketUuid);
    QCoro::Task<std::optional<DemandActionResponse>> demandActionRefuse(QString demandUuid,
                                                                        QString marketBidUuid);

    // --- marks
    // `timeoutMs` > 0: the send ends when no complete answer came within that time (connect, idle and
    // deadline alike), in place of the base's time-out.
    QCoro::Task<int> sendMark(MarkRequest request, int timeoutMs = 0);
    QCoro::Task<MarkSendOutcome> sendMarkWithOutcome(MarkRequest request, int timeoutMs = 0);
    QCoro::Task<BaseModel<RecordList<Mark>>> getMarks(std::optional<QDate> start = std::nullopt,
                                                      std::optional<QDate> end = std::nullopt);

    // --- absences (the period key of the last load is kept by DemandsProvider)
    static QString calcAbsenseKey(std::optional<QDate> start, const QDate& end);
    QCoro::Task<BaseModel<RecordList<Absense>>> getAbsense(QDate end, QDate start);

    // --- work objects
    QCoro::Task<BaseModel<std::vector<OObject>>> getObjects2(int limit, int offset,
                                                             std::optional<QString> search = std::nullopt);
    QCoro::Task<std::optional<std::vector<ObjectDistanceResponse>>> objectDistance(double latitude,
                                                                                   double longitude);

    // --- reference data
    QCoro::Task<BaseModel<Unit>> getOwnerUnit();
    QCoro::Task<BaseModel<std::vector<Organization>>> getOrganizationsAll();
    QCoro::Task<BaseModel<std::vector<Speciality>>> getSpecsAll();
    QCoro::Task<BaseModel<RecordList<Speciality>>> getSpecialities();

    // --- password recovery and change
    QCoro::Task<BaseModel<bool>> resetPasswordSendCode(QString phone);
    QCoro::Task<bool> sendTemporaryPassword(QString phone);
    QCoro::Task<BaseModel<bool>> resetPasswordViaCode(SendResetShortCodeRequest request);
    QCoro::Task<BaseModel<User>> changePassword(QString password, QString currentPassword);
    QCoro::Task<std::optional<PasswordComplexity>> passwordComplexity();

    // --- documents
    QCoro::Task<std::optional<std::vector<DocumentSearch>>> documents();
    QCoro::Task<std::optional<std::vector<DocumentType>>> documentTypes();
    QCoro::Task<std::optional<DocumentSearch>> createDoc(QDate start, std::optional<QDate> end,
                                                         std::int64_t typeId, QString employeeUuid,
                                                         std::vector<Attach> attaches, Json fields);
    QCoro::Task<std::optional<DocumentSearch>> editDoc(QString documentUuid, QDate start,
                                                       std::optional<QDate> end, std::int64_t typeId,
                                                       QString employeeUuid, std::vector<Attach> attaches,
                                                       Json fields);
    // The file goes under the MIME type of its name (uploadMimeType). A file on disk (`path` set) goes as it
    // is when its type is image/png or its extension is jpg or jpeg in any letter case; any other image is
    // re-encoded to JPEG and sent as "<name>.jpg". None when the file is gone or is no image.
    QCoro::Task<std::optional<Attach>> uploadFile(PickedFile file);
    // Set by the document editor while its save runs; notifies.
    bool isUploadingDocument() const { return _uploadingDocument; }
    void setUploadingDocument(bool flag) {
        _uploadingDocument = flag;
        _notify();
    }

    // --- personal-data requests
    QCoro::Task<bool> createPdnRequest(QList<QPair<QString, QString>> changes);
    QCoro::Task<std::optional<std::vector<Pdn>>> getPdnRequests();

    // --- push subscriptions and device token
    QCoro::Task<std::optional<std::vector<PushType>>> pushTypes();
    QCoro::Task<std::optional<std::vector<PushSub>>> pushSubs();
    QCoro::Task<std::optional<PushSub>> subToPushType(QString pushTypeUuid);
    QCoro::Task<bool> deletePushSub(QString subscriptionUuid);
    QCoro::Task<bool> sendPushToken(PushTokenRequest request);
    QCoro::Task<bool> deletePushToken(QString pushToken);

    // --- shift tasks
    QCoro::Task<std::optional<ProxyResponse>> proxyAp(std::int64_t shiftAssignmentId);

    // --- the engine's one demand channel, kept here next to the client whose token and server it uses;
    // screens are handed it as a service (AppServices::demandChannel).
    DemandChannel& demandChannel() { return _demandChannel; }
    // The clocks the repository was handed.
    Clocks& clocks() const { return _clocks; }

signals:
    void changed();
    // A channel was opened (tests and the inspector watch it).
    void wsOpened();
    // A sign-in with another phone number than the last one cleared the device of the previous user (before
    // it stored the new one): the state holders of the run start again from empty.
    void userReplaced();

private:
    // Every page of 300 of a search (organisations, specialities); any page that fails fails the call.
    template <class Data, class T>
    QCoro::Task<BaseModel<std::vector<T>>> _allPages(ApiEndpoint<Data> (*page)(const ObjectsLimitRequest&),
                                                     std::optional<RecordList<T>> Data::*member);
    // A password-recovery call with the status moved to Requesting (OwnerGone when the repository went away
    // meanwhile). The caller sets the final status.
    QCoro::Task<ApiResult<bool>> _recovery(ApiEndpoint<bool> endpoint);
    void _notify() { emit changed(); }
    void _setStatus(Status s);

    LocalStorage& _storage;
    Clocks& _clocks;
    std::unique_ptr<ApiClient> _api;

    DemandChannel _demandChannel;

    Status _status = Status::Unsuccessful;
    bool _uploadingDocument = false;
    int _codeSeconds = 0;
    int _loginSeconds = 0;
    QPointer<QTimer> _loginTimer;
};

}  // namespace darnovi
