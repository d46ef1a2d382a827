#include "sim_state.h"

#include "routes_common.h"
#include "sim_clock.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <array>

namespace darnovi::sim {

namespace {

// The lists of a data set. reset() makes every one of them exist, so that handlers never add a key to the
// top level of the data: that would move the records that other handlers hold pointers to.
const char* const kLists[] = {"credentials",
                              "users",
                              "employees",
                              "objects",
                              "organizations",
                              "specialities",
                              "contracts",
                              "markets",
                              "demands",
                              "market_bids",
                              "reports",
                              "tracks",
                              "absences",
                              "document_types",
                              "documents",
                              "push_types",
                              "push_subscriptions",
                              "push_tokens",
                              "pdn_requests",
                              "shift_tasks"};

bool checkShape(const Json& seed, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!seed.is_object()) return fail(QStringLiteral("the data set is not a JSON object"));
    for (const char* list : kLists) {
        if (seed.contains(list) && !seed[list].is_array())
            return fail(QStringLiteral("\"%1\" must be a list").arg(QLatin1String(list)));
    }
    for (const char* object :
         {"auth", "organization", "owner_unit", "organization_settings", "password_complexity", "recovery"}) {
        if (seed.contains(object) && !seed[object].is_object())
            return fail(QStringLiteral("\"%1\" must be an object").arg(QLatin1String(object)));
    }
    if (seed.contains("credentials")) {
        for (const Json& entry : seed["credentials"]) {
            if (text(entry, "login").isEmpty() || !entry.contains("password") ||
                !entry["password"].is_string() || text(entry, "user_uuid").isEmpty())
                return fail(
                    QStringLiteral("each credentials entry needs \"login\", \"password\" and \"user_uuid\""));
        }
    }
    return true;
}

// Seeded dates are written relative to today so that the demo always looks current:
//   "@date:+3"            → "2026-12-17"
//   "@datetime:-2 08:30"  → "2026-12-12T08:30:00+03:00" (platform time zone)
//   "@unix:+0 09:00"      → 1797314400 (a JSON integer, seconds since the epoch)
// Any other text is left as it is; a malformed marker is an error of the data set.
bool resolveRelative(Json& value, const QDate& today, QString* error) {
    static const QRegularExpression marker(
        QStringLiteral(R"(^@(date|datetime|unix):([+-]\d+)(?: (\d{2}):(\d{2}))?$)"));
    if (value.is_object() || value.is_array()) {
        for (Json& child : value) {
            if (!resolveRelative(child, today, error)) return false;
        }
        return true;
    }
    if (!value.is_string()) return true;
    const QString text = QString::fromStdString(value.get<std::string>());
    if (!text.startsWith(QLatin1String("@date")) && !text.startsWith(QLatin1String("@unix"))) return true;
    const QRegularExpressionMatch m = marker.match(text);
    const bool needsTime = m.hasMatch() && m.captured(1) != QLatin1String("date");
    if (!m.hasMatch() || needsTime != m.hasCaptured(3) || m.captured(3).toInt() > 23 ||
        m.captured(4).toInt() > 59) {
        if (error) *error = QStringLiteral("malformed relative date \"%1\"").arg(text);
        return false;
    }
    const QDate day = today.addDays(m.captured(2).toInt());
    if (!needsTime) {
        value = day.toString(Qt::ISODate).toStdString();
        return true;
    }
    const QDateTime at(day, QTime(m.captured(3).toInt(), m.captured(4).toInt()), SimState::platformZone());
    if (m.captured(1) == QLatin1String("unix")) {
        value = at.toSecsSinceEpoch();
    } else {
        value = at.toString(Qt::ISODate).toStdString();
    }
    return true;
}

}  // namespace

bool SimState::readDataFile(const QString& path, Json& out, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    out = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (out.is_discarded()) {
        if (error) *error = QStringLiteral("%1 is not valid JSON").arg(path);
        return false;
    }
    return true;
}

Json SimState::builtInData() {
    Json data;
    QString error;
    if (!readDataFile(QStringLiteral(":/darnovi/sim/demo.json"), data, &error)) {
        qWarning("platform-sim: built-in data unreadable: %s", qPrintable(error));
        return Json::object();
    }
    return data;
}

