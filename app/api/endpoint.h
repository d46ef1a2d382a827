#pragma once
// One server endpoint as data: verb, base, path, query, headers, body, whether it carries the access token,
// and how its answer is read (what counts as success). ApiClient::run sends it; api/endpoints.h declares them
// all, one short function each:
//
//   ApiEndpoint<User> changePassword(const PasswordRequest& body, const QString& userUuid) {
//       return record<User>(ApiRequest::put("/users/").segment(userUuid, "no stored
//       user").json(body.toJson()));
//   }
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "api/http_client.h"
#include "models/decode.h"

namespace darnovi {

// Which base URL a request goes to: the main REST base and the documents base as the repository last built
// them, or the main base read from the preferences when the request is made (the direct employee calls).
enum class ApiBase { MAIN, DOCUMENTS, CURRENT_SERVER };

QByteArray jsonBytes(const Json& value);

struct ApiRequest {
    QByteArray method = "GET";
    ApiBase base = ApiBase::MAIN;
    QString path;
    QList<QPair<QString, QString>> query;  // in order; values are percent-encoded when sent
    HttpHeaders headers;                   // after "X-Access-Token", in this order
    QByteArray body;
    bool hasBody = false;
    std::shared_ptr<QIODevice> bodyDevice;  // a body streamed from this device (an open file)
    bool withToken = true;                  // "X-Access-Token" (the empty value when no token is stored)
    std::optional<QString> token;           // the token to send instead of the stored one
    QString missing;                        // set: the request cannot be made and is not sent; says why
    // A picture (see picture() below): an address of its own in place of base and path, a time-out in place
    // of the base's (0: the base's), and the bounds of HttpRequest.
    QUrl address;
    int timeoutMs = 0;
    qint64 maxAnswerBytes = 0;
    bool sameOriginOnly = false;

    static ApiRequest get(QString path) { return make("GET", std::move(path)); }
    static ApiRequest post(QString path) { return make("POST", std::move(path)); }
    static ApiRequest put(QString path) { return make("PUT", std::move(path)); }
    static ApiRequest remove(QString path) { return make("DELETE", std::move(path)); }
    // A GET of a picture at a full address (a photo the profile or a mark names), without the access token
    // and with no header of its own; an address that is not http(s) is not sent.
    static ApiRequest at(QUrl url);

    ApiRequest& on(ApiBase b) {
        base = b;
        return *this;
    }
    // Appends one path segment, percent-encoded ("/" included). An empty one means the request is not made.
    ApiRequest& segment(const QString& id, const QString& whenEmpty);
    // A value the request cannot go without (an id in the body): empty means the request is not made.
    ApiRequest& require(const QString& value, const QString& whenEmpty) {
        if (value.isEmpty() && missing.isEmpty()) missing = whenEmpty;
        return *this;
    }
    ApiRequest& param(QString name, QString value) {
        query.append({std::move(name), std::move(value)});
        return *this;
    }
    ApiRequest& header(QByteArray name, QByteArray value) {
        headers.append({std::move(name), std::move(value)});
        return *this;
    }
    // A JSON body with "Content-Type: application/json".
    ApiRequest& json(const Json& value) {
        header(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
        return bytes(jsonBytes(value));
    }
    // A body as it is; its headers are the caller's.
    ApiRequest& bytes(QByteArray value) {
        body = std::move(value);
        hasBody = true;
        return *this;
    }
    // A body read from the open device while it is sent, never held whole; its headers are the caller's.
    ApiRequest& stream(std::shared_ptr<QIODevice> device) {
        bodyDevice = std::move(device);
        hasBody = true;
        return *this;
    }
    // Ends the call when no complete answer came within `ms` (connect, idle and deadline alike).
    ApiRequest& within(int ms) {
        timeoutMs = ms;
        return *this;
    }
    ApiRequest& noToken() {
        withToken = false;
        return *this;
    }
    ApiRequest& withGivenToken(std::optional<QString> value) {
        token = value.value_or(QString());
        return *this;
    }

private:
    static ApiRequest make(QByteArray method, QString path) {
        ApiRequest r;
        r.method = std::move(method);
        r.path = std::move(path);
        return r;
    }
};

// A request with the reading of its answer.
template <class T>
struct ApiEndpoint {
    using Value = T;
    ApiRequest request;
    std::function<Decoded<T>(const HttpAnswer&)> decode;
    bool decodeOnPool = false;  // the answer is read on the thread pool (see readOnPool)
};

// An endpoint whose answer can be large (the demand lists, the marks and absences of a period): it is read
// into records on the thread pool while the UI thread goes on. Its reader uses nothing but the answer.
template <class T>
ApiEndpoint<T> readOnPool(ApiEndpoint<T> endpoint) {
    endpoint.decodeOnPool = true;
    return endpoint;
}

// Answer readers. The answer of every endpoint is a 2xx status (the HTTP client fails any other) and then:
// one JSON object read as a record,
template <json::Record T>
ApiEndpoint<T> record(ApiRequest request) {
    return {std::move(request), [](const HttpAnswer& a) { return decode<T>(a.body); }};
}
// a JSON list of objects,
template <json::Record T>
ApiEndpoint<std::vector<T>> listOf(ApiRequest request) {
    return {std::move(request), [](const HttpAnswer& a) { return decodeList<T>(a.body); }};
}
// a picture: the bytes of a complete answer of at most kMaxPictureBytes that is neither empty nor a page (a
// text, HTML, XML or JSON answer is what a proxy, a sign-in portal or an error handler gives, never an image;
// SVG's "image/svg+xml" passes); redirects stay on the same origin when the request carries a credential;
inline constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;
Decoded<QByteArray> decodePicture(const HttpAnswer& answer);
inline ApiEndpoint<QByteArray> picture(ApiRequest request) {
    request.maxAnswerBytes = kMaxPictureBytes;
    request.sameOriginOnly = request.withToken || !request.headers.isEmpty();
    return {std::move(request), decodePicture};
}
// nothing to read (true for any 2xx),
inline ApiEndpoint<bool> accepted(ApiRequest request) {
    return {std::move(request), [](const HttpAnswer&) {
                Decoded<bool> d;
                d.value = true;
                return d;
            }};
}
// one member of a record, its default when the answer has none,
template <json::Record Data, class T>
ApiEndpoint<T> memberOf(ApiRequest request, std::optional<T> Data::*member, T whenAbsent = T{}) {
    return {std::move(request), [member, whenAbsent](const HttpAnswer& a) -> Decoded<T> {
                Decoded<Data> d = decode<Data>(a.body);
                if (!d) return Decoded<T>::failure(d.error);
                Decoded<T> out;
                out.value = ((*d.value).*member).value_or(whenAbsent);
                return out;
            }};
}
// or read its own way.
template <class T, class Fn>
ApiEndpoint<T> readWith(ApiRequest request, Fn&& read) {
    return {std::move(request), std::function<Decoded<T>(const HttpAnswer&)>(std::forward<Fn>(read))};
}

}  // namespace darnovi
