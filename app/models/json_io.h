#pragma once
// Reading and writing the server's JSON records.
//
// Error convention of the data model: a record's `fromJson` throws `DecodeError`, and only that, when a
// member holds a JSON value of another type than the record expects (the whole answer is then unreadable;
// no partial record is produced). Absent members and JSON null leave the member empty. A JSON integer is
// accepted wherever a real number is expected. Callers never see the exception: the decode helpers in
// models/decode.h catch it (and every parse failure of nlohmann) and hand back a `Decoded<T>` holding
// either the record or a readable error text.
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace darnovi {

using Json = nlohmann::ordered_json;

// The one failure a record's fromJson raises.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A list of records in which a JSON null element is kept as an empty entry.
template <class T>
using RecordList = std::vector<std::optional<T>>;

namespace json {

template <class T>
concept Record = requires(const Json& j, const T& t) {
    { T::fromJson(j) } -> std::same_as<T>;
};

// Name of a JSON value's type for error texts ("number", "text", ...).
const char* typeName(const Json& value);
[[noreturn]] void fail(std::string_view key, const char* expected, const Json& got);

// Throws unless `value` is a JSON object (used by every fromJson on its argument).
const Json& requireObject(const Json& value, std::string_view what);

// The member `key` of the object `obj`, or nullptr when it is absent or JSON null.
inline const Json* member(const Json& obj, std::string_view key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

QString toQString(const Json& text);  // the JSON text as a QString (caller checked is_string)

// Strict readers: absent or null leaves `out` empty; another JSON type throws DecodeError.
void read(const Json& obj, std::string_view key, std::optional<QString>& out);
void read(const Json& obj, std::string_view key, std::optional<std::int64_t>& out);
void read(const Json& obj, std::string_view key, std::optional<double>& out);  // integer or real
void read(const Json& obj, std::string_view key, std::optional<bool>& out);
// A list of texts; a null element stays a null QString in the list.
void read(const Json& obj, std::string_view key, std::optional<QStringList>& out);
// A member that must be a JSON object, held as it is.
void readObject(const Json& obj, std::string_view key, std::optional<Json>& out);
// Checks the type of a member that is not kept.
void check(const Json& obj, std::string_view key, Json::value_t expected);
void checkInteger(const Json& obj, std::string_view key);

// "id" rule of reports and reference data: a text unchanged, an integer as decimal text,
// absent or null unset, any other value the empty text.
void readLooseId(const Json& obj, std::string_view key, std::optional<QString>& out);

// A real number from a text or a JSON number; unset for anything else or a text that is no number.
std::optional<double> looseDouble(const Json& value);
std::optional<double> parseDecimal(const QString& text);

template <Record T>
void read(const Json& obj, std::string_view key, std::optional<T>& out) {
    out.reset();
    if (const Json* v = member(obj, key)) {
        if (!v->is_object()) fail(key, "object", *v);
        out = T::fromJson(*v);
    }
}

template <Record T>
void read(const Json& obj, std::string_view key, std::optional<RecordList<T>>& out) {
    out.reset();
    const Json* v = member(obj, key);
    if (!v) return;
    if (!v->is_array()) fail(key, "list", *v);
    RecordList<T> list;
    list.reserve(v->size());
    for (const Json& element : *v) {
        if (element.is_null()) {
            list.emplace_back();
        } else {
            if (!element.is_object()) fail(key, "list of objects", element);
            list.emplace_back(T::fromJson(element));
        }
    }
    out = std::move(list);
}

// Writers. put() writes JSON null for an empty member; putIfSet() leaves the key out.
template <class T>
Json value(const std::optional<T>& v);
template <class T>
Json value(const std::vector<T>& list);
inline Json value(const QString& s) {
    return Json(s.toStdString());
}
inline Json value(std::int64_t v) {
    return Json(v);
}
inline Json value(double v) {
    return Json(v);
}
inline Json value(bool v) {
    return Json(v);
}
inline Json value(const Json& v) {
    return v;
}
Json value(const QStringList& list);  // null QString elements become JSON null
template <class T>
requires requires(const T& t) {
    t.toJson();
}
Json value(const T& record) {
    return record.toJson();
}
template <class T>
Json value(const std::optional<T>& v) {
    return v ? value(*v) : Json(nullptr);
}
template <class T>
Json value(const std::vector<T>& list) {
    Json out = Json::array();
    for (const auto& e : list) out.push_back(value(e));
    return out;
}

template <class T>
void put(Json& obj, const char* key, const T& v) {
    obj[key] = value(v);
}
template <class T>
void putIfSet(Json& obj, const char* key, const std::optional<T>& v) {
    if (v) obj[key] = value(*v);
}

// Depth of nesting of a JSON text, counted over brackets outside strings; stops early past `limit`.
int nestingDepth(std::string_view text, int limit);

// The texts of the elements of a JSON array text, each without the white space around it, found by its
// brackets and top-level commas outside strings; nothing is parsed, so no depth of nesting matters. None
// when the text is not one array whose brackets balance (an element may still be no valid JSON).
std::optional<std::vector<std::string_view>> arrayElements(std::string_view text);

}  // namespace json

// One-line text forms: Class{label: value, label: value}; an empty member is written as null.
namespace text {

inline constexpr const char* MASK = "***";

template <class T>
QString of(const std::optional<T>& v);
template <class T>
QString of(const std::vector<T>& list);
inline QString of(const QString& s) {
    return s.isNull() ? QStringLiteral("null") : s;
}
inline QString of(std::int64_t v) {
    return QString::number(v);
}
inline QString of(int v) {
    return QString::number(v);
}
inline QString of(double v) {
    return QString::number(v, 'g', 15);
}
inline QString of(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString of(const Json& v);
QString of(const QStringList& list);
template <class T>
requires requires(const T& t) {
    t.toString();
}
QString of(const T& record) {
    return record.toString();
}
template <class T>
QString of(const std::optional<T>& v) {
    return v ? of(*v) : QStringLiteral("null");
}
template <class T>
QString of(const std::vector<T>& list) {
    QString out = QStringLiteral("[");
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += QStringLiteral(", ");
        out += of(list[i]);
    }
    return out + QStringLiteral("]");
}

class Form {
public:
    explicit Form(const char* className) : _text(QString::fromLatin1(className) + QLatin1Char('{')) {}
    template <class T>
    Form& add(const char* label, const T& value) {
        if (!_first) _text += QStringLiteral(", ");
        _first = false;
        _text += QString::fromLatin1(label) + QStringLiteral(": ") + of(value);
        return *this;
    }
    // A secret: the mask when it holds a value, null otherwise.
    Form& secret(const char* label, const std::optional<QString>& value) {
        return add(label, value ? QString::fromLatin1(MASK) : QString());
    }
    QString str() const { return _text + QLatin1Char('}'); }

private:
    QString _text;
    bool _first = true;
};

}  // namespace text

}  // namespace darnovi
