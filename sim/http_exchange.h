#pragma once
// One HTTP exchange as the simulator sees it: the request it received and the answer it writes. Answers are
// written straight to the connection so that every one of them, errors and 404s included, carries a "Date"
// header and can be delayed or left out on purpose.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

class QTcpSocket;

namespace darnovi::sim {

using Json = nlohmann::ordered_json;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Request bodies nesting arrays and objects deeper than this are refused: deep values are copied, printed
// and compared recursively, so a deep enough one would overflow the stack.
constexpr int kMaxJsonDepth = 256;

struct SimRequest {
    QString method;      // "GET", "POST", ...
    QString path;        // decoded path, e.g. "/quarnApi/auth"
    QString query;       // the query without '?', as received
    HeaderList headers;  // in the order received
    QByteArray body;
    QStringList params;  // values of the {placeholders} of the matched route, in order

    // The decoded value of a query item; empty when absent.
    QString queryValue(const QString& key) const;
    // Case-insensitive header lookup; empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The body as a JSON value; false (and `error` set) when it is not valid JSON or nests deeper than
    // kMaxJsonDepth.
    bool jsonBody(Json& out, QString* error = nullptr) const;
};

struct SimResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    HeaderList headers;  // extra headers; a "Content-Type" here replaces `contentType`

    static SimResponse json(int status, const Json& value);
    // The platform's failure body: {"message": ..., "error": ...}.
    static SimResponse failure(int status, const QString& message, const QString& error);
    // The control API's failure body: {"error": ...}.
    static SimResponse controlError(int status, const QString& error);
};

// The current time in the form of RFC 7231, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
QByteArray httpDate();
QByteArray reasonPhrase(int status);
// The full HTTP/1.1 answer: status line, Date, Content-Type, Content-Length, extra headers, body.
QByteArray serializeAnswer(const SimResponse& response);
// Its two parts: everything up to the empty line after the headers, and the body (empty for statuses
// that carry none).
QByteArray serializeAnswerHead(const SimResponse& response);
QByteArray answerBody(const SimResponse& response);

}  // namespace darnovi::sim
