#pragma once
// The personal-data change request form: surname, name, patronymic, birthday, work object and speciality,
// each with the value the form shows (edited) and the value it started from (the profile it was opened with).
// Sending files one request whose message lists each changed field by its label. The work objects (20) and
// the specialities (100) of the two choice lists load while their list is empty: when the screen is shown and
// at each change notification of the repository.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

#include "common/serial_reload.h"
#include "common/shown_text.h"
#include "models/user_data.h"
#include "profile/pdn_change_state.h"
#include "shell/app_services.h"

namespace darnovi {

class DataChangeState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY changed REQUIRED)
    Q_PROPERTY(bool autoLoad MEMBER _autoLoad NOTIFY changed)
    Q_PROPERTY(bool referenceLoading READ referenceLoading NOTIFY changed)
    Q_PROPERTY(bool pdnInProgress READ pdnInProgress NOTIFY changed)
    Q_PROPERTY(QString surname READ surname WRITE setSurname NOTIFY fieldsReset)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsReset)
    Q_PROPERTY(QString patronymic READ patronymic WRITE setPatronymic NOTIFY fieldsReset)
    Q_PROPERTY(QString birthdayText READ birthdayText NOTIFY changed)
    Q_PROPERTY(QDateTime pickerStart READ pickerStart NOTIFY changed)
    Q_PROPERTY(QStringList objectTitles READ objectTitles NOTIFY changed)
    Q_PROPERTY(QStringList specialityNames READ specialityNames NOTIFY changed)
    // The index of the edited value in its list, -1 when the list does not hold it.
    Q_PROPERTY(int objectIndex READ objectIndex NOTIFY changed)
    Q_PROPERTY(int specialityIndex READ specialityIndex NOTIFY changed)

public:
    // The six fields, in the order of the request's lines.
    enum Field { SURNAME, NAME, PATRONYMIC, BIRTHDAY, OBJECT, SPECIALITY };

    explicit DataChangeState(QObject* parent = nullptr);
    DataChangeState(AppServices& services, std::optional<UserData> profile, QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void reloadReference();
    Q_INVOKABLE void initFieldsData();
    Q_INVOKABLE bool anyChanges() const;
    // The changed fields: label -> value, in field order.
    QList<QPair<QString, QString>> changes() const;
    // "sendRequest": nothing without changes; "noChanges" when none counts; else the request and its toast.
    Q_INVOKABLE void send();
    QCoro::Task<> sendTask();

    // What the inputs and lists show: the values cut as shownText() cuts them (an input's edit replaces the
    // whole value with what it shows).
    QString surname() const { return shownText(_edited.surname); }
    QString name() const { return shownText(_edited.name); }
    QString patronymic() const { return shownText(_edited.patronymic); }
    void setSurname(const QString& text) { _edited.surname = text; }
    void setName(const QString& text) { _edited.name = text; }
    void setPatronymic(const QString& text) { _edited.patronymic = text; }
    // The picker's "ok".
    Q_INVOKABLE void setBirthday(const QDateTime& value);
    Q_INVOKABLE void chooseObject(int index);
    Q_INVOKABLE void chooseSpeciality(int index);

    QString birthdayText() const;
    QDateTime pickerStart() const;
    QStringList objectTitles() const { return shownTexts(_objects); }
    QStringList specialityNames() const { return shownTexts(_specialities); }
    int objectIndex() const;
    int specialityIndex() const;
    bool referenceLoading() const { return _refLoading; }
    bool pdnInProgress() const { return _pdn.pdnInProgress(); }

signals:
    void changed();
    void fieldsReset();
    void referenceLoaded();
    void sent(bool ok);

private:
    struct Values {
        std::optional<QString> surname, name, patronymic;
        std::optional<QDateTime> birthday;
        std::optional<QString> object, speciality;
    };
    QCoro::Task<> _loadReference();

    QPointer<AppServices> _services;
    std::optional<UserData> _profile;
    Values _edited;
    Values _start;
    QStringList _objects;
    QStringList _specialities;
    bool _autoLoad = true;
    bool _refLoading = false;
    SerialReload _refReload;
    PdnChangeState _pdn;
    QMetaObject::Connection _repoWatch;
};

}  // namespace darnovi
