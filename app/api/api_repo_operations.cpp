// The repository's server operations, one per endpoint. Each reads what it needs from the preferences first,
// sends one request (or a few pages) and turns the outcome into its result kind (api/repo_support.h).
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include "api/api_repo_provider.h"
#include "api/demand_contracts.h"
#include "api/http_date.h"
#include "api/repo_support.h"
#include "platform/console.h"
#include "platform/monotonic_clock.h"
#include "storage/secure_store.h"
#include "storage/user_preferences.h"

namespace darnovi {

using namespace repo;

namespace {

QString dateText(const QDateTime& dt) {
    return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
}
QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

HttpRequest tokenRequest(const RestClient& client, const QByteArray& method, const QString& path,
                         const std::optional<QString>& token,
                         const QList<QPair<QString, QString>>& query = {}) {
    HttpRequest r = client.request(method, path, query);
    addToken(r, token);
    return r;
}

HttpRequest tokenJson(const RestClient& client, const QByteArray& method, const QString& path,
                      const std::optional<QString>& token, const Json& body) {
    HttpRequest r = tokenRequest(client, method, path, token);
    setJsonBody(r, body);
    return r;
}

// Canonical UUID text (8-4-4-4-12 hexadecimal), with or without braces.
bool isUuid(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return re.match(text).hasMatch();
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

Decoded<std::vector<Demand>> decodeDemands(const QByteArray& body) {
    return mapDecoded<std::vector<Demand>>(decode<DemandsData>(body),
                                           [](DemandsData d) { return std::move(d.demands); });
}

}  // namespace

std::vector<Organization> contractOrganizations(const QByteArray& body) {
    std::vector<Organization> out;
    Decoded<Json> parsed = parseJson(body);
    if (!parsed || !parsed.value->is_object()) return out;
    const Json* contracts = json::member(*parsed.value, "demand-contracts");
    if (!contracts || !contracts->is_array()) return out;
    for (const Json& contract : *contracts) {
        if (!contract.is_object()) break;
        const Json* org = json::member(contract, "customer_organization");
        if (!org) break;
        Decoded<Organization> o = decodeValue<Organization>(*org);
        if (!o) break;
        out.push_back(std::move(*o.value));
    }
    return out;
}

namespace {

Json contractsBody(const QDateTime& start, const QDateTime& end, const QString& contractor) {
    const QString pattern = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");
    Json filters = Json::object();
    filters["contractorOrganizationUuids"] = Json::array({contractor.toStdString()});
    filters["periodBegin"] = start.toUTC().toString(pattern).toStdString();
    filters["periodEnd"] = end.toUTC().toString(pattern).toStdString();
    filters["limit"] = "10";
    filters["offset"] = "0";
    Json body = Json::object();
    body["model"] = "demand-contracts";
    body["filters"] = filters;
    body["search"] = "";
    body["limit"] = "10";
    body["attributes"] = Json::array({"customer_organization.name", "customer_organization.uuid"});
    return body;
}

template <class T>
Decoded<T> firstOf(Decoded<std::vector<T>> list) {
    if (!list) return Decoded<T>::failure(list.error);
    if (list.value->empty()) return Decoded<T>::failure(QStringLiteral("an empty list"));
    Decoded<T> out;
    out.value.emplace(std::move(list.value->front()));
    return out;
}

// A 403 refusing the mark because the password expired: the mark was not taken.
bool isExpirationRefusal(const ServerError& e) {
    return e.code == 403 && e.message.contains(QLatin1String("expiration"), Qt::CaseInsensitive);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Employee profile, trusted time, face search

QCoro::Task<BaseModel<UserData>> ApiRepoProvider::getUserData() {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const std::optional<User> user = prefs.getUser();
    if (!user || !user->employee_uuid) {
        consoleException(QStringLiteral("no stored user"));
        co_return BaseModel<UserData>::withError(
            ServerError::fromDecodeFailure(0, QStringLiteral("no stored user")));
    }
    RestClient direct(_httpClient.get(), _mainTimeoutMs, UserPreferences::getCurrentServerSync());
    HttpRequest call =
        tokenRequest(direct, "GET", QStringLiteral("/employees/") + pathSegment(*user->employee_uuid), token);
    const HttpResult result = co_await direct.send(std::move(call));
    BaseModel<UserData> model = toModel<UserData>(result, recordDecoder<UserData>());
    if (!model.data) co_return model;

    const bool faceOn = model.data->face_recognition_enabled;
    consoleLine(QStringLiteral("face_recognition_enabled = ") +
                (faceOn ? QStringLiteral("true") : QStringLiteral("false")));
    prefs.setFaceRecognitionEnabled(faceOn);

    const std::optional<QByteArray> date = result.answer.header("Date");
    const std::optional<qint64> serverMs = date ? parseHttpDateMs(*date) : std::nullopt;
    if (!serverMs) {
        // The trusted time keeps its previous value; the caller gets an error, not the profile.
        consoleException(QStringLiteral("the answer has no readable Date header"));
        co_return BaseModel<UserData>::withError(
            ServerError::fromDecodeFailure(result.answer.status, QStringLiteral("no readable Date header")));
    }
    const qint64 monotonicMs = MonotonicClock::instance().nowUs() / 1000;
    const qint64 deviceMs = QDateTime::currentMSecsSinceEpoch();
    prefs.saveServerTime(*serverMs, monotonicMs, deviceMs);
    co_return model;
}

QCoro::Task<BaseModel<UserData>> ApiRepoProvider::findUser(QString employeeUuid) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    if (!isUuid(employeeUuid)) {
        // A scanned code that is not an employee id: "not found" without asking the server.
        consoleLine(QStringLiteral("findUser: not an employee id, not found"));
        co_return BaseModel<UserData>::withError(ServerError::fromHttp(404, QByteArray()));
    }
    RestClient direct(_httpClient.get(), _mainTimeoutMs, UserPreferences::getCurrentServerSync());
    HttpRequest call =
        tokenRequest(direct, "GET", QStringLiteral("/employees/") + pathSegment(employeeUuid), token);
    const HttpResult result = co_await direct.send(std::move(call));
    co_return toModel<UserData>(result, recordDecoder<UserData>());
}

QCoro::Task<std::optional<GlobalSearch>> ApiRepoProvider::globalSearch(QList<QByteArray> jpegImages) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const QByteArray boundary = "dv-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray body;
    for (int i = 0; i < jpegImages.size(); ++i) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"faces[]\"; filename=\"file_" + QByteArray::number(i) +
                ".jpg\"\r\n";
        body += "Content-Type: image/jpeg\r\n\r\n";
        body += jpegImages[i];
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    HttpRequest call =
        tokenRequest(*_restClient, "POST", QStringLiteral("/recognize/search-by-image"), token);
    call.headers.append({QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary});
    call.body = std::move(body);
    call.hasBody = true;
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toValue<GlobalSearch>(result, recordDecoder<GlobalSearch>());
}

// ---------------------------------------------------------------------------------------------------------
// Organisation settings

QCoro::Task<std::optional<OrganizationSettings>> ApiRepoProvider::orgSettings() {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    HttpRequest call = tokenRequest(*_restClient, "GET", QStringLiteral("/organization-settings"), token);
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toValue<OrganizationSettings>(result, recordDecoder<OrganizationSettings>());
}

// ---------------------------------------------------------------------------------------------------------
// Demand market

QCoro::Task<BaseModel<std::vector<Demand>>> ApiRepoProvider::getDemands(
    QDateTime end, std::optional<QString> ownerUuid, QStringList specialityUuids, QDateTime start,
    QStringList unitUuids, QString employeeUuid, bool withoutAssigned) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    DemandRequest q = demandQuery(end, ownerUuid, specialityUuids, start, unitUuids);
    q.statuses = QStringList{QStringLiteral("assigned")};
    if (!withoutAssigned) q.assignedEmployeeUuids = QStringList{employeeUuid};
    NewDemandRequest body;
    body.filters.push_back(std::move(q));
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/demand-aggregate-filter"), token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toModel<std::vector<Demand>>(result, decodeDemands);
}

QCoro::Task<BaseModel<std::vector<Demand>>> ApiRepoProvider::getDemandsMarket(
    QDateTime end, std::optional<QString> ownerUuid, std::optional<QString> contractorUuid,
    QStringList specialityUuids, QDateTime start, QStringList unitUuids) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    if (!contractorUuid) co_return BaseModel<std::vector<Demand>>::withData({});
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
    HttpRequest call = tokenJson(*_restClient, "POST", QStringLiteral("/demand-aggregate-market-filter"),
                                 token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toModel<std::vector<Demand>>(result, decodeDemands);
}

QCoro::Task<BaseModel<std::vector<Organization>>> ApiRepoProvider::getDemandContracts(
    QDateTime start, QDateTime end, std::optional<QString> contractorOrganizationUuid) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    if (!contractorOrganizationUuid) co_return BaseModel<std::vector<Organization>>::withData({});
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/search/demand-contracts?recursiveAttributes=1"),
                  token, contractsBody(start, end, *contractorOrganizationUuid));
    const HttpResult result = co_await _restClient->send(std::move(call));
    if (!result.ok()) co_return failedModel<std::vector<Organization>>(*result.failure);
    co_return BaseModel<std::vector<Organization>>::withData(contractOrganizations(result.answer.body));
}

