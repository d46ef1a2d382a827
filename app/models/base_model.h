#pragma once
// The result of a repository call: `data` of the expected type, or `error`, a ServerError. A repository
// operation sets at most one of the two; a result with neither is valid (for example the permissions
// request without a stored token).
#include <optional>
#include <utility>

#include "models/decode.h"
#include "models/server_error.h"

namespace darnovi {

template <class T>
struct BaseModel {
    std::optional<ServerError> error;
    std::optional<T> data;

    static BaseModel withData(T value) {
        BaseModel m;
        m.data = std::move(value);
        return m;
    }
    static BaseModel withError(ServerError e) {
        BaseModel m;
        m.error = std::move(e);
        return m;
    }
    // A decoded answer: its value as data, or, when it did not decode, an error marked `undecodable`
    // carrying the answer's status (the caller gets a result to check instead of an exception).
    static BaseModel fromDecoded(Decoded<T> decoded, int status) {
        if (decoded) return withData(std::move(*decoded.value));
        return withError(ServerError::fromDecodeFailure(status, std::move(decoded.error)));
    }
    bool hasData() const { return data.has_value(); }
    bool hasError() const { return error.has_value(); }
};

}  // namespace darnovi
