#include "sim_state.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace darnovi::sim {

namespace {

QString text(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString{};
}

bool checkShape(const Json& seed, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!seed.is_object()) return fail(QStringLiteral("the data set is not a JSON object"));
    for (const char* list : {"credentials", "users", "employees", "objects"}) {
        if (seed.contains(list) && !seed[list].is_array())
            return fail(QStringLiteral("\"%1\" must be a list").arg(QLatin1String(list)));
    }
    if (seed.contains("auth") && !seed["auth"].is_object())
        return fail(QStringLiteral("\"auth\" must be an object"));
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
    _seed = std::move(seed);
    reset();
    return true;
}

void SimState::reset() {
    _data = _seed;
    _sessions.clear();
    _loginCounters.clear();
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
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace darnovi::sim
