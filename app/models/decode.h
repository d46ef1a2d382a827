#pragma once
// Bytes of a server answer or a stored file → records. Every failure (bytes that are not JSON, nesting
// deeper than kMaxJsonDepth, a JSON value of the wrong shape, a member of the wrong type) ends as a
// Decoded without value and with a readable `error`; nothing is thrown to the caller.
#include <QByteArray>
#include <QString>

#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "models/json_io.h"

namespace darnovi {

inline constexpr int kMaxJsonDepth = 256;

template <class T>
struct Decoded {
    std::optional<T> value;
    QString error;  // empty when value is set

    explicit operator bool() const { return value.has_value(); }
    static Decoded failure(QString why) {
        Decoded d;
        d.error = std::move(why);
        return d;
    }
};

// Parses JSON text, refusing nesting deeper than kMaxJsonDepth.
Decoded<Json> parseJson(std::string_view bytes);
inline Decoded<Json> parseJson(const QByteArray& bytes) {
    return parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// parseJson, handing each element of the list in the top-level object's `member` to `element` as soon as the
// parser has read it, instead of keeping it in the tree (the tree returned holds that list empty): a large
// list never stands whole as a tree. `element` should not throw (what it throws ends the parsing as a
// failure). With the member twice in the object, `restart` is called before the second list's elements (the
// tree keeps the last one too).
Decoded<Json> parseJsonWithList(std::string_view bytes, std::string_view member,
                                const std::function<void(const Json&)>& element,
                                const std::function<void()>& restart);

// Runs `fn` and turns DecodeError and the nlohmann exceptions into a failure text.
template <class R, class Fn>
Decoded<R> guardDecode(Fn&& fn) {
    try {
        Decoded<R> d;
        d.value.emplace(fn());
        return d;
    } catch (const DecodeError& e) {
        return Decoded<R>::failure(QString::fromUtf8(e.what()));
    } catch (const nlohmann::json::exception& e) {
        return Decoded<R>::failure(QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        return Decoded<R>::failure(QStringLiteral("out of memory while decoding"));
    }
}

// One record from a JSON value (which must be an object).
template <json::Record T>
Decoded<T> decodeValue(const Json& value) {
    return guardDecode<T>([&] { return T::fromJson(json::requireObject(value, "answer")); });
}

// A list of records from a JSON value that must be a list of objects.
template <json::Record T>
Decoded<std::vector<T>> decodeListValue(const Json& value) {
    return guardDecode<std::vector<T>>([&] {
        if (!value.is_array()) json::fail("answer", "list", value);
        std::vector<T> out;
        out.reserve(value.size());
        for (const Json& e : value) out.push_back(T::fromJson(json::requireObject(e, "list element")));
        return out;
    });
}

template <json::Record T>
Decoded<T> decode(std::string_view bytes) {
    Decoded<Json> j = parseJson(bytes);
    if (!j) return Decoded<T>::failure(j.error);
    return decodeValue<T>(*j.value);
}
template <json::Record T>
Decoded<T> decode(const QByteArray& bytes) {
    return decode<T>(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

template <json::Record T>
Decoded<std::vector<T>> decodeList(std::string_view bytes) {
    Decoded<Json> j = parseJson(bytes);
    if (!j) return Decoded<std::vector<T>>::failure(j.error);
    return decodeListValue<T>(*j.value);
}
template <json::Record T>
Decoded<std::vector<T>> decodeList(const QByteArray& bytes) {
    return decodeList<T>(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace darnovi
