#pragma once
// Shared state of the demand market, the shift calendar, the dashboard and the marking screens: demand lists,
// reference data, the filter period and switches, and the work objects near the user. Screens observe
// changed(). Other classes change the members only through the setters and publish(). The demand lists, the
// catalogues, the period and the only-my-objects switch notify, and only when the value really changes; the
// owner unit, the vacations, the marks, the work objects, the absence key and the six calendar switches are
// taken silently, as are the holder's own reinit and distance answer. A demand pass hands its whole result
// to publish(), which notifies at most once.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "models/absense.h"
#include "models/demand.h"
#include "models/mark.h"
#include "models/object.h"
#include "models/reference.h"
#include "platform/device_clock.h"

namespace darnovi {

class UserPreferences;

// A held demand list. Once held it never changes, so a worker may read it while the UI thread goes on.
using DemandList = std::shared_ptr<const std::vector<Demand>>;

// A demand list a pass built, with the held list it was compared with off the UI thread.
struct ComparedDemands {
    std::vector<Demand> list;
    DemandList base;    // the held list the comparison read
    bool same = false;  // the list changes nothing against `base`
};

// Whether two demand lists hold the same records in the same order, every member (the bids too) equal.
bool sameDemands(const std::vector<Demand>& a, const std::vector<Demand>& b);

// What one demand pass hands to the holder at its end; what a pass did not get stays unset.
struct DemandPassResult {
    std::optional<std::vector<Organization>> organizations;  // a fetched object catalogue
    std::optional<QString> ownerUnitUuid;
    std::optional<std::vector<Absense>> absense;
    std::optional<QString> absenseKey;  // set by a successful absence request only
    std::optional<std::vector<Mark>> marks;
    std::optional<ComparedDemands> demandsAll;  // also marks the lists loaded
    std::optional<ComparedDemands> demands;
};

struct GeoPosition {
    double latitude = 0.0;
    double longitude = 0.0;
};

class DemandsProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QDateTime date1 READ date1 NOTIFY changed)
    Q_PROPERTY(QDateTime date2 READ date2 NOTIFY changed)
    Q_PROPERTY(bool showMainWork READ showMainWork WRITE setShowMainWork NOTIFY changed)
    Q_PROPERTY(bool showSecondWork READ showSecondWork WRITE setShowSecondWork NOTIFY changed)
    Q_PROPERTY(bool showDayWork READ showDayWork WRITE setShowDayWork NOTIFY changed)
    Q_PROPERTY(bool showNightWork READ showNightWork WRITE setShowNightWork NOTIFY changed)
    Q_PROPERTY(bool showMarksOutsideSchedule READ showMarksOutsideSchedule WRITE setShowMarksOutsideSchedule
                   NOTIFY changed)
    Q_PROPERTY(bool showErrorForDemandWithoutMarks READ showErrorForDemandWithoutMarks WRITE
                   setShowErrorForDemandWithoutMarks NOTIFY changed)

