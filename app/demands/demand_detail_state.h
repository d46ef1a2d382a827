#pragma once
// The demand detail ("/demand" with a Demand): the demand in full, respond and withdraw in its action bar,
// the demand recorded as seen, the shared list followed while it is open (a changed copy replaces the shown
// one; a demand that left the list takes the detail off the stack: at once when it is on top, else as soon as
// the screens above it close), and "REFRESH" on leaving after a successful action.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariant>

#include "demands/demand_card.h"
#include "shell/app_services.h"

namespace darnovi {

class DemandDetailState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    Q_PROPERTY(int bottomState READ bottomState NOTIFY changed)
    Q_PROPERTY(bool changedFlag READ changedFlag NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The marks of the shift's plan/fact status (a std::vector<Mark> for MarksListWidget); empty without
    // marks.
    Q_PROPERTY(QVariant marks READ marksVariant NOTIFY changed)
    Q_PROPERTY(int markCount READ markCount NOTIFY changed)
    Q_PROPERTY(bool hasObject READ hasObject NOTIFY changed)
    Q_PROPERTY(bool hasMap READ hasMap NOTIFY changed)

public:
    explicit DemandDetailState(QObject* parent = nullptr);
    DemandDetailState(AppServices& services, Demand demand, QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    void classBegin() override {}
    void componentComplete() override;
    // Takes the demand (the route's argument when none was given) and records it as seen. Once.
    void start(std::optional<Demand> demand = std::nullopt);

    Q_INVOKABLE void respond();
    Q_INVOKABLE void withdraw();
    // The back button and the system back: "REFRESH" when an action succeeded here, else no result.
    Q_INVOKABLE void back();
    Q_INVOKABLE void openMap();
    // The shown demand as a route argument (the tasks block and the map take it).
    Q_INVOKABLE QVariant demandArgument() const { return QVariant::fromValue(_demand); }

    QVariantMap card() const;
    int bottomState() const { return int(_state); }
    bool changedFlag() const { return _changed; }
    QString title() const;
    std::vector<Mark> marks() const;
    QVariant marksVariant() const { return QVariant::fromValue(marks()); }
    int markCount() const { return int(marks().size()); }
    bool hasObject() const;
    bool hasMap() const;
    const Demand& demand() const { return _demand; }

signals:
    void servicesChanged();
    void changed();
    // An action ended (tests wait for it).
    void actionFinished(bool ok);
    // The demand left the shared list: the screen closes (now, or when it is back on top).
    void closing();

private:
    QCoro::Task<> _respond(QString uuid, QString market);
    QCoro::Task<> _withdraw(QString uuid, QString bid);
    void _follow();
    // Pops the detail when its demand is gone and the detail is the top screen.
    void _leaveIfGone();
    User _user() const;

    QPointer<AppServices> _services;
    Demand _demand;
    BottomState _state = BottomStates::NEW;
    bool _started = false;
    bool _changed = false;
    bool _closed = false;
    bool _gone = false;  // the demand left the shared list: respond and withdraw no longer act
    int _depth = 0;  // the detail's place on the navigator's stack (its depth when on top); 0: not a route
};

}  // namespace darnovi
