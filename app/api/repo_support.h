#pragma once
// Plain helpers of the repository's operations: building requests, and turning an HTTP result into the
// result kinds (BaseModel, value or empty, truth value). Each failure prints the one console line of a caught
// failure; nothing here throws.
#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

#include "api/http_client.h"
#include "platform/console.h"
#include "models/base_model.h"
#include "models/decode.h"

namespace darnovi::repo {

QByteArray jsonBytes(const Json& value);
void addToken(HttpRequest& request, const std::optional<QString>& token);
// Sets a JSON body with "Content-Type: application/json".
void setJsonBody(HttpRequest& request, const Json& body);
// Percent-encodes one path segment (every reserved character, "/" included).
QString pathSegment(const QString& value);

// A decoded value mapped to another type.
template <class R, class T, class F>
Decoded<R> mapDecoded(Decoded<T> in, F&& f) {
    if (!in) return Decoded<R>::failure(in.error);
    Decoded<R> out;
    out.value.emplace(f(std::move(*in.value)));
    return out;
}

inline void printDecodeFailure(const QString& why) {
    consoleException(QStringLiteral("the answer could not be read: ") + why);
}

// The failure path of a BaseModel operation: console line, then the ServerError of the failure.
template <class T>
BaseModel<T> failedModel(const TransportFailure& failure) {
    consoleException(failure.toString());
    return BaseModel<T>::withError(ServerError::fromFailure(failure));
}

// BaseModel from a result: the client's failure as an error; an answer that does not decode as an error
// marked undecodable (after the console line).
template <class T, class Fn>
BaseModel<T> toModel(const HttpResult& result, Fn&& decodeFn) {
    if (!result.ok()) return failedModel<T>(*result.failure);
    Decoded<T> decoded = decodeFn(result.answer.body);
    if (!decoded) printDecodeFailure(decoded.error);
    return BaseModel<T>::fromDecoded(std::move(decoded), result.answer.status);
}

// Value or empty: any failure prints its line and gives empty.
template <class T, class Fn>
std::optional<T> toValue(const HttpResult& result, Fn&& decodeFn) {
    if (!result.ok()) {
        consoleException(result.failure->toString());
        return std::nullopt;
    }
    Decoded<T> decoded = decodeFn(result.answer.body);
    if (!decoded) {
        printDecodeFailure(decoded.error);
        return std::nullopt;
    }
    return std::move(decoded.value);
}

// Truth value: true for a 2xx answer; a failure prints its line and gives false.
bool toBool(const HttpResult& result);

template <class T>
auto recordDecoder() {
    return [](const QByteArray& body) { return decode<T>(body); };
}
template <class T>
auto listDecoder() {
    return [](const QByteArray& body) { return decodeList<T>(body); };
}

}  // namespace darnovi::repo
