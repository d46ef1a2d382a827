#pragma once
// The platform's scheduler of one-off background tasks (phones). This machine has none: the stand-in below
// records each registration (names, constraint, delays, back-off) and runs nothing, so the phone branches
// that register the background resend can be followed and tested here.
#include <QObject>
#include <QString>

#include <vector>

namespace darnovi {

// One one-off task as the phones' scheduler takes it.
struct OneOffTask {
    QString uniqueName;
    QString taskName;
    bool networkConnected = false;  // run only with a network connection
    bool requiresCharging = false;
    qint64 initialDelayS = 0;
    bool linearBackoff = false;  // else exponential
    qint64 backoffDelayMs = 0;
    bool operator==(const OneOffTask&) const = default;
};

class TaskScheduler : public QObject {
    Q_OBJECT
public:
    // The Android API level the stand-in reports: PELWICK_ANDROID_API_LEVEL when it reads as an integer,
    // else 33.
    static constexpr int kDefaultAndroidApiLevel = 33;

    // The shell makes one per engine and hands it to the mark handler; tests make their own.
    explicit TaskScheduler(QObject* parent = nullptr);

    // The device's Android API level (meaningful when the program runs as Android).
    int androidApiLevel() const { return _apiLevel; }
    void setAndroidApiLevel(int level) { _apiLevel = level; }

    // Registers the task (a registration under the same unique name replaces the earlier one); true when
    // registered. Nothing ever runs it here.
    bool registerOneOffTask(const OneOffTask& task);
    const std::vector<OneOffTask>& registrations() const { return _registrations; }
    void clear() { _registrations.clear(); }

signals:
    void registered(const darnovi::OneOffTask& task);

private:
    int _apiLevel;
    std::vector<OneOffTask> _registrations;
};

}  // namespace darnovi
