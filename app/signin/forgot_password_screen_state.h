#pragma once
// The recovery screen: recovery by SMS code (a code is asked for when the screen opens) or, after an expired
// temporary password, the sign-in with the new temporary password the server has just sent. "next" goes on to
// the new-password route with a SendResetShortCodeRequest.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>

#include "models/base_model.h"
#include "models/password.h"
#include "models/user.h"
#include "shell/app_services.h"

namespace darnovi {

class ApiRepoProvider;

// The argument of "/forgot_password": the normalised phone and whether a temporary password was just sent.
struct ForgotPasswordData {
    QString phone;
    bool isTemporary = false;
    QVariant toVariant() const;
    static ForgotPasswordData fromVariant(const QVariant& value);
    QString toString() const;
};

// The argument of "/new_password" travels as a map: "mobile_number", "short_code", "isTemporary". The code
// stays in memory only.
QVariant resetRequestToVariant(const SendResetShortCodeRequest& request);
std::optional<SendResetShortCodeRequest> resetRequestFromVariant(const QVariant& value);

class ForgotPasswordScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString phone READ phone NOTIFY dataChanged)
    Q_PROPERTY(bool isTemporary READ isTemporary NOTIFY dataChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool requesting READ requesting NOTIFY repositoryChanged)
    Q_PROPERTY(int codeSeconds READ codeSeconds NOTIFY repositoryChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY dataChanged)
    Q_PROPERTY(QString secondsText READ secondsText NOTIFY repositoryChanged)

public:
    explicit ForgotPasswordScreenState(QObject* parent = nullptr);
    explicit ForgotPasswordScreenState(AppServices& services, QObject* parent = nullptr);
    ~ForgotPasswordScreenState() override;

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);

    QString phone() const { return _data.phone; }
    bool isTemporary() const { return _data.isTemporary; }
    QString code() const { return _code; }
    void setCode(const QString& value);
    bool requesting() const;
    int codeSeconds() const;
    QString hint() const;
    QString secondsText() const;

    void classBegin() override {}
    void componentComplete() override;
    // Takes the route's argument and, in recovery mode, asks for a code (what opening the screen does).
    // Nothing without services.
    void open(const QVariant& argument);

    Q_INVOKABLE void sendAgain();
    // "next": false when nothing happened (no code).
    Q_INVOKABLE bool next();
    // Back: a fresh login screen with nothing below it.
    Q_INVOKABLE void back();

signals:
    void servicesChanged();
    void dataChanged();
    void codeChanged();
    void repositoryChanged();
    // The temporary sign-in ended (tests wait for it); `route` is empty when the user stays.
    void nextFinished(const QString& route);

private:
    void _onTemporarySignIn(const BaseModel<AuthData>& result, const QString& code);

    QPointer<AppServices> _services;
    QMetaObject::Connection _repoWatch;
    ForgotPasswordData _data;
    QString _code;
    bool _opened = false;
};

}  // namespace darnovi
