// Marks, the marks reports, absences and work objects.
#include "api/endpoints.h"

namespace darnovi::endpoints {

// Success rests on the 2xx status alone; the answer's body is not looked at.
ApiEndpoint<bool> sendMark(const MarkRequest& body) {
    return accepted(ApiRequest::post(QStringLiteral("/mobile-track")).json(body.toJson()));
}

// Without an employee uuid in the filters nothing is sent. A decoded answer that lacks the reports
// member counts as a default RecordList, not as an error.
ApiEndpoint<RecordList<Mark>> reports(const MarksRequest& body) {
    return readOnPool(memberOf(ApiRequest::post(QStringLiteral("/search/reports"))
                                   .require(body.filters.employee_uuid, QStringLiteral("no stored user"))
                                   .json(body.toJson()),
                               &MarksResponse::reports));
}

ApiEndpoint<RecordList<Absense>> absences(const AbsenseRequest& body) {
    return readOnPool(
        memberOf(ApiRequest::post(QStringLiteral("/search/employee-state-items")).json(body.toJson()),
                 &AbsenseResponse::employee_states));
}

// Asks for one slice of the list: limit 20 and offset 40 give limit=20, offset=40 and
// with=track_areas in the query, in that order.
ApiEndpoint<std::vector<OObject>> objects(int limit, int offset, const std::optional<QString>& search) {
    ApiRequest r = ApiRequest::get(QStringLiteral("/objects"))
                       .param(QStringLiteral("limit"), QString::number(limit))
                       .param(QStringLiteral("offset"), QString::number(offset))
                       .param(QStringLiteral("with"), QStringLiteral("track_areas"));
    // A null search and an empty one are treated alike: the parameter is left out instead of being
    // sent with no value.
    if (search && !search->isEmpty()) r.param(QStringLiteral("search"), *search);
    return listOf<OObject>(std::move(r));
}

ApiEndpoint<std::vector<ObjectDistanceResponse>> objectDistance(const ObjectDistanceRequest& body) {
    return listOf<ObjectDistanceResponse>(
        ApiRequest::post(QStringLiteral("/object-distance")).json(body.toJson()));
}

}  // namespace darnovi::endpoints
