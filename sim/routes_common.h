#pragma once
// Helpers shared by the endpoint handlers: who is calling, reading and checking request bodies, the
// platform's failure answers, dates in the platform's time zone.
#include "http_exchange.h"
#include "sim_state.h"

#include <QDate>
#include <QDateTime>

#include <optional>
#include <stdexcept>

namespace darnovi::sim {

// Bad input found while reading a request. The route table's caller turns it into the platform's failure
// answer {"message", "error"} with `status` (400 for a malformed request, 422 for a well-formed one the
// platform refuses).
class InputError : public std::runtime_error {
public:
    InputError(int status, const QString& message, const QString& error)
        : std::runtime_error(message.toStdString()), status(status), message(message), error(error) {}
    int status;
    QString message;
    QString error;
};

[[noreturn]] void rejectInput(int status, const QString& message, const QString& error);
// 400 "bad_request" naming the member.
[[noreturn]] void rejectMember(const char* key, const char* expected);

// The signed-in caller of a request.
struct Caller {
    const Json* user = nullptr;
    const Json* employee = nullptr;  // nullptr when the user has no employee profile
    QString userUuid;
    QString employeeUuid;
    bool hasPermission(const char* name) const;
};

enum class ExpiredPassword { REFUSED, ALLOWED };

// Checks "X-Access-Token". Answers the refusal to send, or nothing when the caller may go on:
// 401 "invalid_token" without a valid token; 403 whose message contains "expiration" when the user's
// password has expired, unless the endpoint is one an expired password may still use.
std::optional<SimResponse> authorize(SimState& state, const SimRequest& request, Caller& caller,
                                     ExpiredPassword expired = ExpiredPassword::REFUSED);

SimResponse notFound(const QString& message);
SimResponse forbidden(const QString& message);

// The body as a JSON value of the given kind; throws InputError 400 otherwise.
Json jsonBody(const SimRequest& request);
Json objectBody(const SimRequest& request);

// Member readers that throw InputError 400 on a value of the wrong JSON type. "Optional" ones answer
// nothing for an absent or null member.
QString requireText(const Json& object, const char* key);  // present, a text, not empty
std::optional<QString> optionalText(const Json& object, const char* key);
std::optional<qint64> optionalInteger(const Json& object, const char* key);
std::optional<QStringList> optionalTextList(const Json& object, const char* key);
// A non-negative integer given as a JSON integer or as decimal text ("300"); `fallback` when absent.
qint64 countMember(const Json& object, const char* key, qint64 fallback);
// A query parameter that must be a non-negative decimal integer; `fallback` when absent.
qint64 countParameter(const SimRequest& request, const char* key, qint64 fallback);

// data[key] when it is a list, else an empty list; a reference into the data (records found in it stay
// valid until the data changes).
const Json& listOf(const SimState& state, const char* key);

// The text of a member, or the empty text when it is absent or not a text (for data the simulator owns).
QString text(const Json& object, const char* key);
inline std::string str(const QString& s) {
    return s.toStdString();
}

// Texts of `value` beginning with "@base/" get the simulator's own address ("https://HOST/", HOST from the
// request), so that photo addresses in answers point back at this simulator.
Json withBase(Json value, const SimRequest& request);
QString baseAddress(const SimRequest& request);

// Dates: "yyyy-MM-dd" (or the date part of an ISO date-time); invalid QDate when it does not parse.
QDate parseDate(const QString& text);
// ISO 8601 date-time; invalid when it does not parse. Texts without a zone are platform time.
QDateTime parseDateTime(const QString& text);
// ISO 8601 with the platform zone's offset, e.g. "2026-12-14T08:00:00+03:00".
QString isoDateTime(const QDateTime& at);

// Records in the form the client reads, shared by several areas:
// a report of data["reports"] as a `Mark` (object, speciality and organisation filled in, photo addresses
// still "@base/" relative);
Json markReport(const SimState& state, const Json& report);
// the reports of an employee whose "datetime" falls on `day`, at `objectUuid` when that is not empty.
Json reportsOn(const SimState& state, const QString& employeeUuid, const QDate& day,
               const QString& objectUuid);
// a work object as `OObject`, without "track_areas" unless asked for.
Json workObject(const Json& object, bool withAreas);

// Pushes a demand event frame to every open demand channel; answers how many got it.
int announceDemand(SimState& state, const char* event, const Json& demand);

// The control API's change of the demand market (POST /__sim/demand), announced on every open demand channel
// as a client's own action would be: {"uuid", "set": {flat fields}} updates a demand, {"create": {flat
// demand}} adds one, {"uuid", "remove": true} deletes one. Answers {"uuid", "event", "delivered"}; throws
// std::invalid_argument for a body it cannot apply.
Json changeDemand(SimState& state, const Json& body);

// A text that contains a name, matched without regard to case (search parameters).
bool containsFolded(const QString& haystack, const QString& needle);

}  // namespace darnovi::sim
