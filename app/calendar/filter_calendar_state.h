#pragma once
// The calendar filter ("/filtercalendar"): six switches over the calendar flags of DemandsProvider, written
// at once. Apply closes with "REFRESH"; close and the system's back put back the flags as they were when
// the filter opened and close without a result; reset turns every flag on and stays.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <array>

#include "shell/app_services.h"

namespace darnovi {

class FilterCalendarState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QVariantList flags READ flagList NOTIFY changed)

public:
    // In screen order: main schedule, part-time, day, night, marks outside the schedule, violations.
    static constexpr int kFlags = 6;
    using Flags = std::array<bool, kFlags>;

    explicit FilterCalendarState(QObject* parent = nullptr);
    explicit FilterCalendarState(AppServices& services, QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    void classBegin() override {}
    void componentComplete() override { start(); }
    // Remembers the flags as they are now. Once.
    Q_INVOKABLE void start();

    Q_INVOKABLE void setFlag(int index, bool value);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void apply();
    // The close button and the system's back.
    Q_INVOKABLE void close();

    Flags flags() const;
    QVariantList flagList() const;
    bool opened() const { return _opened; }

signals:
    void servicesChanged();
    void changed();

private:
    void _write(const Flags& flags);

    QPointer<AppServices> _services;
    Flags _saved{true, true, true, true, true, true};
    bool _opened = false;
    bool _closed = false;
};

}  // namespace darnovi
