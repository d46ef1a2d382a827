// The demand market, its reference data (owner unit, organisations, specialities) and the shift-task proxy.
#include "api/demand_contracts.h"
#include "api/endpoints.h"

namespace darnovi {

// Walks the JSON tree and decodes just the customer organisation of each contract. A contract that
// can't be read ends the walk but keeps what was gathered: with three contracts where the second
// has no "customer_organization", the result holds the first only and the third is not looked at.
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

}  // namespace darnovi

namespace darnovi::endpoints {

namespace {

// Unwraps the list from its enclosing record. It runs on the thread pool for both demand lists, so
// it must go on using nothing but the answer. A body that doesn't decode passes the decoder's
// error on.
Decoded<std::vector<Demand>> demandsOf(const HttpAnswer& answer) {
    Decoded<DemandsData> d = decode<DemandsData>(answer.body);
    if (!d) return Decoded<std::vector<Demand>>::failure(d.error);
    Decoded<std::vector<Demand>> out;
    out.value = std::move(d.value->demands);
    return out;
}

// The customer organisation of each contract, until the first that cannot be read; never fails on content.
Decoded<std::vector<Organization>> contractsAnswer(const HttpAnswer& answer) {
    // The value is set whatever the body holds, so a caller sees an unreadable 2xx answer as
    // success with an empty list, the same as no contracts.
    Decoded<std::vector<Organization>> out;
    out.value = contractOrganizations(answer.body);
    return out;
}

// Builds the search body for one contractor and one period. The attributes asked for and the
// member read by contractOrganizations belong together: a further organisation field needed by
// callers has to be requested here too.
Json contractsBody(const QDateTime& start, const QDateTime& end, const QString& contractor) {
    // The quoted 'Z' is literal text, not a conversion, so both times must go through toUTC()
    // first: 14:30 at UTC+3 is sent as 11:30:00.000Z. Without that step the local hour would be
    // labelled as UTC.
    const QString pattern = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");
    Json filters = Json::object();
    filters["contractorOrganizationUuids"] = Json::array({contractor.toStdString()});
    filters["periodBegin"] = start.toUTC().toString(pattern).toStdString();
    filters["periodEnd"] = end.toUTC().toString(pattern).toStdString();
    // Limit and offset go as JSON strings, not numbers. The offset is fixed at "0", so this call
    // never asks for a later page.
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

// Reduces the list answered to a demand action to one result; elements after the first are
// ignored.
Decoded<DemandActionResponse> firstActionAnswer(const HttpAnswer& answer) {
    Decoded<std::vector<DemandActionResponse>> list = decodeList<DemandActionResponse>(answer.body);
    if (!list) return Decoded<DemandActionResponse>::failure(list.error);
    // Must come before front(), which is undefined on an empty vector.
    if (list.value->empty()) return Decoded<DemandActionResponse>::failure(QStringLiteral("an empty list"));
    Decoded<DemandActionResponse> out;
    out.value.emplace(std::move(list.value->front()));
    return out;
}

}  // namespace

// The body is serialised to bytes here, so the endpoint keeps no reference to it and can outlive
// the caller's object.
ApiEndpoint<std::vector<Demand>> demandsAggregated(const NewDemandRequest& body) {
    return readOnPool(readWith<std::vector<Demand>>(
        ApiRequest::post(QStringLiteral("/demand-aggregate-filter")).json(body.toJson()), demandsOf));
}

ApiEndpoint<std::vector<Demand>> demandsMarketAggregated(const NewDemandRequest& body) {
    return readOnPool(readWith<std::vector<Demand>>(
        ApiRequest::post(QStringLiteral("/demand-aggregate-market-filter")).json(body.toJson()), demandsOf));
}

// An answer that decodes but has no demandMarketBids gives a default RecordList, not a failure; a
// body that doesn't decode still fails.
ApiEndpoint<RecordList<DemandMarketBid>> demandMarketBids(const DemandMarketBidRequest& body) {
    return readOnPool(
        memberOf(ApiRequest::post(QStringLiteral("/search/demand-market-bids")).json(body.toJson()),
                 &DemandMarketBidsResponse::demandMarketBids));
}

// The query parameter goes into the address while the filters travel in the body. Since the reader
// accepts any content, a failure here comes from the request itself, such as a status outside 2xx.
ApiEndpoint<std::vector<Organization>> demandContracts(const QDateTime& start, const QDateTime& end,
                                                       const QString& contractorUuid) {
    return readWith<std::vector<Organization>>(
        ApiRequest::post(QStringLiteral("/search/demand-contracts"))
            .param(QStringLiteral("recursiveAttributes"), QStringLiteral("1"))
            .json(contractsBody(start, end, contractorUuid)),
        contractsAnswer);
}

// Shares its path and reader with revokeBid; the action object tells the two apart. An empty
// employee id marks the request as missing, so it is not sent. The single action is wrapped in an
// array, and the answer is a list as well.
ApiEndpoint<DemandActionResponse> sendBid(const QString& demandUuid, const QString& marketUuid,
                                          const QString& employeeUuid) {
    const DemandActionRequest action = DemandActionRequest::sendBid(demandUuid, marketUuid, employeeUuid);
    return readWith<DemandActionResponse>(ApiRequest::post(QStringLiteral("/demand-action"))
                                              .require(employeeUuid, QStringLiteral("no stored user"))
                                              .json(Json::array({action.toJson()})),
                                          firstActionAnswer);
}

ApiEndpoint<DemandActionResponse> revokeBid(const QString& demandUuid, const QString& marketBidUuid) {
    const DemandActionRequest action = DemandActionRequest::revokeBid(demandUuid, marketBidUuid);
    return readWith<DemandActionResponse>(
        ApiRequest::post(QStringLiteral("/demand-action")).json(Json::array({action.toJson()})),
        firstActionAnswer);
}

ApiEndpoint<Unit> ownerUnit() {
    return record<Unit>(ApiRequest::get(QStringLiteral("/get-owner-unit")));
}

ApiEndpoint<OrganizationsData> organizationsPage(const ObjectsLimitRequest& page) {
    return record<OrganizationsData>(
        ApiRequest::post(QStringLiteral("/search/organizations")).json(page.toJson()));
}

ApiEndpoint<SpecialitiesData> specialitiesPage(const ObjectsLimitRequest& page) {
    return record<SpecialitiesData>(
        ApiRequest::post(QStringLiteral("/search/specialities")).json(page.toJson()));
}

// Posts to the same path as specialitiesPage and reads the same record; only the type of the
// request body differs.
ApiEndpoint<SpecialitiesData> specialities(const NoLimitRequest& body) {
    return record<SpecialitiesData>(
        ApiRequest::post(QStringLiteral("/search/specialities")).json(body.toJson()));
}

ApiEndpoint<ProxyResponse> apProxy(const ProxyRequest& body) {
    return record<ProxyResponse>(ApiRequest::post(QStringLiteral("/ap-proxy")).json(body.toJson()));
}

}  // namespace darnovi::endpoints
