/*
 * Turns a failed network call into a ServerError with a code, a message and an error text. A
 * TransportFailure records what went wrong and holds the HTTP answer if there was one;
 * ServerError::fromFailure stores it as the cause and has _handleError derive the rest from the
 * answer's body. An answer that arrived but could not be decoded takes the separate path of
 * fromDecodeFailure. The parsed body is kept so that causeBody can return it without parsing
 * again.
 */
#include "models/server_error.h"

#include "models/decode.h"
#include "platform/console.h"

namespace darnovi {

QString toString(TransportKind kind) {
    switch (kind) {
        case TransportKind::CONNECTION_TIMEOUT:
            return QStringLiteral("CONNECTION_TIMEOUT");
        case TransportKind::SEND_TIMEOUT:
            return QStringLiteral("SEND_TIMEOUT");
        case TransportKind::RECEIVE_TIMEOUT:
            return QStringLiteral("RECEIVE_TIMEOUT");
        case TransportKind::BAD_CERTIFICATE:
            return QStringLiteral("BAD_CERTIFICATE");
        case TransportKind::BAD_RESPONSE:
            return QStringLiteral("BAD_RESPONSE");
        case TransportKind::CANCELLED:
            return QStringLiteral("CANCELLED");
        case TransportKind::CONNECTION_ERROR:
            return QStringLiteral("CONNECTION_ERROR");
        case TransportKind::UNKNOWN:
            break;
    }
    // UNKNOWN and values outside the enumeration both end here. The switch has no default branch,
    // so compilers can warn when a new kind is not handled.
    return QStringLiteral("UNKNOWN");
}

std::optional<QByteArray> HttpAnswer::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        // HTTP header names are case-insensitive, so "Retry-After" also finds "retry-after". When
        // a name occurs more than once, the first value wins.
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

TransportFailure TransportFailure::noAnswer(TransportKind kind, QString description) {
    TransportFailure f;
    f.kind = kind;
    f.description = std::move(description);
    return f;
}

TransportFailure TransportFailure::badResponse(int status, QByteArray body,
                                               QList<QPair<QByteArray, QByteArray>> headers) {
    TransportFailure f;
    f.kind = TransportKind::BAD_RESPONSE;
    f.answer = HttpAnswer{status, std::move(body), std::move(headers)};
    return f;
}

QString TransportFailure::toString() const {
    // The namespace is needed because the member toString hides the free function of the same
    // name.
    QString s = QStringLiteral("TransportFailure{kind: ") + darnovi::toString(kind);
    s += QStringLiteral(", status: ") + (answer ? QString::number(answer->status) : QStringLiteral("null"));
    s += QStringLiteral(", description: ") + (description.isEmpty() ? QStringLiteral("null") : description);
    return s + QLatin1Char('}');
}

ServerError ServerError::fromFailure(TransportFailure failure) {
    ServerError e;
    e.cause = std::move(failure);
    // The cause has to be in place first, since _handleError reads the answer and the kind from
    // it.
    e._handleError();
    return e;
}

ServerError ServerError::fromDecodeFailure(int status, QString problem) {
    ServerError e;
    // The cause is built without an answer, so causeBody returns nothing for this error.
    // _handleError is not run, and the status survives only in code.
    e.cause = TransportFailure::noAnswer(TransportKind::UNKNOWN, QStringLiteral("undecodable answer"));
    e.code = status;
    e.message = QStringLiteral("Error");
    e.undecodable = true;
    e.decodeProblem = std::move(problem);
    return e;
}

namespace {
// Why the reading step stopped.
struct _ReadFailure {
    QString what;
};
}  // namespace

// Reads the body in steps, and any step that fails throws _ReadFailure, which the catch block
// below turns into the message "Error" and a console entry. A text under "message" wins; without
// that key the message comes from the kind of failure.
QString ServerError::_handleError() {
    std::optional<QString> result;
    _body.reset();
    try {
        if (!cause.answer) throw _ReadFailure{QStringLiteral("no answer")};
        // The status is stored before the body is parsed, so an answer of 502 with an HTML page
        // still has code 502 beside the message "Error".
        code = cause.answer->status;
        Decoded<Json> body = parseJson(cause.answer->body);
        if (!body) throw _ReadFailure{QStringLiteral("answer body is not JSON: ") + body.error};
        if (!body.value->is_object()) throw _ReadFailure{QStringLiteral("answer body is not a JSON object")};
        // Held as a shared constant, so copies of this error can use one parsed body. It stays set
        // even if a later step throws.
        _body = std::make_shared<const Json>(std::move(*body.value));
        const Json& obj = *_body;
        if (const Json* m = json::member(obj, "message")) {
            if (!m->is_string()) throw _ReadFailure{QStringLiteral("\"message\" is not text")};
            result = json::toQString(*m);
        }
        message = result.value_or(QString());
        if (const Json* e = json::member(obj, "error")) {
            if (!e->is_string()) throw _ReadFailure{QStringLiteral("\"error\" is not text")};
            error = json::toQString(*e);
        } else {
            error = QStringLiteral("");
        }
    } catch (const _ReadFailure& f) {
        // This also replaces a message that was read successfully, when "error" turns out not to
        // be text.
        message = QStringLiteral("Error");
        consoleException(f.what);
        return message;
    }
    // A message that is present but empty is kept, because the test is for the key and not for its
    // content.
    if (result) {
        message = *result;
        return message;
    }
    switch (cause.kind) {
        case TransportKind::CONNECTION_TIMEOUT:
            message = QStringLiteral("Connection timeout");
            break;
        case TransportKind::SEND_TIMEOUT:
            message = QStringLiteral("Receive timeout in send request");
            break;
        case TransportKind::RECEIVE_TIMEOUT:
            message = QStringLiteral("Receive timeout in connection");
            break;
        case TransportKind::BAD_RESPONSE:
            // An answer of 500 with the body {} gets here and gives "Received invalid status code:
            // 500".
            message = QStringLiteral("Received invalid status code: ") + QString::number(code);
            break;
        case TransportKind::CANCELLED:
            message = QStringLiteral("Request was cancelled");
            break;
        case TransportKind::UNKNOWN:
            message = QStringLiteral("Connection failed due to internet connection");
            break;
        case TransportKind::BAD_CERTIFICATE:
        case TransportKind::CONNECTION_ERROR:
            message = QStringLiteral("");
            break;
    }
    return message;
}

std::optional<Json> ServerError::causeBody() const {
    if (!cause.answer) return std::nullopt;
    // Returns a copy, so the caller can change it without touching the stored body.
    if (_body) return *_body;
    // With no stored body the answer is parsed again, and anything but a JSON object yields
    // nothing.
    Decoded<Json> body = parseJson(cause.answer->body);
    if (!body || !body.value->is_object()) return std::nullopt;
    return std::move(*body.value);
}

QString ServerError::toString() const {
    text::Form f("ServerError");
    f.add("code", code).add("message", message).add("error", error);
    if (undecodable) f.add("decodeProblem", decodeProblem);
    return f.str();
}

QString toString(Status status) {
    switch (status) {
        case Status::Requesting:
            return QStringLiteral("Status.Requesting");
        case Status::Successful:
            return QStringLiteral("Status.Successful");
        case Status::Unsuccessful:
            break;
    }
    // Values outside the enumeration are reported as unsuccessful too.
    return QStringLiteral("Status.Unsuccessful");
}

}  // namespace darnovi
