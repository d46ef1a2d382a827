/*
 * Keeps each demand list as an immutable shared vector and swaps the pointer instead of editing
 * the list, so a reader holding an older pointer keeps a complete list. New data comes in either
 * through single setters, which compare on the caller's thread, or through publish(), which takes
 * comparisons a pass has already made. The sameRecord overloads decide what counts as a change for
 * the compared record lists, and so whether changed() fires. forgetLoaded() raises the session
 * count; publish() does not look at that count, so a pass has to check it before the call.
 */
#include "state/demands_provider.h"

#include <algorithm>
#include <tuple>

#include "common/ext.h"
#include "common/off_thread.h"
#include "storage/user_preferences.h"

namespace darnovi {

namespace {
// The product is computed in int before it widens to qint64; 2,592,000 fits easily, and 24,855
// days is the longest period that would.
constexpr qint64 kPeriodSeconds = 30 * 24 * 3600;

// Stands in for a list that is not there, so the held pointers are never null and demands() can
// dereference them unchecked.
const DemandList& noDemands() {
    static const DemandList empty = std::make_shared<const std::vector<Demand>>();
    return empty;
}

// Two records are equal only if every tied member is. A member missing from these lists can change
// without any notification, so a new one has to be added on both sides.
bool sameRecord(const Organization& a, const Organization& b) {
    return std::tie(a.name, a.short_name, a.uuid, a.address_legal, a.id, a.logo_url, a.checked) ==
           std::tie(b.name, b.short_name, b.uuid, b.address_legal, b.id, b.logo_url, b.checked);
}

bool sameRecord(const Speciality& a, const Speciality& b) {
    return std::tie(a.name, a.uuid, a.id, a.serial_number, a.available_for_outsource, a.organization_uuid,
                    a.checked) == std::tie(b.name, b.uuid, b.id, b.serial_number, b.available_for_outsource,
                                           b.organization_uuid, b.checked);
}

bool sameRecord(const DemandMarketBid& a, const DemandMarketBid& b) {
    return std::tie(a.uuid, a.contractor_employee_uuid, a.demand_uuid) ==
           std::tie(b.uuid, b.contractor_employee_uuid, b.demand_uuid);
}

// Must stand before the template: argument-dependent lookup does not search an unnamed namespace,
// so sameRecords would not find an overload declared only after it.
bool sameRecord(const Demand& a, const Demand& b);

template <class T>
bool sameRecords(const std::vector<T>& a, const std::vector<T>& b) {
    // With both ends given, lists of different length are unequal rather than read past the end.
    // Order counts: A, B against B, A is a change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const T& x, const T& y) { return sameRecord(x, y); });
}

bool sameRecord(const Demand& a, const Demand& b) {
    // The record's text names every member but the bids the loader attaches.
    if (a.bids.has_value() != b.bids.has_value()) return false;
    // Both sides have bids or both lack them by now, so testing one is enough. Missing bids and an
    // empty bid list were already told apart above.
    if (a.bids && !sameRecords(*a.bids, *b.bids)) return false;
    return a.toString() == b.toString();
}

}  // namespace

bool sameDemands(const std::vector<Demand>& a, const std::vector<Demand>& b) {
    return sameRecords(a, b);
}

DemandsProvider::DemandsProvider(const DeviceClock& clock, QObject* parent)
    : QObject(parent), _demands(noDemands()), _demandsAll(noDemands()), _clock(clock) {
    // The default period runs from now to 30 days of elapsed seconds later.
    _date1 = _clock.now();
    _date2 = _date1.addSecs(kPeriodSeconds);
}

void DemandsProvider::setDemands(std::vector<Demand> list) {
    if (sameDemands(*_demands, list)) return;
    _demands = std::make_shared<const std::vector<Demand>>(std::move(list));
    emit changed();
}

void DemandsProvider::setDemandsAll(std::vector<Demand> list) {
    // Reads _loaded before it is set below. The first list is thus a change even when it is empty
    // like the held one, and observers learn that loading is done; a second empty list stays
    // silent.
    const bool same = _loaded && sameDemands(*_demandsAll, list);
    _loaded = true;
    if (same) return;
    _demandsAll = std::make_shared<const std::vector<Demand>>(std::move(list));
    emit changed();
}

void DemandsProvider::setOrganizations(std::vector<Organization> list) {
    if (sameRecords(_organizations, list)) return;
    _organizations = std::move(list);
    emit changed();
}

void DemandsProvider::setSpecialities(std::vector<Speciality> list) {
    if (sameRecords(_specialities, list)) return;
    _specialities = std::move(list);
    emit changed();
}

void DemandsProvider::setDate(QDateTime from, QDateTime to) {
    if (from == _date1 && to == _date2) return;
    _date1 = std::move(from);
    _date2 = std::move(to);
    emit changed();
}

void DemandsProvider::setAbsense(std::vector<Absense> list) {
    _absense = std::move(list);
}

void DemandsProvider::setObjects(std::vector<OObject> list) {
    _objects = std::move(list);
}

void DemandsProvider::setMarks(std::vector<Mark> list) {
    _marks = std::move(list);
}

void DemandsProvider::setOwnerUnitUuid(std::optional<QString> uuid) {
    _ownerUnitUuid = std::move(uuid);
}

// Returns whether the held list was replaced. The base is matched by pointer, not by content: if a
// pass found its list the same as L1 but a setter has put L2 in place since, the pass's list is
// taken without a new comparison.
bool DemandsProvider::_take(DemandList& held, ComparedDemands& compared) {
    // A comparison with a list that another pass has replaced since says nothing about the held one.
    if (compared.same && compared.base == held) return false;
    // The list let go stays with the pass's leftovers, which are freed off the UI thread.
    compared.base =
        std::exchange(held, std::make_shared<const std::vector<Demand>>(std::move(compared.list)));
    compared.list = {};
    return true;
}

void DemandsProvider::publish(DemandPassResult pass) {
    // The lists the pass brought and the holder did not take, and those it let go, are thousands of demands
    // at the market's scale: they are freed on the thread pool.
    struct Release {
        // Refers to the parameter, which outlives this guard. The destructor runs after changed()
        // is emitted, by which time _take() has left the replaced lists in the pass.
        DemandPassResult& pass;
        ~Release() {
            if (pass.demands || pass.demandsAll)
                releaseOffThread(std::make_pair(std::move(pass.demands), std::move(pass.demandsAll)));
        }
    } release{pass};
    bool notify = false;
    if (pass.organizations && !sameRecords(_organizations, *pass.organizations)) {
        _organizations = std::move(*pass.organizations);
        notify = true;
    }
    if (pass.ownerUnitUuid) _ownerUnitUuid = std::move(pass.ownerUnitUuid);
    if (pass.absense) _absense = std::move(*pass.absense);
    if (pass.absenseKey) _lastAbsenseKey = std::move(*pass.absenseKey);
    if (pass.marks) _marks = std::move(*pass.marks);
    if (pass.demandsAll) {
        // The old _loaded has to be read before the next line sets it; otherwise a first load that
        // brings an empty list would not notify.
        notify = !_loaded || notify;
        _loaded = true;
        // _take() stands on the left of the || on purpose: with notify first, an earlier change
        // would short-circuit the call and the new list would be dropped.
        notify = _take(_demandsAll, *pass.demandsAll) || notify;
    }
    if (pass.demands) notify = _take(_demands, *pass.demands) || notify;
    // Comes after every member is in place, so a directly connected slot sees the whole result,
    // including the members that are taken silently.
    if (notify) emit changed();
}

// The calendar filter writes its switches in place; the calendar reads them when it rebuilds.
void DemandsProvider::setShowMainWork(bool value) {
    _showMainWork = value;
}
void DemandsProvider::setShowSecondWork(bool value) {
    _showSecondWork = value;
}
void DemandsProvider::setShowDayWork(bool value) {
    _showDayWork = value;
}
void DemandsProvider::setShowNightWork(bool value) {
    _showNightWork = value;
}
void DemandsProvider::setShowMarksOutsideSchedule(bool value) {
    _showMarksOutsideSchedule = value;
}
void DemandsProvider::setShowErrorForDemandWithoutMarks(bool value) {
    _showErrorForDemandWithoutMarks = value;
}

void DemandsProvider::setOnlyMyObjects(bool value) {
    // An unset switch differs from false as well as from true, so the first call always stores and
    // notifies.
    if (_onlyMyObjects == value) return;
    _onlyMyObjects = value;
    emit changed();
}

QCoro::Task<bool> DemandsProvider::getOnlyMyObjects(const UserPreferences& prefs) {
    // setOnlyMyObjects() fills the same cache, so after it the preference is not read until
    // reinit() clears the value. Filling it here does not notify.
    if (!_onlyMyObjects) _onlyMyObjects = prefs.getOnlyMyObjects();
    co_return *_onlyMyObjects;
}

std::vector<OObject> DemandsProvider::getObjectsByPos(std::optional<GeoPosition> position) const {
    std::vector<OObject> copy = _objects;
    if (position) {
        const auto distance = [&](const OObject& o) {
            return distanceBetween(o.getLat(), o.getLon(), position->latitude, position->longitude);
        };
        // The near flag outweighs distance: a near object at 900 comes before one without the flag
        // at 50. The stable sort keeps stored order between equals, and working on a copy leaves
        // _objects as it was.
        std::stable_sort(copy.begin(), copy.end(), [&](const OObject& a, const OObject& b) {
            if (a.isNear != b.isNear) return a.isNear;
            return distance(a) < distance(b);
        });
    }
    if (copy.size() > 3) copy.resize(3);
    return copy;
}

// Only sets near flags, never clears them: an object the answer does not name keeps the flag it
// had.
bool DemandsProvider::applyDistanceAnswer(const std::vector<ObjectDistanceResponse>& answer) {
    bool any = false;
    for (const ObjectDistanceResponse& entry : answer) {
        if (!entry.object) continue;
        bool ok = false;
        const double lat = entry.object->latitude ? entry.object->latitude->toDouble(&ok) : 0.0;
        // Skips a latitude that is missing or does not parse, and also takes exactly 0 as no
        // position.
        if (!ok || lat == 0.0) continue;
        any = true;
        const auto known = std::find_if(_objects.begin(), _objects.end(), [&](const OObject& o) {
            // Two unset uuids would compare equal, so has_value() keeps an entry without a uuid
            // from matching a stored object without one.
            return o.uuid.has_value() && o.uuid == entry.object->uuid;
        });
        if (known != _objects.end()) {
            known->isNear = true;
        } else {
            OObject added = *entry.object;
            added.isNear = true;
            // Each new object goes to the front, so unknown entries A, B end up as B, A before the
            // older objects.
            _objects.insert(_objects.begin(), std::move(added));
        }
    }
    return any;
}

void DemandsProvider::setLastAbsenseKey(QString key) {
    _lastAbsenseKey = std::move(key);
}

void DemandsProvider::forgetLoaded() {
    // A pass that noted the earlier count can now tell that its session has ended.
    ++_session;
    _demands = noDemands();
    _demandsAll = noDemands();
    _absense = {};
    _lastAbsenseKey = QStringLiteral("");
    _marks = {};
    _loaded = false;
}

void DemandsProvider::reinit() {
    forgetLoaded();  // the lists, the vacations and their key, the marks, `loaded`
    _date1 = _clock.now();
    _date2 = _date1.addSecs(kPeriodSeconds);
    _organizations = {};
    _specialities = {};
    _objects = {};
    _showMainWork = _showSecondWork = _showDayWork = _showNightWork = true;
    _showMarksOutsideSchedule = _showErrorForDemandWithoutMarks = true;
    _ownerUnitUuid.reset();
    _onlyMyObjects.reset();
}

}  // namespace darnovi
