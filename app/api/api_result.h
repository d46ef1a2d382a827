#pragma once
// The one result of a server call, and how it becomes each of the repository's result kinds:
//   model()        BaseModel<T>: the value as data, or a ServerError (from the HTTP client's failure, or
//   marked
//                  undecodable when the answer did not decode or the request could not be made)
//   valueOrNone()  std::optional<T>: the value, or empty on any failure
//   accepted()     bool: true when the call succeeded
// The console line of a failure is printed once, by ApiClient, not here: for a call without a 2xx answer
// where the exchange ends (ApiClient::_exchange), for a 2xx answer that does not decode where it is read
// (ApiClient::_read).
#include <QString>

#include <optional>
#include <utility>

#include "api/http_client.h"
#include "common/shown_text.h"
#include "models/base_model.h"
#include "models/server_error.h"

namespace darnovi {

// Why a call gave no value.
struct ApiFailure {
    enum Kind {
        TRANSPORT,    // no answer, or a status outside 200..299: `transport` says which
        UNDECODABLE,  // a 2xx answer whose body is not what the endpoint reads
        NOT_SENT,     // the request could not be made (an id it needs is missing); nothing went out
    };
    Kind kind = TRANSPORT;
    std::optional<TransportFailure> transport;
    QString problem;  // UNDECODABLE and NOT_SENT: what was wrong
    int status = 0;   // the answer's status, 0 without an answer
    // TRANSPORT with a long answer: its ServerError (refusalError), read on the thread pool by the exchange
    // that got it (ApiClient::_failed), whether run() or keep() sent the call.
    std::optional<ServerError> readAhead;

    ServerError serverError() const {
        if (readAhead) return *readAhead;
        if (kind == TRANSPORT && transport) return refusalError(*transport);
        return ServerError::fromDecodeFailure(status, problem);
    }
    // The ServerError of a transport failure with its answer's "message" and "error" cut as a screen shows a
    // text from outside (shownText): a refusal of megabytes reaches its caller as a few thousand characters,
    // cut where it is read. The answer itself stays whole in `cause`.
    static ServerError refusalError(const TransportFailure& failure) {
        ServerError e = ServerError::fromFailure(failure);
        e.message = shownText(e.message);
        e.error = shownText(e.error);
        return e;
    }
    // The text of the console line.
    QString toString() const {
        switch (kind) {
            case TRANSPORT:
                return transport ? transport->toString() : QStringLiteral("TransportFailure{}");
            case UNDECODABLE:
                return QStringLiteral("the answer could not be read: ") + problem;
            case NOT_SENT:
                break;
        }
        return QStringLiteral("not sent: ") + problem;
    }
};

template <class T>
struct ApiResult {
    std::optional<T> value;
    std::optional<ApiFailure> failure;  // set when value is not
    int status = 0;                     // the answer's status, 0 without an answer
    HttpHeaders headers;                // the answer's headers, when one came

    bool ok() const { return value.has_value(); }

    static ApiResult failed(ApiFailure f) {
        ApiResult r;
        r.status = f.status;
        r.failure = std::move(f);
        return r;
    }

    BaseModel<T> model() && {
        if (value) return BaseModel<T>::withData(std::move(*value));
        return BaseModel<T>::withError(failure ? failure->serverError() : ServerError{});
    }
    std::optional<T> valueOrNone() && { return std::move(value); }
    bool accepted() const { return ok(); }

    // The same outcome with the value turned into another type.
    template <class R, class F>
    ApiResult<R> map(F&& f) && {
        ApiResult<R> out;
        out.failure = std::move(failure);
        out.status = status;
        out.headers = std::move(headers);
        if (value) out.value.emplace(f(std::move(*value)));
        return out;
    }
};

}  // namespace darnovi