QCoro::Task<BaseModel<RecordList<DemandMarketBid>>> ApiRepoProvider::getDemandMarketBids(
    QStringList demandUuids) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    DemandMarketBidRequest body;
    body.filters.demandUuids = demandUuids;
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/search/demand-market-bids"), token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    using Bids = RecordList<DemandMarketBid>;
    BaseModel<Bids> model = toModel<Bids>(result, [](const QByteArray& b) {
        return mapDecoded<Bids>(decode<DemandMarketBidsResponse>(b), [](DemandMarketBidsResponse r) {
            return r.demandMarketBids.value_or(Bids{});
        });
    });
    co_return model;
}

QCoro::Task<std::optional<DemandActionResponse>> ApiRepoProvider::demandActionAccept(QString demandUuid,
                                                                                     QString marketUuid) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const std::optional<User> user = prefs.getUser();
    const QString employee = user && user->employee_uuid ? *user->employee_uuid : QString();
    Json body = Json::array({DemandActionRequest::sendBid(demandUuid, marketUuid, employee).toJson()});
    HttpRequest call = tokenJson(*_restClient, "POST", QStringLiteral("/demand-action"), token, body);
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toValue<DemandActionResponse>(
        result, [](const QByteArray& b) { return firstOf(decodeList<DemandActionResponse>(b)); });
}

