#include "demands/choose_filter_model.h"

#include "common/shown_text.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "state/demands_provider.h"

namespace darnovi {

ChooseFilterModel::ChooseFilterModel(QObject* parent) : QAbstractListModel(parent) {}

ChooseFilterModel::ChooseFilterModel(AppServices& services, int which, QObject* parent)
    : QAbstractListModel(parent) {
    setServices(&services);
    start(which);
}

void ChooseFilterModel::setServices(AppServices* services) {
    if (_started || _services == services) return;
    _services = services;
    emit servicesChanged();
}

void ChooseFilterModel::componentComplete() {
    start();
}

void ChooseFilterModel::start(std::optional<int> which) {
    if (_started || !_services) return;
    _started = true;
    _which = which ? *which : _services->navigator().currentArgument().toInt();
    // The entries are the provider's; the rows keep their indexes (the list is not replaced while this
    // screen is open).
    const DemandsProvider& p = _services->demands();
    const int size = _which == 1   ? int(p.specialities().size())
                     : _which == 0 ? int(p.organizations().size())
                                   : 0;
    std::vector<int> checked, unchecked;
    for (int i = 0; i < size; ++i) (_checkedOf(i) ? checked : unchecked).push_back(i);
    beginResetModel();
    _all = checked;
    _all.insert(_all.end(), unchecked.begin(), unchecked.end());
    _shown = _all;
    endResetModel();
    emit started();
}

QString ChooseFilterModel::title() const {
    return trText(_which == 1 ? "speciality" : "object");
}

QString ChooseFilterModel::_titleOf(int entry) const {
    if (!_services) return QString();
    const DemandsProvider& p = _services->demands();
    if (_which == 1 && entry < int(p.specialities().size()))
        return p.specialities()[size_t(entry)].name.value_or(QString());
    if (_which == 0 && entry < int(p.organizations().size())) {
        const Organization& o = p.organizations()[size_t(entry)];
        if (o.address_legal && !o.address_legal->isEmpty()) return *o.address_legal;
        return o.name.value_or(QString());
    }
    return QString();
}

bool ChooseFilterModel::_checkedOf(int entry) const {
    if (!_services) return false;
    const DemandsProvider& p = _services->demands();
    if (_which == 1 && entry < int(p.specialities().size()))
        return p.specialities()[size_t(entry)].checked.value_or(false);
    if (_which == 0 && entry < int(p.organizations().size()))
        return p.organizations()[size_t(entry)].checked.value_or(false);
    return false;
}

void ChooseFilterModel::setSearch(const QString& text) {
    if (text == _search) return;
    _search = text;
    emit searchChanged();
    _filter();
}

void ChooseFilterModel::_filter() {
    beginResetModel();
    _shown.clear();
    const QString needle = _search.toLower();
    for (int entry : _all)
        if (needle.isEmpty() || _titleOf(entry).toLower().contains(needle)) _shown.push_back(entry);
    endResetModel();
}

void ChooseFilterModel::setChecked(int row, bool checked) {
    if (!_services || row < 0 || row >= int(_shown.size())) return;
    const int entry = _shown[size_t(row)];
    // The provider's own records, changed in place: the next load takes them; no notification.
    DemandsProvider& p = _services->demands();
    if (_which == 1) const_cast<Speciality&>(p.specialities()[size_t(entry)]).checked = checked;
    if (_which == 0) const_cast<Organization&>(p.organizations()[size_t(entry)]).checked = checked;
    emit dataChanged(index(row), index(row), {CHECKED});
}

void ChooseFilterModel::reset() {
    if (!_services) return;
    DemandsProvider& p = _services->demands();
    if (_which == 1)
        for (const Speciality& s : p.specialities()) const_cast<Speciality&>(s).checked = false;
    if (_which == 0)
        for (const Organization& o : p.organizations()) const_cast<Organization&>(o).checked = false;
    if (!_shown.empty()) emit dataChanged(index(0), index(int(_shown.size()) - 1), {CHECKED});
}

void ChooseFilterModel::close() {
    if (_services) _services->navigator().pop(QStringLiteral("REFRESH"));
}

int ChooseFilterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_shown.size());
}

QVariant ChooseFilterModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_shown.size())) return {};
    const int entry = _shown[size_t(index.row())];
    if (role == TITLE) return shownText(_titleOf(entry));
    if (role == CHECKED) return _checkedOf(entry);
    return {};
}

QHash<int, QByteArray> ChooseFilterModel::roleNames() const {
    return {{TITLE, "title"}, {CHECKED, "checked"}};
}

}  // namespace darnovi