bool SimState::setSeed(Json seed, QString* error) {
    if (!checkShape(seed, error)) return false;
    Json probe = seed;
    if (!resolveRelative(probe, today(), error)) return false;
    _seed = std::move(seed);
    reset();
    return true;
}

void SimState::reset() {
    _data = _seed;
    resolveRelative(_data, today(), nullptr);  // checked by setSeed
    for (const char* list : kLists) {
        if (!_data.contains(list)) _data[list] = Json::array();
    }
    if (!_data.contains("counters") || !_data["counters"].is_object()) _data["counters"] = Json::object();
    _sessions.clear();
    _loginCounters.clear();
    _files.clear();
    _shortCodes.clear();
}

int SimState::forgetSessions() {
    const int count = int(_sessions.size());
    _sessions.clear();
    return count;
}

QTimeZone SimState::platformZone() {
    return QTimeZone(3 * 3600);
}

QDate SimState::today() {
    return nowUtc().toTimeZone(platformZone()).date();
}

QDateTime SimState::nowUtc() {
    return QDateTime::fromMSecsSinceEpoch(nowMs(), QTimeZone::utc());
}

Json* SimState::findMutable(const char* collection, const QString& value, const char* key) {
    return const_cast<Json*>(std::as_const(*this).find(collection, value, key));
}

Json* SimState::credentialsForUser(const QString& userUuid) {
    return findMutable("credentials", userUuid, "user_uuid");
}

const Json* SimState::employeeOf(const Json& user) const {
    const QString uuid = text(user, "employee_uuid");
    return uuid.isEmpty() ? nullptr : find("employees", uuid);
}

QString SimState::newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

qint64 SimState::nextId(const char* counter, qint64 first) {
    Json& counters = _data["counters"];  // made by reset()
    const qint64 next = counters.contains(counter) && counters[counter].is_number_integer()
                            ? counters[counter].get<qint64>() + 1
                            : first;
    counters[counter] = next;
    return next;
}

qint64 SimState::authSetting(const char* key, qint64 fallback) const {
    const auto auth = _data.find("auth");
    if (auth == _data.end() || !auth->is_object()) return fallback;
    const auto it = auth->find(key);
    return it != auth->end() && it->is_number_integer() ? it->get<qint64>() : fallback;
}

const Json* SimState::find(const char* collection, const QString& value, const char* key) const {
    const auto list = _data.find(collection);
    if (list == _data.end() || !list->is_array()) return nullptr;
    for (const Json& entry : *list) {
        if (text(entry, key) == value) return &entry;
    }
    return nullptr;
}

QString SimState::loginKey(const QString& login) {
    QString digits;
    for (QChar c : login) {
        if (c.isDigit()) digits.append(c);
    }
    return digits;
}

const Json* SimState::credentialsFor(const QString& login) const {
    const QString key = loginKey(login);
    if (key.isEmpty()) return nullptr;
    const auto list = _data.find("credentials");
    if (list == _data.end() || !list->is_array()) return nullptr;
    for (const Json& entry : *list) {
        if (loginKey(text(entry, "login")) == key) return &entry;
    }
    return nullptr;
}

QString SimState::issueToken(const QString& userUuid) {
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words))
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const qint64 now = nowMs();
    const qint64 limit = authSetting("session_limit", 0);
    if (limit > 0) {
        QList<QByteArray> own;
        for (auto it = _sessions.cbegin(); it != _sessions.cend(); ++it) {
            if (it->userUuid == userUuid) own.append(it.key());
        }
        std::sort(own.begin(), own.end(), [this](const QByteArray& a, const QByteArray& b) {
            return _sessions[a].sequence < _sessions[b].sequence;
        });
        while (own.size() >= limit) _sessions.remove(own.takeFirst());
    }
    _sessions.insert(token, {userUuid, ++_sessionSequence, now + authSetting("expires_in", 86400) * 1000});
    return QString::fromLatin1(token);
}

const Json* SimState::userForToken(const QByteArray& token) const {
    const auto it = _sessions.constFind(token);
    if (token.isEmpty() || it == _sessions.cend() || it->expiresMs <= nowMs()) return nullptr;
    return find("users", it->userUuid);
}

const Json* SimState::userForRequest(const SimRequest& request) const {
    return userForToken(request.header("X-Access-Token"));
}

qint64 SimState::nowMs() {
    return SimClock::current().nowMs();
}

}  // namespace darnovi::sim
