#pragma once
// The failure side of a server call: the transport failure the HTTP client reports, and the ServerError
// the repository hands to the screens.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

#include "models/json_io.h"

namespace darnovi {

// The eight kinds of failure of the HTTP client.
enum class TransportKind {
    CONNECTION_TIMEOUT,
    SEND_TIMEOUT,
    RECEIVE_TIMEOUT,
    BAD_CERTIFICATE,
    BAD_RESPONSE,  // an answer with a status outside 200..299
    CANCELLED,
    CONNECTION_ERROR,
    UNKNOWN,
};
QString toString(TransportKind kind);

// An answer that came back: status, raw body and headers.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    // First value of a header, the name matched without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// A failed HTTP exchange as the network layer reports it.
struct TransportFailure {
    TransportKind kind = TransportKind::UNKNOWN;
    std::optional<HttpAnswer> answer;  // set when an answer came
    QString description;               // the client's own text (never carries a token)

    static TransportFailure noAnswer(TransportKind kind, QString description = {});
    static TransportFailure badResponse(int status, QByteArray body,
                                        QList<QPair<QByteArray, QByteArray>> headers = {});
    // Console form: kind, status and description; the body is not shown.
    QString toString() const;
};

// A failed server call. `code` is the HTTP status (0 without an answer), `message` the answer's
// "message" (or a fixed text), `error` the answer's machine-readable "error".
struct ServerError {
    TransportFailure cause;
    int code = 0;
    QString message = QStringLiteral("");
    QString error = QStringLiteral("");
    // Set when an answer arrived with a success status but could not be decoded into the expected record;
    // then `code` is that status, `message` "Error" and `decodeProblem` says what was wrong.
    bool undecodable = false;
    QString decodeProblem;

    // The repository's failure path: a fresh error from the failure, filled by _handleError.
    static ServerError fromFailure(TransportFailure failure);
    // Shorthands for the network layer: an answer with a status outside 200..299, or no answer at all.
    static ServerError fromHttp(int status, QByteArray body,
                                QList<QPair<QByteArray, QByteArray>> headers = {}) {
        return fromFailure(TransportFailure::badResponse(status, std::move(body), std::move(headers)));
    }
    static ServerError noResponse(TransportKind kind, QString description = {}) {
        return fromFailure(TransportFailure::noAnswer(kind, std::move(description)));
    }
    // An answer that arrived but does not decode (not a transport failure).
    static ServerError fromDecodeFailure(int status, QString problem);

    // No answer came at all (no connection, a time-out, a cancelled request): the server was not reached.
    bool unanswered() const { return !cause.answer && !undecodable; }

    // Fills code, message and error from `cause`; returns the resulting message.
    QString _handleError();

    // The answer's body as a JSON object, when there was an answer whose body is one (the login screen
    // reads "login_attempts_left" and "login_ban_time" from it). The body _handleError read, without
    // reading it again (a refusal's body may be a megabyte).
    std::optional<Json> causeBody() const;

    QString toString() const;

private:
    std::shared_ptr<const Json> _body;  // the body _handleError read, shared by the copies
};

// The repository's request state.
enum class Status { Requesting, Successful, Unsuccessful };
QString toString(Status status);  // "Status.Successful"

// Tests of the server's sign-in refusal codes.
struct LoginResponseErrors {
    static bool isTooManyUnsuccessfulLoginAttemptsError(const QString& code) {
        return code == QLatin1String("too_many_unsuccessful_login_attempts");
    }
    static bool isTempPasswordExpiredError(const QString& code) {
        return code == QLatin1String("temp_password_expired");
    }
};

}  // namespace darnovi
