// The repository's server operations. Each reads what it needs from the preferences, sends its endpoint
// (api/endpoints.h) through the ApiClient and turns the ApiResult into its result kind; the console line of a
// failure is printed where the call ends.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryFile>
#include <QThread>
#include <QUuid>

#include "api/api_repo_provider.h"
#include "api/endpoints.h"
#include "api/http_date.h"
#include "common/off_thread.h"
#include "common/on_white.h"
#include "common/while_alive.h"
#include "platform/console.h"
#include "platform/monotonic_clock.h"
#include "storage/local_storage.h"

namespace darnovi {

namespace {

QString dateText(const QDateTime& dt) {
    return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
}
QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The stored user's employee uuid; empty without a stored user.
QString storedEmployeeUuid(LocalStorage& storage) {
    const std::optional<User> user = storage.preferences().getUser();
    return user && user->employee_uuid ? *user->employee_uuid : QString();
}

// Canonical UUID text: 8-4-4-4-12 hexadecimal digits, nothing around it.
bool isUuid(const QString& text) {
    if (text.size() != 36) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (i == 8 || i == 13 || i == 18 || i == 23 ? c != u'-' : !hex) return false;
    }
    return true;
}

// The demand query shared by the two aggregated requests.
DemandRequest demandQuery(const QDateTime& end, const std::optional<QString>& ownerUuid,
                          const QStringList& specialityUuids, const QDateTime& start,
                          const QStringList& unitUuids) {
    DemandRequest q;
    q.dateBegin = dateText(start);
    q.dateEnd = dateText(end);
    q.unitUuids = unitUuids;
    q.ownerUuids = ownerUuid ? QStringList{*ownerUuid} : unitUuids;
    if (!specialityUuids.isEmpty()) q.specialityUuids = specialityUuids;
    return q;
}

// A 403 refusing the mark because the password expired: the mark was not taken.
bool isExpirationRefusal(const ServerError& e) {
    return e.code == 403 && e.message.contains(QLatin1String("expiration"), Qt::CaseInsensitive);
}

std::optional<QByteArray> headerOf(const HttpHeaders& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Employee profile, trusted time, face search

QCoro::Task<BaseModel<UserData>> ApiRepoProvider::getUserData() {
    const UserPreferences prefs = _storage.preferences();
    auto call = _api->run(endpoints::employee(storedEmployeeUuid(_storage)));
    ApiResult<UserData> result = co_await call;
    const HttpHeaders headers = result.headers;
    const int status = result.status;
    BaseModel<UserData> model = std::move(result).model();
    if (!model.data) co_return model;

    const bool faceOn = model.data->face_recognition_enabled;
    consoleLine(QStringLiteral("face_recognition_enabled = ") +
                (faceOn ? QStringLiteral("true") : QStringLiteral("false")));
    prefs.setFaceRecognitionEnabled(faceOn);

    const std::optional<QByteArray> date = headerOf(headers, "Date");
    const std::optional<qint64> serverMs =
        date ? parseHttpDateMs(*date, _clocks.device.today().year()) : std::nullopt;
    if (!serverMs) {
        // The trusted time keeps its previous value; the caller gets an error, not the profile.
        consoleException(QStringLiteral("the answer has no readable Date header"));
        co_return BaseModel<UserData>::withError(
            ServerError::fromDecodeFailure(status, QStringLiteral("no readable Date header")));
    }
    const qint64 monotonicMs = _clocks.monotonic.nowMs();
    const qint64 deviceMs = _clocks.device.nowMs();
    prefs.saveServerTime(*serverMs, monotonicMs, deviceMs);
    co_return model;
}

QCoro::Task<BaseModel<UserData>> ApiRepoProvider::findUser(QString employeeUuid) {
    if (!isUuid(employeeUuid)) {
        // A scanned code that is not an employee id: "not found" without asking the server.
        consoleLine(QStringLiteral("findUser: not an employee id, not found"));
        co_return BaseModel<UserData>::withError(ServerError::fromHttp(404, QByteArray()));
    }
    auto call = _api->run(endpoints::employee(employeeUuid));
    ApiResult<UserData> result = co_await call;
    co_return std::move(result).model();
}

QCoro::Task<std::optional<GlobalSearch>> ApiRepoProvider::globalSearch(QList<QByteArray> jpegImages) {
    const QByteArray boundary = "dv-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    auto call = _api->run(endpoints::searchByImage(jpegImages, boundary));
    ApiResult<GlobalSearch> result = co_await call;
    co_return std::move(result).valueOrNone();
}

// ---------------------------------------------------------------------------------------------------------
// Organisation settings

QCoro::Task<std::optional<OrganizationSettings>> ApiRepoProvider::orgSettings() {
    auto call = _api->run(endpoints::organizationSettings());
    ApiResult<OrganizationSettings> result = co_await call;
    co_return std::move(result).valueOrNone();
}

// ---------------------------------------------------------------------------------------------------------
// Demand market

namespace {

ApiEndpoint<std::vector<Demand>> demandsEndpoint(const QDateTime& end,
                                                 const std::optional<QString>& ownerUuid,
                                                 const QStringList& specialityUuids, const QDateTime& start,
                                                 const QStringList& unitUuids, const QString& employeeUuid,
                                                 bool withoutAssigned) {
    DemandRequest q = demandQuery(end, ownerUuid, specialityUuids, start, unitUuids);
    q.statuses = QStringList{QStringLiteral("assigned")};
    if (!withoutAssigned) q.assignedEmployeeUuids = QStringList{employeeUuid};
    NewDemandRequest body;
    body.filters.push_back(std::move(q));
    return endpoints::demandsAggregated(body);
}

ApiEndpoint<std::vector<Demand>> demandsMarketEndpoint(const QDateTime& end,
                                                       const std::optional<QString>& ownerUuid,
                                                       const QString& contractorUuid,
                                                       const QStringList& specialityUuids,
                                                       const QDateTime& start, const QStringList& unitUuids) {
    DemandRequest q = demandQuery(end, ownerUuid, specialityUuids, start, unitUuids);
    q.statuses = QStringList{QStringLiteral("assigned"), QStringLiteral("wait_on_market")};
    Contract contract;
    contract.dateBegin = q.dateBegin;
    contract.dateEnd = q.dateEnd;
    contract.contractorUuid = contractorUuid;
    contract.customerUnitUuids = unitUuids;
    contract.customerUuids = q.ownerUuids;
    Market market;
    market.contract = contract;
    q.market = market;
    NewDemandRequest body;
    body.filters.push_back(std::move(q));
    return endpoints::demandsMarketAggregated(body);
}

ApiEndpoint<RecordList<DemandMarketBid>> demandMarketBidsEndpoint(const QStringList& demandUuids) {
    DemandMarketBidRequest body;
    body.filters.demandUuids = demandUuids;
    return endpoints::demandMarketBids(body);
}

}  // namespace

QCoro::Task<BaseModel<std::vector<Demand>>> ApiRepoProvider::getDemands(
    QDateTime end, std::optional<QString> ownerUuid, QStringList specialityUuids, QDateTime start,
    QStringList unitUuids, QString employeeUuid, bool withoutAssigned) {
    auto call = _api->run(
        demandsEndpoint(end, ownerUuid, specialityUuids, start, unitUuids, employeeUuid, withoutAssigned));
    ApiResult<std::vector<Demand>> result = co_await call;
    co_return std::move(result).model();
}

QCoro::Task<BaseModel<KeptAnswer<std::vector<Demand>>>> ApiRepoProvider::keepDemands(
    QDateTime end, std::optional<QString> ownerUuid, QStringList specialityUuids, QDateTime start,
    QStringList unitUuids, QString employeeUuid, bool withoutAssigned) {
    auto call = _api->keep(
        demandsEndpoint(end, ownerUuid, specialityUuids, start, unitUuids, employeeUuid, withoutAssigned));
    ApiResult<KeptAnswer<std::vector<Demand>>> result = co_await call;
    co_return std::move(result).model();
}

QCoro::Task<BaseModel<std::vector<Demand>>> ApiRepoProvider::getDemandsMarket(
    QDateTime end, std::optional<QString> ownerUuid, std::optional<QString> contractorUuid,
    QStringList specialityUuids, QDateTime start, QStringList unitUuids) {
    if (!contractorUuid) co_return BaseModel<std::vector<Demand>>::withData({});
    auto call =
        _api->run(demandsMarketEndpoint(end, ownerUuid, *contractorUuid, specialityUuids, start, unitUuids));
    ApiResult<std::vector<Demand>> result = co_await call;
    co_return std::move(result).model();
}

QCoro::Task<BaseModel<KeptAnswer<std::vector<Demand>>>> ApiRepoProvider::keepDemandsMarket(
    QDateTime end, std::optional<QString> ownerUuid, std::optional<QString> contractorUuid,
    QStringList specialityUuids, QDateTime start, QStringList unitUuids) {
    using Kept = KeptAnswer<std::vector<Demand>>;
    if (!contractorUuid) co_return BaseModel<Kept>::withData(Kept::ready({}));
    auto call =
        _api->keep(demandsMarketEndpoint(end, ownerUuid, *contractorUuid, specialityUuids, start, unitUuids));
    ApiResult<Kept> result = co_await call;
    co_return std::move(result).model();
}

QCoro::Task<BaseModel<std::vector<Organization>>> ApiRepoProvider::getDemandContracts(
    QDateTime start, QDateTime end, std::optional<QString> contractorOrganizationUuid) {
    if (!contractorOrganizationUuid) co_return BaseModel<std::vector<Organization>>::withData({});
    auto call = _api->run(endpoints::demandContracts(start, end, *contractorOrganizationUuid));
    ApiResult<std::vector<Organization>> result = co_await call;
    co_return std::move(result).model();
}

QCoro::Task<BaseModel<RecordList<DemandMarketBid>>> ApiRepoProvider::getDemandMarketBids(
    QStringList demandUuids) {
    auto call = _api->run(demandMarketBidsEndpoint(demandUuids));
    ApiResult<RecordList<DemandMarketBid>> result = co_await call;
    co_return std::move(result).model();
}

QCoro::Task<BaseModel<KeptAnswer<RecordList<DemandMarketBid>>>> ApiRepoProvider::keepDemandMarketBids(
    QStringList demandUuids) {
    auto call = _api->keep(demandMarketBidsEndpoint(demandUuids));
    ApiResult<KeptAnswer<RecordList<DemandMarketBid>>> result = co_await call;
    co_return std::move(result).model();
}

QCoro::Task<std::optional<DemandActionResponse>> ApiRepoProvider::demandActionAccept(QString demandUuid,
                                                                                     QString marketUuid) {
    auto call = _api->run(endpoints::sendBid(demandUuid, marketUuid, storedEmployeeUuid(_storage)));
    ApiResult<DemandActionResponse> result = co_await call;
    co_return std::move(result).valueOrNone();
}

QCoro::Task<std::optional<DemandActionResponse>> ApiRepoProvider::demandActionRefuse(QString demandUuid,
                                                                                     QString marketBidUuid) {
    auto call = _api->run(endpoints::revokeBid(demandUuid, marketBidUuid));
    ApiResult<DemandActionResponse> result = co_await call;
    co_return std::move(result).valueOrNone();
}

// ---------------------------------------------------------------------------------------------------------
// Marks

QCoro::Task<int> ApiRepoProvider::sendMark(MarkRequest request, int timeoutMs) {
    auto send = sendMarkWithOutcome(std::move(request), timeoutMs);
    const MarkSendOutcome outcome = co_await send;
    co_return outcome.status;
}

QCoro::Task<MarkSendOutcome> ApiRepoProvider::sendMarkWithOutcome(MarkRequest request, int timeoutMs) {
    ApiEndpoint<bool> endpoint = endpoints::sendMark(request);
    if (timeoutMs > 0) endpoint.request.within(timeoutMs);
    auto call = _api->run(std::move(endpoint));
    const ApiResult<bool> result = co_await call;
    if (result.ok()) co_return MarkSendOutcome{200, false, {}};
    const ServerError error = result.failure->serverError();
    if (error.code == 403 || error.code == 422) {
        consoleLine(QStringLiteral("Mark refused by the server (%1): %2").arg(error.code).arg(error.message));
        // A password-expiration refusal is not taken: the mark stays queued.
        if (isExpirationRefusal(error)) co_return MarkSendOutcome{403, false, {}};
        co_return MarkSendOutcome{200, true, error.message};
    }
    co_return MarkSendOutcome{error.code, false, {}};
}

QCoro::Task<BaseModel<RecordList<Mark>>> ApiRepoProvider::getMarks(std::optional<QDate> start,
                                                                   std::optional<QDate> end) {
    MarksRequest body;
    body.filters.employee_uuid = storedEmployeeUuid(_storage);
    if (start) {
        body.filters.start = start;
        body.filters.end = end ? end : start;
    }
    auto call = _api->run(endpoints::reports(body));
    ApiResult<RecordList<Mark>> result = co_await call;
    co_return std::move(result).model();
}

// ---------------------------------------------------------------------------------------------------------
// Absences

QString ApiRepoProvider::calcAbsenseKey(std::optional<QDate> start, const QDate& end) {
    if (!start) return QStringLiteral("");
    return dateText(*start) + dateText(end);
}

QCoro::Task<BaseModel<RecordList<Absense>>> ApiRepoProvider::getAbsense(QDate end, QDate start) {
    AbsenseRequest body;
    body.filters.start = start;
    body.filters.end = end;
    auto call = _api->run(endpoints::absences(body));
    ApiResult<RecordList<Absense>> result = co_await call;
    co_return std::move(result).model();
}

// ---------------------------------------------------------------------------------------------------------
// Work objects

QCoro::Task<BaseModel<std::vector<OObject>>> ApiRepoProvider::getObjects2(int limit, int offset,
                                                                          std::optional<QString> search) {
    auto call = _api->run(endpoints::objects(limit, offset, search));
    ApiResult<std::vector<OObject>> result = co_await call;
    co_return std::move(result).model();
}

QCoro::Task<std::optional<std::vector<ObjectDistanceResponse>>> ApiRepoProvider::objectDistance(
    double latitude, double longitude) {
    ObjectDistanceRequest body;
    body.point.latitude = latitude;
    body.point.longitude = longitude;
    auto call = _api->run(endpoints::objectDistance(body));
    ApiResult<std::vector<ObjectDistanceResponse>> result = co_await call;
    co_return std::move(result).valueOrNone();
}

// ---------------------------------------------------------------------------------------------------------
// Reference data

QCoro::Task<BaseModel<Unit>> ApiRepoProvider::getOwnerUnit() {
    auto call = _api->run(endpoints::ownerUnit());
    ApiResult<Unit> result = co_await call;
    co_return std::move(result).model();
}

template <class Data, class T>
QCoro::Task<BaseModel<std::vector<T>>> ApiRepoProvider::_allPages(
    ApiEndpoint<Data> (*page)(const ObjectsLimitRequest&), std::optional<RecordList<T>> Data::*member) {
    constexpr int kPage = 300;
    std::vector<T> all;
    int offset = 0;
    for (;;) {
        ApiEndpoint<Data> endpoint =
            page(ObjectsLimitRequest{QString::number(kPage), QString::number(offset)});
        const QString path = endpoint.request.path;
        auto call = whileAlive(this, _api->run(std::move(endpoint)));
        ApiResult<Data> result = co_await call;
        if (!result.ok()) {
            // A list without some of its pages is not the list: the caller shows the error or asks again.
            co_return std::move(result)
                .template map<std::vector<T>>([](Data) { return std::vector<T>{}; })
                .model();
        }
        const std::optional<RecordList<T>>& items = (*result.value).*member;
        if (!items) break;
        int nulls = 0;
        for (const auto& item : *items) {
            if (item)
                all.push_back(*item);
            else
                ++nulls;
        }
        if (nulls > 0)
            consoleLine(QStringLiteral("%1: skipped %2 null items of the page at offset %3")
                            .arg(path)
                            .arg(nulls)
                            .arg(offset));
        if (items->size() < std::size_t(kPage)) break;
        offset += kPage;
    }
    co_return BaseModel<std::vector<T>>::withData(std::move(all));
}

QCoro::Task<BaseModel<std::vector<Organization>>> ApiRepoProvider::getOrganizationsAll() {
    auto pages = _allPages(&endpoints::organizationsPage, &OrganizationsData::organizations);
    BaseModel<std::vector<Organization>> result = co_await pages;
    co_return result;
}

QCoro::Task<BaseModel<std::vector<Speciality>>> ApiRepoProvider::getSpecsAll() {
    auto pages = _allPages(&endpoints::specialitiesPage, &SpecialitiesData::specialities);
    BaseModel<std::vector<Speciality>> result = co_await pages;
    co_return result;
}

QCoro::Task<BaseModel<RecordList<Speciality>>> ApiRepoProvider::getSpecialities() {
    auto call = _api->run(endpoints::specialities(NoLimitRequest{QStringLiteral("100")}));
    ApiResult<SpecialitiesData> result = co_await call;
    co_return std::move(result)
        .map<RecordList<Speciality>>(
            [](SpecialitiesData d) { return d.specialities.value_or(RecordList<Speciality>{}); })
        .model();
}

// ---------------------------------------------------------------------------------------------------------
// Password recovery and change

QCoro::Task<ApiResult<bool>> ApiRepoProvider::_recovery(ApiEndpoint<bool> endpoint) {
    _setStatus(Status::Requesting);
    auto call = whileAlive(this, _api->run(std::move(endpoint)));
    ApiResult<bool> result = co_await call;
    co_return result;
}

QCoro::Task<BaseModel<bool>> ApiRepoProvider::resetPasswordSendCode(QString phone) {
    SendResetShortCodeRequest body;
    body.mobile_number = phone;
    auto call = _recovery(endpoints::sendResetShortCode(body));
    ApiResult<bool> result = co_await call;
    if (!result.ok()) {
        _setStatus(Status::Unsuccessful);
        co_return std::move(result).model();
    }
    _codeSeconds = 60;
    startCodeTimer();
    _setStatus(Status::Successful);
    co_return BaseModel<bool>::withData(true);
}

QCoro::Task<bool> ApiRepoProvider::sendTemporaryPassword(QString phone) {
    TempPasswordRequired body;
    body.mobile_number = phone;
    auto call = _recovery(endpoints::sendTemporaryPassword(body));
    const ApiResult<bool> result = co_await call;
    const bool sent = result.accepted();
    if (sent) {
        // The same 60 s before another message may be asked for as with the SMS code.
        _codeSeconds = 60;
        startCodeTimer();
    }
    _setStatus(sent ? Status::Successful : Status::Unsuccessful);
    co_return sent;
}

QCoro::Task<BaseModel<bool>> ApiRepoProvider::resetPasswordViaCode(SendResetShortCodeRequest request) {
    auto call = _recovery(endpoints::resetViaShortCode(request));
    ApiResult<bool> result = co_await call;
    if (!result.ok()) {
        _setStatus(Status::Unsuccessful);
        co_return std::move(result).model();
    }
    _setStatus(Status::Successful);
    co_return BaseModel<bool>::withData(true);
}

QCoro::Task<BaseModel<User>> ApiRepoProvider::changePassword(QString password, QString currentPassword) {
    _setStatus(Status::Requesting);
    const UserPreferences prefs = _storage.preferences();
    const std::optional<User> user = prefs.getUser();
    const std::optional<QString> phone = prefs.getPhone();
    const PasswordRequest body{phone.value_or(QString()), password, currentPassword};
    const QString userUuid = user && user->uuid ? *user->uuid : QString();
    auto call = whileAlive(this, _api->run(endpoints::changePassword(body, userUuid)));
    ApiResult<User> result = co_await call;
    BaseModel<User> model = std::move(result).model();
    if (!model.data) {
        _setStatus(Status::Unsuccessful);
        co_return model;
    }
    prefs.saveLastTime(_clocks.device.nowMs());
    _status = Status::Successful;
    const QString secretKey = QStringLiteral("secret");
    auto writing = whileAlive(this, securitySet(_storage.secure(), secretKey, password));
    const bool written = co_await writing;
    if (!written) consoleException(QStringLiteral("the secure store refused the key"));
    _notify();
    co_return model;
}

QCoro::Task<std::optional<PasswordComplexity>> ApiRepoProvider::passwordComplexity() {
    auto call = _api->run(endpoints::passwordComplexity());
    ApiResult<PasswordComplexity> result = co_await call;
    co_return std::move(result).valueOrNone();
}

// ---------------------------------------------------------------------------------------------------------
// Documents

QCoro::Task<std::optional<std::vector<DocumentSearch>>> ApiRepoProvider::documents() {
    auto call = _api->run(endpoints::documentSearch(storedEmployeeUuid(_storage)));
    ApiResult<std::vector<DocumentSearch>> result = co_await call;
    co_return std::move(result).valueOrNone();
}

QCoro::Task<std::optional<std::vector<DocumentType>>> ApiRepoProvider::documentTypes() {
    auto call = _api->run(endpoints::documentTypes());
    ApiResult<std::vector<DocumentType>> result = co_await call;
    co_return std::move(result).valueOrNone();
}

QCoro::Task<std::optional<DocumentSearch>> ApiRepoProvider::createDoc(QDate start, std::optional<QDate> end,
                                                                      std::int64_t typeId,
                                                                      QString employeeUuid,
                                                                      std::vector<Attach> attaches,
                                                                      Json fields) {
    const DocumentEditRequest body = DocumentEditRequest::make(std::nullopt, start, end, typeId, employeeUuid,
                                                               std::move(attaches), std::move(fields));
    auto call = _api->run(endpoints::createDocument(body));
    ApiResult<DocumentSearch> result = co_await call;
    co_return std::move(result).valueOrNone();
}

QCoro::Task<std::optional<DocumentSearch>> ApiRepoProvider::editDoc(QString documentUuid, QDate start,
                                                                    std::optional<QDate> end,
                                                                    std::int64_t typeId, QString employeeUuid,
                                                                    std::vector<Attach> attaches,
                                                                    Json fields) {
    const DocumentEditRequest body = DocumentEditRequest::make(documentUuid, start, end, typeId, employeeUuid,
                                                               std::move(attaches), std::move(fields));
    auto call = _api->run(endpoints::editDocument(documentUuid, body));
    ApiResult<DocumentSearch> result = co_await call;
    co_return std::move(result).valueOrNone();
}

// Named, not anonymous: the upload's task keeps an UploadSource across its waits (see "Coroutines" in
// ARCHITECTURE.md).
namespace picked_upload {
// The file to send for a picked file on disk, opened, with the name and MIME type it goes under.
struct UploadSource {
    std::shared_ptr<QIODevice> device;
    QString name;
    QString mime;
};
}  // namespace picked_upload

namespace {
using picked_upload::UploadSource;

QString lastComponent(QString name) {
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return slash >= 0 ? name.mid(slash + 1) : name;
}

// The type is the upload's rule (uploadMimeType). A file of type image/png, and a JPEG file (jpg or jpeg in
// any letter case), go as they are; any other image (a ".PNG" too, whose type is image/jpeg) is re-encoded to
// JPEG in a temporary file, so that the bytes are what the type says; a transparent part of it comes out
// white, as it shows on the screens, not black.
// Null when the file cannot be opened or is no image. Decoding and encoding take a while for a large photo:
// this runs on the thread pool, never on the UI thread.
std::optional<UploadSource> openUpload(const QString& path, const QString& givenName) {
    const QString name = lastComponent(givenName.isEmpty() ? path : givenName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot + 1).toLower() : QString();
    const QString stem = dot >= 0 ? name.left(dot) : name;
    const QString mime = uploadMimeType(name);
    if (mime == QLatin1String("image/png") || ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
        auto file = std::make_shared<QFile>(path);
        if (!file->open(QIODevice::ReadOnly)) return std::nullopt;
        return UploadSource{file, name, mime};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    auto out = std::make_shared<QTemporaryFile>();
    if (!out->open() || !writeJpeg(image, out.get(), 90) || !out->seek(0)) return std::nullopt;
    return UploadSource{out, stem + QStringLiteral(".jpg"), QStringLiteral("image/jpeg")};
}
}  // namespace

QCoro::Task<std::optional<Attach>> ApiRepoProvider::uploadFile(PickedFile file) {
    if (!file.path.isEmpty()) {
        auto opening =
            whileAlive(this, offThread([path = file.path, name = file.name] {
                           std::optional<UploadSource> source = openUpload(path, name);
                           // The devices are handed to the UI thread, which sends them.
                           if (source) source->device->moveToThread(QCoreApplication::instance()->thread());
                           return source;
                       }));
        std::optional<UploadSource> source = co_await opening;
        if (!source) {
            consoleException(QStringLiteral("the picked file cannot be read as an image"));
            co_return std::nullopt;
        }
        auto streamed = _api->run(endpoints::upload(source->name, source->mime, source->device));
        ApiResult<Attach> sent = co_await streamed;
        co_return std::move(sent).valueOrNone();
    }
    const QString name = lastComponent(file.name);
    const QString mime = uploadMimeType(name);
    auto call = _api->run(endpoints::upload(name, mime, file.bytes));
    ApiResult<Attach> result = co_await call;
    co_return std::move(result).valueOrNone();
}

// ---------------------------------------------------------------------------------------------------------
// Personal-data requests

QCoro::Task<bool> ApiRepoProvider::createPdnRequest(QList<QPair<QString, QString>> changes) {
    auto call = _api->run(endpoints::pdnRequestAction(PdnRequest::create(changes)));
    const ApiResult<bool> result = co_await call;
    co_return result.accepted();
}

QCoro::Task<std::optional<std::vector<Pdn>>> ApiRepoProvider::getPdnRequests() {
    auto call = _api->run(endpoints::pdnRequests());
    ApiResult<std::vector<Pdn>> result = co_await call;
    co_return std::move(result).valueOrNone();
}

// ---------------------------------------------------------------------------------------------------------
// Push subscriptions and device token

QCoro::Task<std::optional<std::vector<PushType>>> ApiRepoProvider::pushTypes() {
    auto call = _api->run(endpoints::pushTypes());
    ApiResult<std::vector<PushType>> result = co_await call;
    co_return std::move(result).valueOrNone();
}

QCoro::Task<std::optional<std::vector<PushSub>>> ApiRepoProvider::pushSubs() {
    auto call = _api->run(endpoints::pushSubscriptions());
    ApiResult<std::vector<PushSub>> result = co_await call;
    co_return std::move(result).valueOrNone();
}

QCoro::Task<std::optional<PushSub>> ApiRepoProvider::subToPushType(QString pushTypeUuid) {
    const PushSubRequest body{pushTypeUuid, storedEmployeeUuid(_storage)};
    auto call = _api->run(endpoints::subscribeToPush(body));
    ApiResult<PushSub> result = co_await call;
    co_return std::move(result).valueOrNone();
}

QCoro::Task<bool> ApiRepoProvider::deletePushSub(QString subscriptionUuid) {
    auto call = _api->run(endpoints::deletePushSubscription(subscriptionUuid));
    const ApiResult<bool> result = co_await call;
    co_return result.accepted();
}

QCoro::Task<bool> ApiRepoProvider::sendPushToken(PushTokenRequest request) {
    auto call = _api->run(endpoints::sendPushToken(request));
    const ApiResult<bool> result = co_await call;
    co_return result.accepted();
}

QCoro::Task<bool> ApiRepoProvider::deletePushToken(QString pushToken) {
    auto call = _api->run(endpoints::deletePushToken(pushToken));
    const ApiResult<bool> result = co_await call;
    co_return result.accepted();
}

// ---------------------------------------------------------------------------------------------------------
// Shift tasks

QCoro::Task<std::optional<ProxyResponse>> ApiRepoProvider::proxyAp(std::int64_t shiftAssignmentId) {
    auto call = _api->run(endpoints::apProxy(ProxyRequest::shiftAssignment(shiftAssignmentId)));
    ApiResult<ProxyResponse> result = co_await call;
    co_return std::move(result).valueOrNone();
}

}  // namespace darnovi