QCoro::Task<std::optional<DemandActionResponse>> ApiRepoProvider::demandActionRefuse(QString demandUuid,
                                                                                     QString marketBidUuid) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    Json body = Json::array({DemandActionRequest::revokeBid(demandUuid, marketBidUuid).toJson()});
    HttpRequest call = tokenJson(*_restClient, "POST", QStringLiteral("/demand-action"), token, body);
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toValue<DemandActionResponse>(
        result, [](const QByteArray& b) { return firstOf(decodeList<DemandActionResponse>(b)); });
}

// ---------------------------------------------------------------------------------------------------------
// Marks

QCoro::Task<int> ApiRepoProvider::sendMark(MarkRequest request) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/mobile-track"), token, request.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    if (result.ok()) co_return 200;
    consoleException(result.failure->toString());
    const ServerError error = ServerError::fromFailure(*result.failure);
    if (error.code == 403 || error.code == 422) {
        consoleLine(QStringLiteral("Mark refused by the server (%1): %2").arg(error.code).arg(error.message));
        if (isExpirationRefusal(error)) co_return 403;  // not taken: the mark stays queued
        co_return 200;
    }
    co_return error.code;
}

QCoro::Task<BaseModel<RecordList<Mark>>> ApiRepoProvider::getMarks(std::optional<QDate> start,
                                                                   std::optional<QDate> end) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const std::optional<User> user = prefs.getUser();
    MarksRequest body;
    body.filters.employee_uuid = user && user->employee_uuid ? *user->employee_uuid : QString();
    if (start) {
        body.filters.start = start;
        body.filters.end = end ? end : start;
    }
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/search/reports"), token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    using Marks = RecordList<Mark>;
    co_return toModel<Marks>(result, [](const QByteArray& b) {
        return mapDecoded<Marks>(decode<MarksResponse>(b),
                                 [](MarksResponse r) { return r.reports.value_or(Marks{}); });
    });
}

