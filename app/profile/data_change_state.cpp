#include "profile/data_change_state.h"

#include "api/api_repo_provider.h"
#include "common/while_alive.h"
#include "models/dates.h"
#include "platform/device_clock.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"

namespace darnovi {

namespace {
const QString kDayFormat = QStringLiteral("dd MMMM yyyy");
}  // namespace

DataChangeState::DataChangeState(QObject* parent) : QObject(parent) {
    connect(&_pdn, &PdnChangeState::changed, this, &DataChangeState::changed);
}

DataChangeState::DataChangeState(AppServices& services, std::optional<UserData> profile, QObject* parent)
    : DataChangeState(parent) {
    _profile = std::move(profile);
    _autoLoad = false;
    setServices(&services);
    initFieldsData();
}

void DataChangeState::setServices(AppServices* services) {
    if (_services == services) return;
    disconnect(_repoWatch);
    _services = services;
    if (_services)
        _repoWatch = connect(&_services->repository(), &ApiRepoProvider::changed, this,
                             &DataChangeState::reloadReference);
    emit changed();
}

void DataChangeState::componentComplete() {
    if (!_services) return;
    // The route argument, taken once.
    const QVariant argument = _services->navigator().currentArgument();
    if (argument.canConvert<UserData>()) _profile = argument.value<UserData>();
    initFieldsData();
    if (_autoLoad) reloadReference();
}

void DataChangeState::initFieldsData() {
    if (_profile && _profile->natural_person) {
        const NaturalPerson& person = *_profile->natural_person;
        Values v;
        v.surname = person.last_name;
        v.name = person.first_name;
        v.patronymic = person.second_name;
        v.birthday = dates::parseIso(_profile->birthday_date);  // none when it is no date
        if (_profile->object) v.object = _profile->object->title;
        if (_profile->speciality) v.speciality = _profile->speciality->name;
        _edited = v;
        _start = v;
    } else {
        _edited = Values{};  // the starting values keep what they held
    }
    emit fieldsReset();
    emit changed();
}

bool DataChangeState::anyChanges() const {
    if (_edited.name != _start.name || _edited.surname != _start.surname ||
        _edited.patronymic != _start.patronymic || _edited.object != _start.object ||
        _edited.speciality != _start.speciality)
        return true;
    if (_edited.birthday && !_start.birthday) return true;
    return _edited.birthday && _start.birthday && *_edited.birthday != *_start.birthday;
}

QList<QPair<QString, QString>> DataChangeState::changes() const {
    QList<QPair<QString, QString>> out;
    const auto textField = [&](const char* label, const std::optional<QString>& edited,
                               const std::optional<QString>& start) {
        if (!edited) return;
        if (!start || edited->trimmed() != start->trimmed()) out.append({trText(label), *edited});
    };
    textField("surname", _edited.surname, _start.surname);
    textField("name", _edited.name, _start.name);
    textField("patronymic", _edited.patronymic, _start.patronymic);
    if (_edited.birthday && (!_start.birthday || _edited.birthday->date() != _start.birthday->date()))
        out.append({trText("birthday"), dates::formatRu(*_edited.birthday, kDayFormat)});
    textField("object", _edited.object, _start.object);
    textField("speciality", _edited.speciality, _start.speciality);
    return out;
}

void DataChangeState::send() {
    runWhileAlive(sendTask());
}

QCoro::Task<> DataChangeState::sendTask() {
    if (!_services || !anyChanges() || _pdn.pdnInProgress()) co_return;
    const QList<QPair<QString, QString>> list = changes();
    if (list.isEmpty()) {
        _services->toast().show(trText("noChanges"));
        co_return;
    }
    QPointer<AppServices> services = _services;
    auto sending = whileAlive(this, _pdn.send(_services->repository(), list));
    const bool ok = co_await sending;
    if (!services) co_return;
    if (ok) {
        initFieldsData();
        services->toast().show(trText("biometricSuccess"));
    } else {
        services->toast().show(trText("error"));
    }
    emit sent(ok);
}

void DataChangeState::setBirthday(const QDateTime& value) {
    if (!value.isValid()) return;
    _edited.birthday = value;
    emit changed();
}

void DataChangeState::chooseObject(int index) {
    if (index < 0 || index >= _objects.size()) return;
    _edited.object = _objects[index];
    emit changed();
}

void DataChangeState::chooseSpeciality(int index) {
    if (index < 0 || index >= _specialities.size()) return;
    _edited.speciality = _specialities[index];
    emit changed();
}

QString DataChangeState::birthdayText() const {
    return _edited.birthday ? dates::formatRu(*_edited.birthday, kDayFormat) : trText("selectDate");
}

QDateTime DataChangeState::pickerStart() const {
    return _edited.birthday.value_or(AppServices::deviceClockOf(_services).now());
}

int DataChangeState::objectIndex() const {
    return _edited.object ? int(_objects.indexOf(*_edited.object)) : -1;
}

int DataChangeState::specialityIndex() const {
    return _edited.speciality ? int(_specialities.indexOf(*_edited.speciality)) : -1;
}

void DataChangeState::reloadReference() {
    if (!_services) return;
    _refReload.request([this] { return _loadReference(); }, [this] { emit referenceLoaded(); });
}

QCoro::Task<> DataChangeState::_loadReference() {
    _refLoading = true;
    emit changed();
    ApiRepoProvider& api = _services->repository();
    if (_objects.isEmpty()) {
        auto objectsTask = whileAlive(this, api.getObjects2(20, 0, std::nullopt));
        BaseModel<std::vector<OObject>> objects = co_await objectsTask;
        if (objects.data)
            for (const OObject& o : *objects.data) _objects << o.title.value_or(QString());
    }
    if (_specialities.isEmpty()) {
        auto specsTask = whileAlive(this, api.getSpecialities());
        BaseModel<RecordList<Speciality>> specs = co_await specsTask;
        if (specs.data)
            for (const std::optional<Speciality>& s : *specs.data)
                if (s) _specialities << s->name.value_or(QString());
    }
    _refLoading = false;
    emit changed();
}

}  // namespace darnovi
