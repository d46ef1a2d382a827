/*
 * Turns request data into values for the handlers and responses into HTTP/1.1 bytes. The request
 * methods look up query items and headers and parse a JSON body under a depth limit. The response
 * factories build JSON answers, which serializeAnswerHead() and answerBody() turn into two
 * separately writable parts, joined by serializeAnswer(). Both parts use the same status test, so
 * the head and the body agree on whether a body follows.
 */
#include "http_exchange.h"
#include "sim_state.h"

#include <QDateTime>
#include <QLocale>
#include <QUrlQuery>

namespace darnovi::sim {

// Parses the query anew on each call. The first of several equal keys counts, and a '+' stays a
// plus, as QUrlQuery does not read it as a space.
QString SimRequest::queryValue(const QString& key) const {
    return QUrlQuery(query).queryItemValue(key, QUrl::FullyDecoded);
}

// The first match in order of arrival wins. An empty result can also mean a header that was sent
// without a value.
QByteArray SimRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

bool SimRequest::jsonBody(Json& out, QString* error) const {
    // The parser itself keeps its own stack; the callback only drops what lies below the limit so that no
    // deep value is ever built.
    bool tooDeep = false;
    // The outermost container is reported at depth 0, so 256 nested ones pass and the 257th is
    // dropped.
    const Json::parser_callback_t limitDepth = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth) {
            // Returning false only discards that value and the parse may still succeed, so the
            // flag has to carry the refusal.
            tooDeep = true;
            return false;
        }
        return true;
    };
    // The final false turns off exceptions: a syntax error or an empty body gives a discarded
    // value instead.
    out = Json::parse(body.constBegin(), body.constEnd(), limitDepth, false);
    if (!out.is_discarded() && !tooDeep) return true;
    out = Json();
    if (error) {
        *error = tooDeep ? QStringLiteral("JSON body nested deeper than %1 levels").arg(kMaxJsonDepth)
                 : body.isEmpty() ? QStringLiteral("empty body")
                                  : QStringLiteral("malformed JSON body");
    }
    return false;
}

SimResponse SimResponse::json(int status, const Json& value) {
    SimResponse r;
    r.status = status;
    // dump() throws on strings that are not valid UTF-8, so the value must hold none.
    r.body = QByteArray::fromStdString(value.dump());
    return r;
}

SimResponse SimResponse::failure(int status, const QString& message, const QString& error) {
    return json(status, Json{{"message", message.toStdString()}, {"error", error.toStdString()}});
}

SimResponse SimResponse::controlError(int status, const QString& error) {
    return json(status, Json{{"error", error.toStdString()}});
}

QByteArray httpDate() {
    // The C locale keeps day and month names English on every system. 'GMT' is literal text and
    // converts nothing, so the time passed in must already be UTC.
    return QLocale::c()
        .toString(SimState::nowUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            // The phrase is informative only, so unlisted codes get a general one: 302 gives "OK",
            // 418 gives "Error".
            return status < 400 ? "OK" : "Error";
    }
}

namespace {

// 1xx, 204 and 304 answers carry no body.
bool carriesBody(int status) {
    return status >= 200 && status != 204 && status != 304;
}

}  // namespace

QByteArray serializeAnswer(const SimResponse& response) {
    return serializeAnswerHead(response) + answerBody(response);
}

QByteArray answerBody(const SimResponse& response) {
    return carriesBody(response.status) ? response.body : QByteArray();
}

QByteArray serializeAnswerHead(const SimResponse& response) {
    QByteArray contentType = response.contentType;
    HeaderList extra;
    // Content-Length and Date are dropped because they are computed below and must not appear
    // twice. With several Content-Type headers the last one counts.
    for (const auto& header : response.headers) {
        if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0) {
            contentType = header.second;
        } else if (header.first.compare("Content-Length", Qt::CaseInsensitive) != 0 &&
                   header.first.compare("Date", Qt::CaseInsensitive) != 0) {
            extra.append(header);
        }
    }
    const bool noBody = !carriesBody(response.status);
    QByteArray out;
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Date: " + httpDate() + "\r\n";
    if (!noBody) {
        if (!contentType.isEmpty()) out += "Content-Type: " + contentType + "\r\n";
        // The size of the whole body, which also holds when HttpConnection sends it in pieces.
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    for (const auto& [key, value] : extra) out += key + ": " + value + "\r\n";
    out += "\r\n";
    return out;
}

}  // namespace darnovi::sim