// ---------------------------------------------------------------------------------------------------------
// Absences

QString ApiRepoProvider::calcAbsenseKey(std::optional<QDate> start, const QDate& end) {
    if (!start) return QStringLiteral("");
    return dateText(*start) + dateText(end);
}

QCoro::Task<BaseModel<RecordList<Absense>>> ApiRepoProvider::getAbsense(QDate end, QDate start) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    AbsenseRequest body;
    body.filters.start = start;
    body.filters.end = end;
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/search/employee-state-items"), token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    using List = RecordList<Absense>;
    BaseModel<List> model = toModel<List>(result, [](const QByteArray& b) {
        return mapDecoded<List>(decode<AbsenseResponse>(b),
                                [](AbsenseResponse r) { return r.employee_states.value_or(List{}); });
    });
    if (model.data) _lastAbsenseKey = calcAbsenseKey(start, end);
    co_return model;
}

// ---------------------------------------------------------------------------------------------------------
// Work objects

QCoro::Task<BaseModel<std::vector<OObject>>> ApiRepoProvider::getObjects2(int limit, int offset,
                                                                          std::optional<QString> search) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    QList<QPair<QString, QString>> query{{QStringLiteral("limit"), QString::number(limit)},
                                         {QStringLiteral("offset"), QString::number(offset)},
                                         {QStringLiteral("with"), QStringLiteral("track_areas")}};
    if (search && !search->isEmpty()) query.append({QStringLiteral("search"), *search});
    HttpRequest call = tokenRequest(*_restClient, "GET", QStringLiteral("/objects"), token, query);
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toModel<std::vector<OObject>>(result, listDecoder<OObject>());
}

QCoro::Task<std::optional<std::vector<ObjectDistanceResponse>>> ApiRepoProvider::objectDistance(
    double latitude, double longitude) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    ObjectDistanceRequest body;
    body.point.latitude = latitude;
    body.point.longitude = longitude;
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/object-distance"), token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toValue<std::vector<ObjectDistanceResponse>>(result, listDecoder<ObjectDistanceResponse>());
}

// ---------------------------------------------------------------------------------------------------------
// Reference data

QCoro::Task<BaseModel<Unit>> ApiRepoProvider::getOwnerUnit() {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    HttpRequest call = tokenRequest(*_restClient, "GET", QStringLiteral("/get-owner-unit"), token);
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toModel<Unit>(result, recordDecoder<Unit>());
}

namespace {

// One page's items; none when the answer or its list is missing.
template <class Data, class T>
std::optional<RecordList<T>> pageItems(const HttpResult& result, std::optional<RecordList<T>> Data::*member,
                                       QString& decodeError) {
    Decoded<Data> d = decode<Data>(result.answer.body);
    if (!d) {
        decodeError = d.error;
        return std::nullopt;
    }
    return std::move((*d.value).*member);
}

}  // namespace

template <class Data, class T>
QCoro::Task<BaseModel<std::vector<T>>> ApiRepoProvider::_allPages(
    QString path, std::optional<RecordList<T>> Data::*member) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    std::vector<T> all;
    int offset = 0;
    for (;;) {
        ObjectsLimitRequest page{QStringLiteral("300"), QString::number(offset)};
        HttpRequest call = tokenJson(*_restClient, "POST", path, token, page.toJson());
        const HttpResult result = co_await _restClient->send(std::move(call));
        if (!result.ok()) {
            if (!all.empty()) {
                consoleException(result.failure->toString());
                co_return BaseModel<std::vector<T>>::withData(std::move(all));
            }
            co_return failedModel<std::vector<T>>(*result.failure);
        }
        QString why;
        const std::optional<RecordList<T>> items = pageItems(result, member, why);
        if (!why.isEmpty()) {
            printDecodeFailure(why);
            if (!all.empty()) co_return BaseModel<std::vector<T>>::withData(std::move(all));
            co_return BaseModel<std::vector<T>>::fromDecoded(Decoded<std::vector<T>>::failure(why),
                                                             result.answer.status);
        }
        if (!items) break;
        for (const auto& item : *items)
            if (item) all.push_back(*item);
        if (items->size() < 300) break;
        offset += 300;
    }
    co_return BaseModel<std::vector<T>>::withData(std::move(all));
}

