#pragma once
// The notification switches: one per push type of the server, on while a live subscription of that type is
// in the list (the server keeps deleted ones, a live one may come after them). Each list is fetched while it
// is empty, when the screen is shown and at each change notification of the repository. A toggle subscribes
// or deletes at the server and changes the screen's lists only after the server confirmed; one request at a
// time on the whole screen, taps meanwhile are ignored.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <vector>

#include "common/serial_reload.h"
#include "models/push.h"
#include "shell/app_services.h"

namespace darnovi {

class NotificationSettingsState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY changed REQUIRED)
    Q_PROPERTY(bool autoLoad MEMBER _autoLoad NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // One map per push type, in the server's order: uuid, name, on.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit NotificationSettingsState(QObject* parent = nullptr) : QObject(parent) {}
    explicit NotificationSettingsState(AppServices& services, QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void reload();
    // A tap on the row of that push type (its index in rows). False when it was ignored.
    Q_INVOKABLE bool toggle(int index);
    QCoro::Task<> toggleTask(int index);

    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    QVariantList rows() const;
    const std::vector<PushType>& types() const { return _types; }
    const std::vector<PushSub>& subs() const { return _subs; }
    // The subscription that decides the switch of a type: the first live one of that type, null when none is.
    static const PushSub* liveSubOf(const std::vector<PushSub>& subs, const QString& typeUuid);

signals:
    void changed();
    void loaded();
    void toggled(bool ok);

private:
    QCoro::Task<> _load();
    // Drops the live subscription of that uuid and type that the server has just deleted.
    void eraseLive(const QString& subUuid, const QString& typeUuid);

    QPointer<AppServices> _services;
    std::vector<PushType> _types;
    std::vector<PushSub> _subs;
    bool _autoLoad = true;
    bool _loading = false;
    SerialReload _reload;
    bool _busy = false;
    QMetaObject::Connection _repoWatch;
};

}  // namespace darnovi
