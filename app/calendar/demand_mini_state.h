#pragma once
// The short view of one assigned shift ("/demandmini"): the texts of its page worked out from the Demand the
// route hands in. It reads only that demand and sends nothing.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include "models/demand.h"
#include "platform/device_clock.h"
#include "shell/app_services.h"
// Declares the demand as a route argument (the metatype must be declared before any use).
#include "demands/demand_card.h"

namespace darnovi {

class DemandMiniState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The services whose device clock the shift's state is told by.
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY changed)
    Q_PROPERTY(QVariant demand READ demandArgument WRITE setDemandArgument NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString speciality READ speciality NOTIFY changed)
    Q_PROPERTY(QString unit READ unit NOTIFY changed)
    Q_PROPERTY(QString typeText READ typeText NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // The shift's marks (a std::vector<Mark> for MarksListWidget).
    Q_PROPERTY(QVariant marks READ marksVariant NOTIFY changed)
    Q_PROPERTY(int markCount READ markCount NOTIFY changed)
    Q_PROPERTY(bool hasTasks READ hasTasks NOTIFY changed)
    Q_PROPERTY(QVariant shiftAssignmentId READ shiftAssignmentId NOTIFY changed)

public:
    explicit DemandMiniState(QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    // The clock the shift's state is told by (outlives the state); until then a clock of the system's.
    void setClock(const DeviceClock& clock);

    QVariant demandArgument() const { return QVariant::fromValue(_demand); }
    // A Demand; anything else shows an empty shift.
    void setDemandArgument(const QVariant& argument);
    void setDemand(Demand demand);
    const Demand& demand() const { return _demand; }

    QString title() const;
    QString speciality() const;
    QString unit() const;
    QString typeText() const;
    QString dateText() const { return _demand.formatDate(); }
    QString timeText() const;  // in local time
    // The done percentage counts as 0 when the shift has no plan/fact status or the status has none.
    int donePercentage() const;
    QString progressText() const;
    QString stateText() const;
    double progress() const { return donePercentage() / 100.0; }
    // The facts of the plan/fact status, in their order; empty without a status or facts.
    std::vector<Mark> marks() const { return factMarksOf(_demand); }
    QVariant marksVariant() const { return QVariant::fromValue(marks()); }
    int markCount() const { return int(marks().size()); }
    bool hasTasks() const { return _demand.shiftAssignmentId.has_value(); }
    QVariant shiftAssignmentId() const;

signals:
    void changed();

private:
    Demand _demand;
    QPointer<AppServices> _services;
    DeviceClock _systemClock;
    const DeviceClock* _clock = &_systemClock;
};

}  // namespace darnovi