QCoro::Task<BaseModel<std::vector<Organization>>> ApiRepoProvider::getOrganizationsAll() {
    const QString path = QStringLiteral("/search/organizations");
    auto pages = _allPages(path, &OrganizationsData::organizations);
    BaseModel<std::vector<Organization>> result = co_await pages;
    co_return result;
}

QCoro::Task<BaseModel<std::vector<Speciality>>> ApiRepoProvider::getSpecsAll() {
    const QString path = QStringLiteral("/search/specialities");
    auto pages = _allPages(path, &SpecialitiesData::specialities);
    BaseModel<std::vector<Speciality>> result = co_await pages;
    co_return result;
}

QCoro::Task<BaseModel<RecordList<Speciality>>> ApiRepoProvider::getSpecialities() {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    NoLimitRequest body{QStringLiteral("100")};
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/search/specialities"), token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    using List = RecordList<Speciality>;
    co_return toModel<List>(result, [](const QByteArray& b) {
        return mapDecoded<List>(decode<SpecialitiesData>(b),
                                [](SpecialitiesData d) { return d.specialities.value_or(List{}); });
    });
}

// ---------------------------------------------------------------------------------------------------------
// Password recovery and change

QCoro::Task<std::optional<HttpResult>> ApiRepoProvider::_postRecovery(QString path, Json body) {
    _setStatus(Status::Requesting);
    HttpRequest call = _restClient->request("POST", path);
    setJsonBody(call, body);
    const std::shared_ptr<bool> alive = _alive;
    HttpResult result = co_await _restClient->send(std::move(call));
    if (!*alive) co_return std::nullopt;
    co_return std::optional<HttpResult>(std::move(result));
}

QCoro::Task<BaseModel<bool>> ApiRepoProvider::resetPasswordSendCode(QString phone) {
    SendResetShortCodeRequest body;
    body.mobile_number = phone;
    auto post = _postRecovery(QStringLiteral("/password-recovery/send-reset-short-code"), body.toJson());
    const std::optional<HttpResult> result = co_await post;
    if (!result) co_return BaseModel<bool>{};
    if (!result->ok()) {
        _setStatus(Status::Unsuccessful);
        co_return failedModel<bool>(*result->failure);
    }
    _codeSeconds = 60;
    startCodeTimer();
    _setStatus(Status::Successful);
    co_return BaseModel<bool>::withData(true);
}

QCoro::Task<bool> ApiRepoProvider::sendTemporaryPassword(QString phone) {
    TempPasswordRequired body;
    body.mobile_number = phone;
    auto post = _postRecovery(QStringLiteral("/password-recovery/send-temporary-password"), body.toJson());
    const std::optional<HttpResult> result = co_await post;
    if (!result) co_return false;
    const bool sent = toBool(*result);
    if (sent) {
        // The same 60 s before another message may be asked for as with the SMS code.
        _codeSeconds = 60;
        startCodeTimer();
    }
    _setStatus(sent ? Status::Successful : Status::Unsuccessful);
    co_return sent;
}

QCoro::Task<BaseModel<bool>> ApiRepoProvider::resetPasswordViaCode(SendResetShortCodeRequest request) {
    auto post = _postRecovery(QStringLiteral("/password-recovery/reset-via-short-code"), request.toJson());
    const std::optional<HttpResult> result = co_await post;
    if (!result) co_return BaseModel<bool>{};
    if (!result->ok()) {
        _setStatus(Status::Unsuccessful);
        co_return failedModel<bool>(*result->failure);
    }
    _setStatus(Status::Successful);
    co_return BaseModel<bool>::withData(true);
}

