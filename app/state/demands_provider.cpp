#include "state/demands_provider.h"

#include <algorithm>

#include "api/api_repo_provider.h"
#include "common/ext.h"
#include "storage/user_preferences.h"

namespace darnovi {

namespace {
constexpr qint64 kPeriodSeconds = 30 * 24 * 3600;
}

DemandsProvider::DemandsProvider(QObject* parent) : QObject(parent) {
    date1 = QDateTime::currentDateTime();
    date2 = date1.addSecs(kPeriodSeconds);
}

void DemandsProvider::setDemands(std::vector<Demand> list) {
    demands = std::move(list);
    emit changed();
}

void DemandsProvider::setDemandsAll(std::vector<Demand> list) {
    demandsAll = std::move(list);
    loaded = true;
    emit changed();
}

void DemandsProvider::setOrganizations(std::vector<Organization> list) {
    organizations = std::move(list);
    emit changed();
}

void DemandsProvider::setSpecialities(std::vector<Speciality> list) {
    specialities = std::move(list);
    emit changed();
}

void DemandsProvider::setDate(QDateTime from, QDateTime to) {
    date1 = std::move(from);
    date2 = std::move(to);
    emit changed();
}

void DemandsProvider::setOnlyMyObjects(bool value) {
    onlyMyObjects = value;
    emit changed();
}

QCoro::Task<bool> DemandsProvider::getOnlyMyObjects() {
    if (!onlyMyObjects) onlyMyObjects = UserPreferences().getOnlyMyObjects();
    co_return *onlyMyObjects;
}

std::vector<OObject> DemandsProvider::getObjectsByPos(std::optional<GeoPosition> position) const {
    std::vector<OObject> copy = objects;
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
        const auto known = std::find_if(objects.begin(), objects.end(), [&](const OObject& o) {
            return o.uuid.has_value() && o.uuid == entry.object->uuid;
        });
        if (known != objects.end()) {
            known->isNear = true;
        } else {
            OObject added = *entry.object;
            added.isNear = true;
            objects.insert(objects.begin(), std::move(added));
        }
    }
    return any;
}

QCoro::Task<> DemandsProvider::loadAbsense(ApiRepoProvider& repository, QDate start, QDate end,
                                           QString employeeUuid) {
    const QString key = ApiRepoProvider::calcAbsenseKey(start, end);
    if (key == lastAbsenseKey) co_return;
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
        lastAbsenseKey = key;
    }
    absense = std::move(vacations);
}

QCoro::Task<> DemandsProvider::updMiniObjectWithDistance(ApiRepoProvider& repository, double latitude,
                                                         double longitude, std::function<void()> callback) {
    QPointer<DemandsProvider> self(this);
    const std::optional<std::vector<ObjectDistanceResponse>> answer =
        co_await repository.objectDistance(latitude, longitude);
    if (!self || !answer || answer->empty()) co_return;
    if (applyDistanceAnswer(*answer) && callback) callback();
}

void DemandsProvider::reinit() {
    date1 = QDateTime::currentDateTime();
    date2 = date1.addSecs(kPeriodSeconds);
    demands = {};
    demandsAll = {};
    organizations = {};
    specialities = {};
    absense = {};
    lastAbsenseKey = QStringLiteral("");
    objects = {};
    marks = {};
    showMainWork = showSecondWork = showDayWork = showNightWork = true;
    showMarksOutsideSchedule = showErrorForDemandWithoutMarks = true;
    ownerUnitUuid.reset();
}

}  // namespace darnovi
