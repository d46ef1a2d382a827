/*
 * Strict and lenient readers for JSON members, plus two scanners that work on raw JSON text
 * without building a tree. The strict readers share one pattern: clear the output, look the key up
 * with member(), return quietly when it gives nothing, and otherwise check the type and convert,
 * or throw DecodeError through fail(). The lenient ones, such as readLooseId and looseDouble,
 * accept several types and do not throw over a type mismatch. The text functions at the end render
 * JSON values and string lists for display.
 */
#include "models/json_io.h"

#include <cmath>
#include <limits>

namespace darnovi {
namespace json {

const char* typeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "object";
        case Json::value_t::array:
            return "list";
        case Json::value_t::string:
            return "text";
        case Json::value_t::boolean:
            return "truth value";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer";
        case Json::value_t::number_float:
            return "real number";
        case Json::value_t::binary:
            return "binary";
        case Json::value_t::discarded:
            break;
    }
    return "invalid value";
}

// Never returns normally, and the callers rely on that: they use the value right after the check
// without an else. The message names the key and the types but not the value, as in: member "id":
// expected integer, got text.
void fail(std::string_view key, const char* expected, const Json& got) {
    std::string msg = "member \"";
    msg.append(key);
    msg += "\": expected ";
    msg += expected;
    msg += ", got ";
    msg += typeName(got);
    throw DecodeError(msg);
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) fail(what, "object", value);
    return value;
}

// The value must already be known to be a string, since get_ref throws the library's own type
// error otherwise. Empty text becomes an empty but non-null QString, because value() writes a null
// QString as JSON null and the two must stay apart.
QString toQString(const Json& text) {
    const auto& s = text.get_ref<const std::string&>();
    if (s.empty()) return QStringLiteral("");
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void read(const Json& obj, std::string_view key, std::optional<QString>& out) {
    out.reset();
    if (const Json* v = member(obj, key)) {
        if (!v->is_string()) fail(key, "text", *v);
        out = toQString(*v);
    }
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so both kinds
// are handled. An unsigned value above 9223372036854775807 is refused, as the cast would turn it
// negative. Reals such as 5.0 are refused too.
static std::int64_t _asInt64(std::string_view key, const Json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodeError("member \"" + std::string(key) + "\": integer out of range");
        return static_cast<std::int64_t>(u);
    }
    fail(key, "integer", v);
}

void read(const Json& obj, std::string_view key, std::optional<std::int64_t>& out) {
    out.reset();
    if (const Json* v = member(obj, key)) out = _asInt64(key, *v);
}

void read(const Json& obj, std::string_view key, std::optional<double>& out) {
    out.reset();
    if (const Json* v = member(obj, key)) {
        // Integers pass as well, so 3 is read as 3.0.
        if (!v->is_number()) fail(key, "real number", *v);
        out = v->get<double>();
    }
}

void read(const Json& obj, std::string_view key, std::optional<bool>& out) {
    out.reset();
    if (const Json* v = member(obj, key)) {
        if (!v->is_boolean()) fail(key, "truth value", *v);
        out = v->get<bool>();
    }
}

void read(const Json& obj, std::string_view key, std::optional<QStringList>& out) {
    out.reset();
    const Json* v = member(obj, key);
    if (!v) return;
    if (!v->is_array()) fail(key, "list", *v);
    // Filled apart from `out`, so a bad element halfway leaves `out` unset rather than holding
    // part of the list.
    QStringList list;
    list.reserve(static_cast<qsizetype>(v->size()));
    for (const Json& e : *v) {
        if (e.is_null()) {
            // A null element keeps its place as a null QString, so positions do not shift and
            // value() can write it back as null.
            list.append(QString());
        } else {
            if (!e.is_string()) fail(key, "list of texts", e);
            list.append(toQString(e));
        }
    }
    out = std::move(list);
}

void readObject(const Json& obj, std::string_view key, std::optional<Json>& out) {
    out.reset();
    if (const Json* v = member(obj, key)) {
        if (!v->is_object()) fail(key, "object", *v);
        out = *v;
    }
}

// Compares the exact stored type. Integers have two of them, signed and unsigned, so they are
// checked with checkInteger instead.
void check(const Json& obj, std::string_view key, Json::value_t expected) {
    const Json* v = member(obj, key);
    if (!v || v->type() == expected) return;
    // Builds an empty value of the expected type just to get its name for the message.
    fail(key, typeName(Json(expected)), *v);
}

void checkInteger(const Json& obj, std::string_view key) {
    if (const Json* v = member(obj, key)) (void)_asInt64(key, *v);
}

void readLooseId(const Json& obj, std::string_view key, std::optional<QString>& out) {
    out.reset();
    const Json* v = member(obj, key);
    if (!v) return;
    if (v->is_string()) {
        out = toQString(*v);
    } else if (v->is_number_unsigned()) {
        // Unsigned is tested first because is_number_integer is true for it too; read as signed,
        // the largest ids would come out negative.
        out = QString::number(v->get<std::uint64_t>());
    } else if (v->is_number_integer()) {
        out = QString::number(v->get<std::int64_t>());
    } else {
        // Any other type, a real number included, gives empty text, so the id counts as present
        // but blank.
        out = QStringLiteral("");
    }
}

std::optional<double> parseDecimal(const QString& text) {
    bool ok = false;
    double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<double> looseDouble(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return parseDecimal(toQString(value));
    return std::nullopt;
}

Json value(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(s.isNull() ? Json(nullptr) : Json(s.toStdString()));
    return out;
}

// Counts brackets outside strings and does not check that they match. {"a":[1,"]"]} gives 2, since
// the bracket in quotes is skipped. It stops as soon as the limit is passed, so "[[[[" with limit
// 2 returns 3: a result above the limit means "too deep", not the true depth.
int nestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so an escaped quote does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) return deepest;
                }
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