QCoro::Task<BaseModel<User>> ApiRepoProvider::changePassword(QString password, QString currentPassword) {
    _setStatus(Status::Requesting);
    const std::shared_ptr<bool> alive = _alive;
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const std::optional<User> user = prefs.getUser();
    const std::optional<QString> phone = prefs.getPhone();
    PasswordRequest body{phone.value_or(QString()), password, currentPassword};
    const QString userUuid = user && user->uuid ? *user->uuid : QString();
    HttpRequest call = tokenJson(*_restClient, "PUT", QStringLiteral("/users/") + pathSegment(userUuid),
                                 token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    if (!*alive) co_return BaseModel<User>{};
    BaseModel<User> model = toModel<User>(result, recordDecoder<User>());
    if (!model.data) {
        _setStatus(Status::Unsuccessful);
        co_return model;
    }
    prefs.saveLastTime(QDateTime::currentMSecsSinceEpoch());
    _status = Status::Successful;
    const QString secretKey = QStringLiteral("secret");
    const bool written = co_await securitySet(secretKey, password);
    if (!written) consoleException(QStringLiteral("the secure store refused the key"));
    if (*alive) _notify();
    co_return model;
}

QCoro::Task<std::optional<PasswordComplexity>> ApiRepoProvider::passwordComplexity() {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    HttpRequest call = tokenRequest(*_restClient, "GET", QStringLiteral("/password-complexity"), token);
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toValue<PasswordComplexity>(result, recordDecoder<PasswordComplexity>());
}

// ---------------------------------------------------------------------------------------------------------
// Documents

QCoro::Task<std::optional<std::vector<DocumentSearch>>> ApiRepoProvider::documents() {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const std::optional<User> user = prefs.getUser();
    if (!user || !user->employee_uuid) {
        consoleException(QStringLiteral("no stored user"));
        co_return std::nullopt;
    }
    DocumentSearchRequest body;
    body.dv_employee_uuids = QStringList{*user->employee_uuid};
    HttpRequest call = tokenJson(*_docsRestClient, "POST", QStringLiteral("/search"), token, body.toJson());
    const HttpResult result = co_await _docsRestClient->send(std::move(call));
    co_return toValue<std::vector<DocumentSearch>>(result, listDecoder<DocumentSearch>());
}

template <class T>
QCoro::Task<std::optional<std::vector<T>>> ApiRepoProvider::_getList(bool documentsService, QString path) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    RestClient& client = documentsService ? *_docsRestClient : *_restClient;
    HttpRequest call = tokenRequest(client, "GET", path, token);
    const HttpResult result = co_await client.send(std::move(call));
    co_return toValue<std::vector<T>>(result, listDecoder<T>());
}

QCoro::Task<std::optional<std::vector<DocumentType>>> ApiRepoProvider::documentTypes() {
    const QString path = QStringLiteral("/document-types");
    auto list = _getList<DocumentType>(true, path);
    std::optional<std::vector<DocumentType>> result = co_await list;
    co_return result;
}

QCoro::Task<std::optional<DocumentSearch>> ApiRepoProvider::createDoc(QDate start, std::optional<QDate> end,
                                                                      std::int64_t typeId,
                                                                      QString employeeUuid,
                                                                      std::vector<Attach> attaches,
                                                                      Json fields) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const DocumentEditRequest body = DocumentEditRequest::make(std::nullopt, start, end, typeId, employeeUuid,
                                                               std::move(attaches), std::move(fields));
    HttpRequest call =
        tokenJson(*_docsRestClient, "POST", QStringLiteral("/documents"), token, body.toJson());
    const HttpResult result = co_await _docsRestClient->send(std::move(call));
    co_return toValue<DocumentSearch>(result, recordDecoder<DocumentSearch>());
}

QCoro::Task<std::optional<DocumentSearch>> ApiRepoProvider::editDoc(QString documentUuid, QDate start,
                                                                    std::optional<QDate> end,
                                                                    std::int64_t typeId, QString employeeUuid,
                                                                    std::vector<Attach> attaches,
                                                                    Json fields) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const DocumentEditRequest body = DocumentEditRequest::make(documentUuid, start, end, typeId, employeeUuid,
                                                               std::move(attaches), std::move(fields));
    HttpRequest call =
        tokenJson(*_docsRestClient, "PUT", QStringLiteral("/documents/") + pathSegment(documentUuid), token,
                  body.toJson());
    const HttpResult result = co_await _docsRestClient->send(std::move(call));
    co_return toValue<DocumentSearch>(result, recordDecoder<DocumentSearch>());
}

QString ApiRepoProvider::mimeTypeForFileName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && fileName.mid(dot + 1) == QLatin1String("png")) return QStringLiteral("image/png");
    return QStringLiteral("image/jpeg");
}

