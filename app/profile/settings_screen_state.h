#pragma once
// The settings hub: the rows to the personal-data request, the password change and the notification switches,
// and the logout. The logout signs the user out completely (through the state facade's steps of a logout
// started from a screen: the push token at the server, the stores, the demand channel's callback and the
// holders) and opens the sign-in as the only route.
//
// The hard logout empties the offline mark queue, and a mark it empties never reaches the server. So the
// logout's question counts the marks not yet sent, and a logout with marks queued first tries them once more,
// the way the dashboard's resend does (a delivered mark leaves the queue, any other answer keeps it), for
// at most kLogoutResendMs whether the server answers or not; only what is still queued after that is lost.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariant>

#include <QCoro/QCoroTask>

#include "shell/app_services.h"

namespace darnovi {

class SettingsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY changed REQUIRED)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)
    // The marks in the offline queue, which a logout deletes unless its last try delivers them.
    Q_PROPERTY(int unsentMarks READ unsentMarks NOTIFY unsentMarksChanged)
    // The logout's last try to send the queued marks is under way.
    Q_PROPERTY(bool sendingMarks READ sendingMarks NOTIFY changed)

public:
    // The longest the logout waits for its last try to send the queued marks, the server's answers included.
    static constexpr int kLogoutResendMs = 5000;

    explicit SettingsScreenState(QObject* parent = nullptr) : QObject(parent) {}
    explicit SettingsScreenState(AppServices& services, QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    void classBegin() override {}
    void componentComplete() override;
    // Takes the route argument (a UserData, or none) from the navigator's top route.
    void takeArgument();

    Q_INVOKABLE void openDataChange();
    Q_INVOKABLE void openPasswordChange();
    Q_INVOKABLE void openNotifications();
    // "yes" of the logout dialog: one bounded try to send the queued marks (a 401 only ends it), the hard
    // logout, then "/auth" alone. Once; later calls do nothing.
    Q_INVOKABLE void logout();
    QCoro::Task<> logoutTask();

    bool loggingOut() const { return _loggingOut; }
    int unsentMarks() const;
    bool sendingMarks() const { return _sendingMarks; }
    const QVariant& userData() const { return _userData; }

signals:
    void changed();
    void unsentMarksChanged();
    void loggedOut();

private:
    QPointer<AppServices> _services;
    QVariant _userData;
    bool _loggingOut = false;
    bool _sendingMarks = false;
    QMetaObject::Connection _queueCount;
};

}  // namespace darnovi
