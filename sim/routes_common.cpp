#include "routes_common.h"

#include <QUrlQuery>

namespace darnovi::sim {

namespace {

const QString kInvalidToken = QStringLiteral("Требуется авторизация");
const QString kPasswordExpired =
    QStringLiteral("Password expiration: срок действия пароля истёк, смените пароль");

}  // namespace

void rejectInput(int status, const QString& message, const QString& error) {
    throw InputError(status, message, error);
}

void rejectMember(const char* key, const char* expected) {
    rejectInput(400,
                QStringLiteral("Некорректный запрос: \"%1\" должно быть %2")
                    .arg(QLatin1String(key), QString::fromUtf8(expected)),
                QStringLiteral("bad_request"));
}

bool Caller::hasPermission(const char* name) const {
    if (!user) return false;
    const auto granted = user->find("granted_permissions");
    return granted != user->end() && granted->is_object() && granted->contains(name) &&
           !(*granted)[name].is_null();
}

std::optional<SimResponse> authorize(SimState& state, const SimRequest& request, Caller& caller,
                                     ExpiredPassword expired) {
    const Json* user = state.userForRequest(request);
    if (!user) return SimResponse::failure(401, kInvalidToken, QStringLiteral("invalid_token"));
    caller.user = user;
    caller.userUuid = text(*user, "uuid");
    caller.employeeUuid = text(*user, "employee_uuid");
    caller.employee = state.employeeOf(*user);
    if (expired == ExpiredPassword::REFUSED) {
        const Json* credentials = state.credentialsForUser(caller.userUuid);
        if (credentials && credentials->value("password_expired", false) == true)
            return SimResponse::failure(403, kPasswordExpired, QStringLiteral("password_expired"));
    }
    return std::nullopt;
}

SimResponse notFound(const QString& message) {
    return SimResponse::failure(404, message, QStringLiteral("not_found"));
}

SimResponse forbidden(const QString& message) {
    return SimResponse::failure(403, message, QStringLiteral("forbidden"));
}

Json jsonBody(const SimRequest& request) {
    Json body;
    QString error;
    if (!request.jsonBody(body, &error))
        rejectInput(400, QStringLiteral("Некорректный запрос: %1").arg(error), QStringLiteral("bad_request"));
    return body;
}

Json objectBody(const SimRequest& request) {
    Json body = jsonBody(request);
    if (!body.is_object())
        rejectInput(400, QStringLiteral("Некорректный запрос: ожидается объект JSON"),
                    QStringLiteral("bad_request"));
    return body;
}

QString requireText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty())
        rejectMember(key, "непустой строкой");
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) rejectMember(key, "строкой");
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_integer()) rejectMember(key, "целым числом");
    return it->get<qint64>();
}

std::optional<QStringList> optionalTextList(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) rejectMember(key, "списком строк");
    QStringList out;
    for (const Json& element : *it) {
        if (!element.is_string()) rejectMember(key, "списком строк");
        out.append(QString::fromStdString(element.get<std::string>()));
    }
    return out;
}

qint64 countMember(const Json& object, const char* key, qint64 fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (it->is_number_integer()) {
        if (it->get<qint64>() < -1) rejectMember(key, "неотрицательным числом");
        return it->get<qint64>();
    }
    if (it->is_string()) {
        bool ok = false;
        const qint64 value = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
        if (ok && value >= -1) return value;
    }
    rejectMember(key, "неотрицательным числом");
}

qint64 countParameter(const SimRequest& request, const char* key, qint64 fallback) {
    const QUrlQuery query(request.query);
    if (!query.hasQueryItem(QLatin1String(key))) return fallback;
    bool ok = false;
    const qint64 value = request.queryValue(QLatin1String(key)).toLongLong(&ok);
    if (!ok || value < 0)
        rejectInput(400,
                    QStringLiteral("Некорректный параметр \"%1\": ожидается неотрицательное целое")
                        .arg(QLatin1String(key)),
                    QStringLiteral("bad_request"));
    return value;
}

const Json& listOf(const SimState& state, const char* key) {
    static const Json empty = Json::array();
    const auto it = state.data().find(key);
    return it != state.data().end() && it->is_array() ? *it : empty;
}

QString text(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString{};
}

QString baseAddress(const SimRequest& request) {
    QByteArray host = request.header("Host");
    if (host.isEmpty()) host = "127.0.0.1";
    return QStringLiteral("https://%1/").arg(QString::fromLatin1(host));
}

Json withBase(Json value, const SimRequest& request) {
    static const std::string prefix = "@base/";
    if (value.is_object() || value.is_array()) {
        for (Json& child : value) child = withBase(std::move(child), request);
    } else if (value.is_string() && value.get<std::string>().starts_with(prefix)) {
        value = baseAddress(request).toStdString() + value.get<std::string>().substr(prefix.size());
    }
    return value;
}

QDate parseDate(const QString& text) {
    return QDate::fromString(text.left(10), Qt::ISODate);
}

QDateTime parseDateTime(const QString& text) {
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
    if (at.isValid() && at.timeSpec() == Qt::LocalTime) at.setTimeZone(SimState::platformZone());
    return at;
}

QString isoDateTime(const QDateTime& at) {
    return at.toTimeZone(SimState::platformZone()).toString(Qt::ISODate);
}

bool containsFolded(const QString& haystack, const QString& needle) {
    return haystack.contains(needle, Qt::CaseInsensitive);
}

}  // namespace darnovi::sim