// Splits the text of one array into its top-level elements without parsing them, so an element may
// itself be malformed. The views point into the caller's text, which must outlive them. For [1,
// {"a":2}] the comma at depth 1 closes "1" and the final bracket closes {"a":2}. "[]" gives an
// empty list; a text that is no array, or is never closed, gives nullopt.
std::optional<std::vector<std::string_view>> arrayElements(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto trimmed = [&isSpace](std::string_view piece) {
        while (!piece.empty() && isSpace(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && isSpace(piece.back())) piece.remove_suffix(1);
        return piece;
    };
    text = trimmed(text);
    if (text.size() < 2 || text.front() != '[') return std::nullopt;
    std::vector<std::string_view> out;
    std::size_t depth = 0;
    std::size_t start = 1;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0) return std::nullopt;
            // A nested bracket closed; its content belongs to the element still being collected.
            if (--depth > 0) continue;
            // The array's own closing bracket: it must end the text.
            if (c != ']' || i + 1 != text.size()) return std::nullopt;
            const std::string_view last = trimmed(text.substr(start, i - start));
            if (last.empty()) {
                if (!out.empty()) return std::nullopt;  // "[1,]"
            } else {
                out.push_back(last);
            }
            return out;
        } else if (c == ',' && depth == 1) {
            const std::string_view element = trimmed(text.substr(start, i - start));
            // Two commas in a row, or one right after the opening bracket.
            if (element.empty()) return std::nullopt;
            out.push_back(element);
            start = i + 1;
        }
    }
    return std::nullopt;
}

}  // namespace json

namespace text {

QString of(const Json& v) {
    if (v.is_null()) return QStringLiteral("null");
    // Invalid UTF-8 is replaced here; with the default handler dump() would throw on it.
    return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString of(const QStringList& list) {
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i) out += QStringLiteral(", ");
        out += of(list[i]);
    }
    return out + QStringLiteral("]");
}

}  // namespace text
}  // namespace darnovi
