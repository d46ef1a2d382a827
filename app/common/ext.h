#pragma once
// Small helpers that several screens and services share. All are stateless except Lock. The secure-key and
// plain-preference helpers live in storage/secure_store.h, the device position helpers with the geolocation
// service.
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>

namespace darnovi {

struct TimeRange {
    QDateTime start;
    QDateTime end;
};

// Ranges overlap when they share a stretch of positive length; equal ranges always overlap (also of zero
// length); ranges that only touch do not.
bool intersectTime(const TimeRange& first, const TimeRange& second);

struct DateOnlyCompare {
    // Same year, month and day, each read in its own date-time's time zone.
    static bool isSameDate(const QDateTime& date, const QDateTime& other);
};

struct DateTimeExtensions {
    // The same wall-clock fields as a plain date-time: UTC when the source is UTC, local time otherwise.
    static QDateTime clone(const QDateTime& source);
};

// "HH:mm - HH:mm".
QString formattedTime(const QDateTime& begin, const QDateTime& end);
// Minutes and seconds, each with at least two digits: 65 → "01:05", 6000 → "100:00".
QString formatSeconds(qint64 seconds);
// The text of "january" … "november" for 1 … 11; any other number gives "december".
QString getMonthDate(int month);
// The size of the text laid out on one line, left to right, without a width limit.
QSizeF measureTextSize(const QString& text, const QFont& font);

// The map's value for the key when the map holds it (even an empty value), else the default.
template <typename K, typename V>
V case2(const K& key, const std::map<K, V>& map, V fallback = V{}) {
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

// Counting by UTF-16 code unit: letters outside A-Z and a-z count neither as capitals nor as lower case.
int containsSomeOf(const QString& text, const QString& characters);
int digitsNumber(const QString& text);
int lowNumber(const QString& text);
int capNumber(const QString& text);

struct Shuffle {
    // The text's user-perceived characters in a random order.
    static QString shuffled(const QString& text);
};

// MD5 of the UTF-8 bytes, 32 lowercase hexadecimal digits.
QString generateMd5(const QString& text);

// Haversine distance in metres on a sphere of radius 6,371,000 m.
double distanceBetween(double latitude1, double longitude1, double latitude2, double longitude2);

// One holder's turn of a Lock: opened when its action ended.
class LockGate : public QObject {
    Q_OBJECT
public:
    bool open = false;
    void release() {
        open = true;
        emit opened();
    }
signals:
    void opened();
};

// Runs asynchronous actions one at a time, in the order synchronized() was called; a failing action (an
// exception) releases the lock and reaches its own caller.
class Lock {
public:
    template <typename T>
    QCoro::Task<T> synchronized(std::function<QCoro::Task<T>()> action);

private:
    using Gate = LockGate;
    std::shared_ptr<Gate> _last;
};

template <typename T>
QCoro::Task<T> Lock::synchronized(std::function<QCoro::Task<T>()> action) {
    std::shared_ptr<Gate> previous = _last;
    auto mine = std::make_shared<Gate>();
    _last = mine;
    if (previous && !previous->open) co_await qCoro(previous.get(), &Gate::opened);
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await action();
        } catch (...) {
            failure = std::current_exception();
        }
        mine->release();
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await action());
        } catch (...) {
            failure = std::current_exception();
        }
        mine->release();
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

}  // namespace darnovi