public:
    // `clock`: the run's device clock (outlives the holder), where the period starts at a reset.
    explicit DemandsProvider(const DeviceClock& clock, QObject* parent = nullptr);

    const std::vector<Demand>& demands() const { return *_demands; }
    const std::vector<Demand>& demandsAll() const { return *_demandsAll; }
    DemandList demandsShared() const { return _demands; }
    DemandList demandsAllShared() const { return _demandsAll; }
    const std::vector<Organization>& organizations() const { return _organizations; }
    const std::vector<Speciality>& specialities() const { return _specialities; }
    const QDateTime& date1() const { return _date1; }
    const QDateTime& date2() const { return _date2; }
    const std::vector<Absense>& absense() const { return _absense; }
    // The period key (ApiRepoProvider::calcAbsenseKey) of the last successful absence load behind `absense`.
    const QString& lastAbsenseKey() const { return _lastAbsenseKey; }
    const std::vector<OObject>& objects() const { return _objects; }
    const std::vector<Mark>& marks() const { return _marks; }
    const std::optional<QString>& ownerUnitUuid() const { return _ownerUnitUuid; }
    bool loaded() const { return _loaded; }
    bool showMainWork() const { return _showMainWork; }
    bool showSecondWork() const { return _showSecondWork; }
    bool showDayWork() const { return _showDayWork; }
    bool showNightWork() const { return _showNightWork; }
    bool showMarksOutsideSchedule() const { return _showMarksOutsideSchedule; }
    bool showErrorForDemandWithoutMarks() const { return _showErrorForDemandWithoutMarks; }
    const std::optional<bool>& onlyMyObjects() const { return _onlyMyObjects; }
    // Counts the sessions that ended (forgetLoaded, reinit): a pass notes it when it starts, and what it
    // gathered is not taken once the count moved on.
    quint64 session() const { return _session; }

    // Each setter takes the value as the holder's own; those of the notifying members notify on a change.
    void setDemands(std::vector<Demand> list);
    void setDemandsAll(std::vector<Demand> list);  // also marks the lists loaded
    void setOrganizations(std::vector<Organization> list);
    void setSpecialities(std::vector<Speciality> list);
    void setDate(QDateTime from, QDateTime to);
    void setAbsense(std::vector<Absense> list);
    void setLastAbsenseKey(QString key);
    void setObjects(std::vector<OObject> list);
    void setMarks(std::vector<Mark> list);
    void setOwnerUnitUuid(std::optional<QString> uuid);
    void setShowMainWork(bool value);
    void setShowSecondWork(bool value);
    void setShowDayWork(bool value);
    void setShowNightWork(bool value);
    void setShowMarksOutsideSchedule(bool value);
    void setShowErrorForDemandWithoutMarks(bool value);
    void setOnlyMyObjects(bool value);
    // The cached "only_my_objects"; the preference is read from `prefs` once while nothing is cached.
    QCoro::Task<bool> getOnlyMyObjects(const UserPreferences& prefs);
    // At most three objects: near ones first, then by distance to the position; stored order without one.
    std::vector<OObject> getObjectsByPos(std::optional<GeoPosition> position) const;
    // Takes a pass's result: every member it carries, a compared list only when it changes something (or
    // when the held list is no longer the one it was compared with). One notification at most, when a
    // notifying member changed or the lists became loaded.
    void publish(DemandPassResult pass);
    // Back to the defaults after a hard logout or a sign-in as another user (lastAbsenseKey emptied, the
    // cached only-my-objects switch forgotten so that the preference is read again, and the lists no longer
    // loaded, so that the next session's first calendar loads them behind its loading page). Does not
    // notify.
    void reinit();
    // What a session loaded goes when it ends, whichever way (a refused token, too many wrong PINs, any
    // logout): the demand lists, the vacations with their period key, the marks, and `loaded`, so that the
    // first calendar of the next session loads everything at once behind its loading page instead of drawing
    // what is left until its 30 s reload. The filter (period, catalogue and its selection, switches), the
    // owner unit and the near objects stay for a sign-in of the same user (another user's resets them).
    // Does not notify.
    void forgetLoaded();

    // Applies one answer of the server's objects near a position (marks/objects_list_model.h,
    // updMiniObjectWithDistance): flags them and reports whether at least one entry had a position.
    bool applyDistanceAnswer(const std::vector<ObjectDistanceResponse>& answer);

signals:
    void changed();

private:
    // Holds the compared list unless it changes nothing; `compared` keeps what is left (the list let go).
    bool _take(DemandList& held, ComparedDemands& compared);

    DemandList _demands;
    DemandList _demandsAll;
    std::vector<Organization> _organizations;
    std::vector<Speciality> _specialities;
    const DeviceClock& _clock;
    QDateTime _date1;
    QDateTime _date2;
    std::vector<Absense> _absense;
    QString _lastAbsenseKey;
    std::vector<OObject> _objects;
    std::vector<Mark> _marks;
    std::optional<QString> _ownerUnitUuid;
    bool _loaded = false;
    bool _showMainWork = true;
    bool _showSecondWork = true;
    bool _showDayWork = true;
    bool _showNightWork = true;
    bool _showMarksOutsideSchedule = true;
    bool _showErrorForDemandWithoutMarks = true;
    std::optional<bool> _onlyMyObjects;
    quint64 _session = 0;
};

}  // namespace darnovi
