#pragma once
// Shared state of the demand market, the shift calendar, the dashboard and the marking screens: demand lists,
// reference data, the filter period and switches, and the work objects near the user. Screens observe
// changed(); the members without a setter are written directly by the loaders and do not notify.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

#include "models/absense.h"
#include "models/demand.h"
#include "models/mark.h"
#include "models/object.h"
#include "models/reference.h"

namespace darnovi {

class ApiRepoProvider;

struct GeoPosition {
    double latitude = 0.0;
    double longitude = 0.0;
};

class DemandsProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded MEMBER loaded NOTIFY changed)
    Q_PROPERTY(QDateTime date1 MEMBER date1 NOTIFY changed)
    Q_PROPERTY(QDateTime date2 MEMBER date2 NOTIFY changed)

public:
    explicit DemandsProvider(QObject* parent = nullptr);

    std::vector<Demand> demands;
    std::vector<Demand> demandsAll;
    std::vector<Organization> organizations;
    std::vector<Speciality> specialities;
    QDateTime date1;
    QDateTime date2;
    std::vector<Absense> absense;
    // The period key (ApiRepoProvider::calcAbsenseKey) of the last successful absence load behind `absense`.
    QString lastAbsenseKey;
    std::vector<OObject> objects;
    std::vector<Mark> marks;
    std::optional<QString> ownerUnitUuid;
    bool loaded = false;
    bool showMainWork = true;
    bool showSecondWork = true;
    bool showDayWork = true;
    bool showNightWork = true;
    bool showMarksOutsideSchedule = true;
    bool showErrorForDemandWithoutMarks = true;
    std::optional<bool> onlyMyObjects;

    void setDemands(std::vector<Demand> list);
    void setDemandsAll(std::vector<Demand> list);
    void setOrganizations(std::vector<Organization> list);
    void setSpecialities(std::vector<Speciality> list);
    void setDate(QDateTime from, QDateTime to);
    void setOnlyMyObjects(bool value);
    // The cached "only_my_objects"; the preference is read once while nothing is cached.
    QCoro::Task<bool> getOnlyMyObjects();
    // At most three objects: near ones first, then by distance to the position; stored order without one.
    std::vector<OObject> getObjectsByPos(std::optional<GeoPosition> position) const;
    // Marks the objects the server finds near the position (adding unknown ones at the front) and runs the
    // callback once when at least one answer entry had a position.
    QCoro::Task<> updMiniObjectWithDistance(ApiRepoProvider& repository, double latitude, double longitude,
                                            std::function<void()> callback = {});
    // The loaders' absence rule: when the period's key is lastAbsenseKey the list stays; otherwise the
    // absences of the period are asked for and `absense` becomes the employee's vacations among them (empty
    // when the request failed), and only a successful request moves lastAbsenseKey to the period.
    QCoro::Task<> loadAbsense(ApiRepoProvider& repository, QDate start, QDate end, QString employeeUuid);
    // Back to the defaults after a hard logout (lastAbsenseKey emptied); `loaded` and `onlyMyObjects` stay.
    // Does not notify.
    void reinit();

    // Applies one answer of objectDistance (the part of updMiniObjectWithDistance after the request).
    bool applyDistanceAnswer(const std::vector<ObjectDistanceResponse>& answer);

signals:
    void changed();
};

}  // namespace darnovi
