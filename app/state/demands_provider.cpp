#include "state/demands_provider.h"

#include <algorithm>

#include "api/api_repo_provider.h"
#include "common/ext.h"
#include "common/while_alive.h"
#include "storage/user_preferences.h"
#include "platform/device_clock.h"

namespace darnovi {

namespace {
constexpr qint64 kPeriodSeconds = 30 * 24 * 3600;
}

DemandsProvider::DemandsProvider(QObject* parent) : QObject(parent) {
    _date1 = DeviceClock::now();
    _date2 = _date1.addSecs(kPeriodSeconds);
}

void DemandsProvider::setDemands(std::vector<Demand> list) {
    _demands = std::move(list);
    emit changed();
}

void DemandsProvider::setDemandsAll(std::vector<Demand> list) {
    _demandsAll = std::move(list);
    _loaded = true;
    emit changed();
}

void DemandsProvider::setOrganizations(std::vector<Organization> list) {
    _organizations = std::move(list);
    emit changed();
}

void DemandsProvider::setSpecialities(std::vector<Speciality> list) {
    _specialities = std::move(list);
    emit changed();
}

void DemandsProvider::setDate(QDateTime from, QDateTime to) {
    _date1 = std::move(from);
    _date2 = std::move(to);
    emit changed();
}

void DemandsProvider::setAbsense(std::vector<Absense> list) {
    _absense = std::move(list);
    emit changed();
}

void DemandsProvider::setObjects(std::vector<OObject> list) {
    _objects = std::move(list);
    emit changed();
}

void DemandsProvider::setMarks(std::vector<Mark> list) {
    _marks = std::move(list);
    emit changed();
}

void DemandsProvider::setOwnerUnitUuid(std::optional<QString> uuid) {
    _ownerUnitUuid = std::move(uuid);
    emit changed();
}

void DemandsProvider::_setSwitch(bool& field, bool value) {
    if (field == value) return;
    field = value;
    emit changed();
}

void DemandsProvider::setShowMainWork(bool value) {
    _setSwitch(_showMainWork, value);
}
void DemandsProvider::setShowSecondWork(bool value) {
    _setSwitch(_showSecondWork, value);
}
void DemandsProvider::setShowDayWork(bool value) {
    _setSwitch(_showDayWork, value);
}
void DemandsProvider::setShowNightWork(bool value) {
    _setSwitch(_showNightWork, value);
}
void DemandsProvider::setShowMarksOutsideSchedule(bool value) {
    _setSwitch(_showMarksOutsideSchedule, value);
}
void DemandsProvider::setShowErrorForDemandWithoutMarks(bool value) {
    _setSwitch(_showErrorForDemandWithoutMarks, value);
}

void DemandsProvider::setOnlyMyObjects(bool value) {
    _onlyMyObjects = value;
    emit changed();
}

QCoro::Task<bool> DemandsProvider::getOnlyMyObjects() {
    if (!_onlyMyObjects) _onlyMyObjects = UserPreferences().getOnlyMyObjects();
    co_return *_onlyMyObjects;
}

std::vector<OObject> DemandsProvider::getObjectsByPos(std::optional<GeoPosition> position) const {
    std::vector<OObject> copy = _objects;
    if (position) {
        const auto distance = [&](const OObject& o) {
            return distanceBetween(o.getLat(), o.getLon(), position->latitude, position->longitude);
        };
        std::stable_sort(copy.begin(), copy.end(), [&](const OObject& a, const OObject& b) {
            if (a.isNear != b.isNear) return a.isNear;
            return distance(a) < distance(b);
        });
    }
    if (copy.size() > 3) copy.resize(3);
    return copy;
}

bool DemandsProvider::applyDistanceAnswer(const std::vector<ObjectDistanceResponse>& answer) {
    bool any = false;
    for (const ObjectDistanceResponse& entry : answer) {
        if (!entry.object) continue;
        bool ok = false;
        const double lat = entry.object->latitude ? entry.object->latitude->toDouble(&ok) : 0.0;
        if (!ok || lat == 0.0) continue;
        any = true;
        const auto known = std::find_if(_objects.begin(), _objects.end(), [&](const OObject& o) {
            return o.uuid.has_value() && o.uuid == entry.object->uuid;
        });
        if (known != _objects.end()) {
            known->isNear = true;
        } else {
            OObject added = *entry.object;
            added.isNear = true;
            _objects.insert(_objects.begin(), std::move(added));
        }
    }
    return any;
}

void DemandsProvider::setLastAbsenseKey(QString key) {
    if (_lastAbsenseKey == key) return;
    _lastAbsenseKey = std::move(key);
    emit changed();
}

QCoro::Task<> DemandsProvider::loadAbsense(ApiRepoProvider& repository, QDate start, QDate end,
                                           QString employeeUuid) {
    const QString key = ApiRepoProvider::calcAbsenseKey(start, end);
    if (key == _lastAbsenseKey) co_return;
    QPointer<DemandsProvider> self(this);
    auto loading = repository.getAbsense(end, start);
    const BaseModel<RecordList<Absense>> result = co_await loading;
    if (!self) co_return;
    std::vector<Absense> vacations;
    if (result.data) {
        for (const std::optional<Absense>& item : *result.data) {
            if (item && item->employee_uuid == employeeUuid && item->time_qualifier &&
                item->time_qualifier->isVacation())
                vacations.push_back(*item);
        }
        _lastAbsenseKey = key;
    }
    setAbsense(std::move(vacations));
}

QCoro::Task<> DemandsProvider::updMiniObjectWithDistance(ApiRepoProvider& repository, double latitude,
                                                         double longitude, std::function<void()> callback) {
    return runWhileAlive(_markNear(repository, latitude, longitude, std::move(callback)));
}

QCoro::Task<> DemandsProvider::_markNear(ApiRepoProvider& repository, double latitude, double longitude,
                                         std::function<void()> callback) {
    auto asking = whileAlive(this, repository.objectDistance(latitude, longitude));
    const std::optional<std::vector<ObjectDistanceResponse>> answer = co_await asking;
    if (!answer || answer->empty()) co_return;
    if (applyDistanceAnswer(*answer) && callback) callback();
}

void DemandsProvider::reinit() {
    _date1 = DeviceClock::now();
    _date2 = _date1.addSecs(kPeriodSeconds);
    _demands = {};
    _demandsAll = {};
    _organizations = {};
    _specialities = {};
    _absense = {};
    _lastAbsenseKey = QStringLiteral("");
    _objects = {};
    _marks = {};
    _showMainWork = _showSecondWork = _showDayWork = _showNightWork = true;
    _showMarksOutsideSchedule = _showErrorForDemandWithoutMarks = true;
    _ownerUnitUuid.reset();
    _onlyMyObjects.reset();
}

}  // namespace darnovi
