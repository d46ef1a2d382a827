#include "demands/filter_screen_state.h"

#include <QLocale>

#include "api/api_repo_provider.h"
#include "common/while_alive.h"
#include "platform/clocks.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "state/demands_provider.h"
#include "storage/local_storage.h"

namespace darnovi {

FilterScreenState::FilterScreenState(QObject* parent) : QObject(parent) {}

FilterScreenState::FilterScreenState(AppServices& services, QObject* parent) : QObject(parent) {
    setServices(&services);
}

void FilterScreenState::setServices(AppServices* services) {
    if (_started || _services == services) return;
    _services = services;
    emit servicesChanged();
}

void FilterScreenState::start() {
    if (_started || !_services) return;
    _started = true;
    connect(&_services->demands(), &DemandsProvider::changed, this, &FilterScreenState::changed);
    // "/choosefilter" changes the entries in place without notifying: redraw when it closes.
    connect(&_services->navigator(), &Navigator::popped, this, [this](const QString& route) {
        if (route == QLatin1String("/choosefilter")) emit changed();
    });
    runWhileAlive(_fetch());
}

QCoro::Task<> FilterScreenState::_fetch() {
    DemandsProvider& provider = _services->demands();
    if (provider.organizations().empty()) {
        auto asking = whileAlive(this, _services->repository().getOrganizationsAll());
        BaseModel<std::vector<Organization>> answer = co_await asking;
        if (answer.data) {
            for (Organization& o : *answer.data) o.checked = false;
            provider.setOrganizations(std::move(*answer.data));
        }
    }
    if (provider.specialities().empty()) {
        auto asking = whileAlive(this, _services->repository().getSpecsAll());
        BaseModel<std::vector<Speciality>> answer = co_await asking;
        if (answer.data) {
            for (Speciality& s : *answer.data) s.checked = false;
            provider.setSpecialities(std::move(*answer.data));
        }
    }
    if (!_saved) _snapshot();
    _loaded = true;
    emit changed();
    emit ready();
}

void FilterScreenState::_snapshot() {
    const DemandsProvider& p = _services->demands();
    _snap.from = QDateTime(p.date1().date(), QTime(0, 0));
    _snap.to = QDateTime(p.date2().date(), QTime(0, 0));
    _snap.onlyMine = p.onlyMyObjects().value_or(true);
    _snap.organizations.clear();
    _snap.specialities.clear();
    for (const Organization& o : p.organizations()) _snap.organizations.push_back(o.checked.value_or(false));
    for (const Speciality& s : p.specialities()) _snap.specialities.push_back(s.checked.value_or(false));
    _saved = true;
}

bool FilterScreenState::chooseRange(QDate start, QDate end) {
    if (!_services || !start.isValid()) return false;
    if (!end.isValid()) end = start;
    const qint64 days = start.daysTo(end);
    if (days > kMaxDaysAfterStart || days < -kMaxDaysAfterStart) {
        _services->toast().show(trText("minDatesRange"));
        return false;
    }
    _services->demands().setDate(QDateTime(start, QTime(0, 0)), QDateTime(end, QTime(23, 59, 59)));
    return true;
}

void FilterScreenState::reset() {
    if (!_services) return;
    DemandsProvider& p = _services->demands();
    const QDateTime now = _services->clocks().device.now();
    p.setDate(now, now.addDays(30));
    // The provider's own entries: the next load and "/choosefilter" see the change.
    std::vector<Organization> orgs = p.organizations();
    for (Organization& o : orgs) o.checked = false;
    std::vector<Speciality> specs = p.specialities();
    for (Speciality& s : specs) s.checked = false;
    p.setOrganizations(std::move(orgs));
    p.setSpecialities(std::move(specs));
    _services->storage().preferences().saveOnlyMyObjects(true);
    p.setOnlyMyObjects(true);
}

void FilterScreenState::apply() {
    if (_services) _services->navigator().pop(QStringLiteral("REFRESH"));
}

void FilterScreenState::close() {
    if (!_services) return;
    if (_saved) {
        DemandsProvider& p = _services->demands();
        p.setDate(_snap.from, _snap.to);
        _services->storage().preferences().saveOnlyMyObjects(_snap.onlyMine);
        p.setOnlyMyObjects(_snap.onlyMine);
        std::vector<Organization> orgs = p.organizations();
        for (size_t i = 0; i < orgs.size() && i < _snap.organizations.size(); ++i)
            orgs[i].checked = bool(_snap.organizations[i]);
        std::vector<Speciality> specs = p.specialities();
        for (size_t i = 0; i < specs.size() && i < _snap.specialities.size(); ++i)
            specs[i].checked = bool(_snap.specialities[i]);
        p.setOrganizations(std::move(orgs));
        p.setSpecialities(std::move(specs));
    }
    _services->navigator().pop();
}

void FilterScreenState::choose(int which) {
    if (_services) _services->navigator().push(QStringLiteral("/choosefilter"), which);
}

QString FilterScreenState::periodText() const {
    if (!_services) return QString();
    const QLocale ru(QLocale::Russian);
    const QDate from = periodStart(), to = periodEnd();
    QString text = ru.toString(from, QStringLiteral("dd.MM.yyyy"));
    if (to != from) text += QStringLiteral(" - ") + ru.toString(to, QStringLiteral("dd.MM.yyyy"));
    return text;
}

static QString _chosen(int count) {
    if (count <= 0) return QString();
    return trText("chosenOrganizations", {QString::number(count)});
}

QString FilterScreenState::specialitiesText() const {
    if (!_services) return QString();
    const auto& list = _services->demands().specialities();
    return _chosen(int(std::count_if(list.begin(), list.end(),
                                     [](const Speciality& s) { return s.checked.value_or(false); })));
}

QString FilterScreenState::objectsText() const {
    if (!_services) return QString();
    const auto& list = _services->demands().organizations();
    return _chosen(int(std::count_if(list.begin(), list.end(),
                                     [](const Organization& o) { return o.checked.value_or(false); })));
}

bool FilterScreenState::onlyMineShown() const {
    if (!_services) return false;
    const auto& list = _services->demands().organizations();
    return std::none_of(list.begin(), list.end(),
                        [](const Organization& o) { return o.checked.value_or(false); });
}

bool FilterScreenState::onlyMine() const {
    return !_services || _services->demands().onlyMyObjects().value_or(true);
}

void FilterScreenState::setOnlyMine(bool value) {
    if (!_services) return;
    _services->storage().preferences().saveOnlyMyObjects(value);
    _services->demands().setOnlyMyObjects(value);
}

QDate FilterScreenState::today() const {
    return AppServices::deviceClockOf(_services).today();
}

QDate FilterScreenState::periodStart() const {
    return _services ? _services->demands().date1().date() : QDate();
}

QDate FilterScreenState::periodEnd() const {
    return _services ? _services->demands().date2().date() : QDate();
}

}  // namespace darnovi
