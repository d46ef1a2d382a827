#pragma once
// The platform's data as the simulator serves it: the seeded records (loaded from JSON), the current copy
// that requests may change, the issued access tokens and the sign-in counters.
#include "http_exchange.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>

#include <functional>

namespace darnovi::sim {

class SimState {
public:
    // Reads a data set from a file or a Qt resource path.
    static bool readDataFile(const QString& path, Json& out, QString* error);
    // The data set compiled into the simulator.
    static Json builtInData();

    // Checks the data set's shape and makes it the seed; the current data becomes a copy of it and every
    // token and counter is dropped. A data set that fails the check leaves everything as it was.
    bool setSeed(Json seed, QString* error);
    // Back to the seed: current data restored (relative dates resolved against today), tokens, sign-in
    // counters, one-time codes and stored files dropped.
    void reset();

    // The current data. Handlers change records in place; they must not add keys at the top level (every
    // list of the data set exists after reset()), as that moves the records behind the pointers they hold.
    Json& data() { return _data; }
    const Json& data() const { return _data; }
    // An integer setting of data["auth"], or `fallback`.
    qint64 authSetting(const char* key, qint64 fallback) const;

    // Records: the element of data[collection] whose "uuid" (or `key`) equals `value`; nullptr when none.
    const Json* find(const char* collection, const QString& value, const char* key = "uuid") const;
    // The credentials entry for a login; logins compare by their digits only ("+7 999 000-00-01" =
    // "79990000001").
    const Json* credentialsFor(const QString& login) const;
    static QString loginKey(const QString& login);

    // Mutable access to a record of data[collection]; nullptr when none.
    Json* findMutable(const char* collection, const QString& value, const char* key = "uuid");
    Json* credentialsForUser(const QString& userUuid);
    // The employee profile of a user record; nullptr when the user has none.
    const Json* employeeOf(const Json& user) const;
    // A fresh random uuid (version 4, lower case) and the next number of a counter kept with the data.
    static QString newUuid();
    qint64 nextId(const char* counter, qint64 first);

    // The day the seeded relative dates count from: today in the platform's time zone (Moscow, UTC+3).
    static QDate today();
    // The platform's clock (SimClock::current()): the system clock, or, when PELWICK_CLOCK_AT names an ISO
    // 8601 instant with its zone, a clock that started at that instant when first read and runs on from there
    // (the program reads the same setting, so both agree on the day); a test may hand in a clock of its own.
    static QDateTime nowUtc();
    static QTimeZone platformZone();

    // Files the simulator serves: uploads, mark photos. Dropped by reset().
    struct StoredFile {
        QByteArray mimeType;
        QByteArray bytes;
    };
    QHash<QString, StoredFile>& files() { return _files; }

    // One-time codes of the password recovery, by login key.
    struct ShortCode {
        QString code;
        qint64 expiresMs = 0;
    };
    QHash<QString, ShortCode>& shortCodes() { return _shortCodes; }

    // A new random access token for the user, valid for data["auth"]["expires_in"] seconds. When the user
    // already holds "session_limit" tokens, the oldest is dropped.
    QString issueToken(const QString& userUuid);
    // Forgets every issued token, as a restarted platform has (each later call with one answers 401); the
    // data stays. Answers how many there were.
    int forgetSessions();
    // The user record behind a token; nullptr when the token is unknown or expired.
    const Json* userForToken(const QByteArray& token) const;
    // The user behind the request's "X-Access-Token"; nullptr when missing, unknown or expired.
    const Json* userForRequest(const SimRequest& request) const;

    struct LoginCounter {
        int failures = 0;
        qint64 bannedUntilMs = 0;
    };
    LoginCounter& loginCounter(const QString& login) { return _loginCounters[loginKey(login)]; }

    static qint64 nowMs();

    // Sends a text frame to the open WebSockets on `path` (empty: all) and answers how many got it; for
    // handlers whose change the platform announces on the demand channel.
    int pushFrame(const QString& path, const QString& frame) {
        return _frameSink ? _frameSink(path, frame) : 0;
    }
    void setFrameSink(std::function<int(const QString&, const QString&)> sink) {
        _frameSink = std::move(sink);
    }

private:
    struct Session {
        QString userUuid;
        quint64 sequence = 0;
        qint64 expiresMs = 0;
    };
    Json _seed = Json::object();
    Json _data = Json::object();
    QHash<QByteArray, Session> _sessions;
    QHash<QString, LoginCounter> _loginCounters;
    QHash<QString, StoredFile> _files;
    QHash<QString, ShortCode> _shortCodes;
    quint64 _sessionSequence = 0;
    std::function<int(const QString&, const QString&)> _frameSink;
};

}  // namespace darnovi::sim