QCoro::Task<std::optional<Attach>> ApiRepoProvider::uploadFile(PickedFile file) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    QString name = file.name;
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) name = name.mid(slash + 1);
    const QString mime = mimeTypeForFileName(name);
    HttpRequest call =
        tokenRequest(*_restClient, "POST", QStringLiteral("/upload"), token,
                     {{QStringLiteral("mime_type"), mime}, {QStringLiteral("filename"), name}});
    call.headers.append({QByteArrayLiteral("Content-Type"), mime.toUtf8()});
    call.headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("keep-alive")});
    call.body = std::move(file.bytes);
    call.hasBody = true;
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toValue<Attach>(result, recordDecoder<Attach>());
}

// ---------------------------------------------------------------------------------------------------------
// Personal-data requests

QCoro::Task<bool> ApiRepoProvider::createPdnRequest(QList<QPair<QString, QString>> changes) {
    _pdnInProgress = true;
    _notify();
    const std::shared_ptr<bool> alive = _alive;
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const PdnRequest body = PdnRequest::create(changes);
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/pdn-request-action"), token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    const bool ok = toBool(result);
    if (*alive) {
        _pdnInProgress = false;
        _notify();
    }
    co_return ok;
}

QCoro::Task<std::optional<std::vector<Pdn>>> ApiRepoProvider::getPdnRequests() {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    HttpRequest call = tokenRequest(
        *_restClient, "GET", QStringLiteral("/pdn-requests"), token,
        {{QStringLiteral("limit"), QStringLiteral("100")}, {QStringLiteral("offset"), QStringLiteral("0")}});
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toValue<std::vector<Pdn>>(result, listDecoder<Pdn>());
}

// ---------------------------------------------------------------------------------------------------------
// Push subscriptions and device token

QCoro::Task<std::optional<std::vector<PushType>>> ApiRepoProvider::pushTypes() {
    const QString path = QStringLiteral("/push-msg-type");
    auto list = _getList<PushType>(false, path);
    std::optional<std::vector<PushType>> result = co_await list;
    co_return result;
}

QCoro::Task<std::optional<std::vector<PushSub>>> ApiRepoProvider::pushSubs() {
    const QString path = QStringLiteral("/push-user-subscribe");
    auto list = _getList<PushSub>(false, path);
    std::optional<std::vector<PushSub>> result = co_await list;
    co_return result;
}

QCoro::Task<std::optional<PushSub>> ApiRepoProvider::subToPushType(QString pushTypeUuid) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const std::optional<User> user = prefs.getUser();
    PushSubRequest body{pushTypeUuid, user && user->employee_uuid ? *user->employee_uuid : QString()};
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/push-user-subscribe"), token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toValue<PushSub>(result, recordDecoder<PushSub>());
}

QCoro::Task<bool> ApiRepoProvider::deletePushSub(QString subscriptionUuid) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    HttpRequest call =
        tokenRequest(*_restClient, "DELETE",
                     QStringLiteral("/push-user-subscribe/") + pathSegment(subscriptionUuid), token);
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toBool(result);
}

QCoro::Task<bool> ApiRepoProvider::sendPushToken(PushTokenRequest request) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    HttpRequest call =
        tokenJson(*_restClient, "POST", QStringLiteral("/push-user-device-token"), token, request.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toBool(result);
}

QCoro::Task<bool> ApiRepoProvider::deletePushToken(QString pushToken) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    HttpRequest call = tokenRequest(*_restClient, "DELETE", QStringLiteral("/push-user-device-token/delete"),
                                    token, {{QStringLiteral("token"), pushToken}});
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toBool(result);
}

// ---------------------------------------------------------------------------------------------------------
// Shift tasks

QCoro::Task<std::optional<ProxyResponse>> ApiRepoProvider::proxyAp(std::int64_t shiftAssignmentId) {
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    const ProxyRequest body = ProxyRequest::shiftAssignment(shiftAssignmentId);
    HttpRequest call = tokenJson(*_restClient, "POST", QStringLiteral("/ap-proxy"), token, body.toJson());
    const HttpResult result = co_await _restClient->send(std::move(call));
    co_return toValue<ProxyResponse>(result, recordDecoder<ProxyResponse>());
}

}  // namespace darnovi
