#pragma once
// The login screen's state: the phone and password as typed, the attempts-left warning, and the sign-in with
// every answer turned into a navigation, a toast, the ban dialog, the warning box or the ban countdown (the
// countdown itself lives in the repository, so it survives leaving the screen and, through "fail_login_time",
// a restart). Also the automatic sign-in after a reset by SMS code (Session::phoneTemp / passTemp).
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "models/base_model.h"
#include "models/user.h"
#include "shell/app_services.h"

namespace darnovi {

class ApiRepoProvider;

// Every run of characters other than decimal digits and '+' removed.
QString normalizePhone(const QString& text);
// The phone grouped for reading, digits and plus signs unchanged: the country code apart, then "+7 (999)
// 000-00-01" for a Russian number, "+1 (202) 555-0123" for a North American one, the digits in threes
// otherwise ("+375 291 234 567"); a Russian number written from its 8 as "8 (999) 000-00-01".
QString formatPhone(const QString& text);
// The phone field after the user's edit, `before` its text until then and `typed` its text after it. The
// field takes what a phone's keyboard types (digits, spaces, brackets, dashes, a plus as the first character;
// of a paste, those characters) and that stands, with any country code, except that an emptied field is given
// the country code `code` ("+7") again, and that a whole number typed or pasted over that given code is that
// number ("+7" then "+375 29 123-45-67", "+7" then "+7 999..." or "7 999..." or "8 999..." for "+7").
// `overCode` says that the user is typing such a number: the field held just the code, and every edit since
// only added at its end; the answer says it for the next edit. A number the user edits otherwise is never
// rewritten.
struct PhoneFieldEdit {
    QString text;
    bool overCode = false;
};
PhoneFieldEdit phoneFieldEdit(const QString& before, const QString& typed, const QString& code,
                              bool overCode);

// What the login screen does with a refused sign-in (rows in order; the first match wins).
struct LoginRefusal {
    enum Kind { UPDATE_NEEDED, BAN, TEMP_PASSWORD_EXPIRED, TOAST, ATTEMPTS_LEFT };
    Kind kind = TOAST;
    int attemptsLeft = -1;
    int banSeconds = 0;
    QString message;  // the server's message (toast "loginError")
};
LoginRefusal classifyLoginRefusal(const ServerError& error);
// The toast of a failed sign-in or recovery request: "Ошибка входа: <message>"; a failure without any text
// says that something went wrong.
QString loginErrorText(const QString& message);
// The toast of a refused sign-in: loginErrorText of the server's message, or, when no answer came at all,
// that the server could not be reached.
QString signInErrorText(const ServerError& error);

class LoginScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(int attemptsLeft READ attemptsLeft NOTIFY attemptsLeftChanged)
    Q_PROPERTY(bool requesting READ requesting NOTIFY repositoryChanged)
    Q_PROPERTY(int loginSeconds READ loginSeconds NOTIFY repositoryChanged)
    Q_PROPERTY(QString loginAfterText READ loginAfterText NOTIFY repositoryChanged)

public:
    static constexpr int kMinPhone = 10;
    static constexpr int kMinPassword = 5;

    explicit LoginScreenState(QObject* parent = nullptr);
    explicit LoginScreenState(AppServices& services, QObject* parent = nullptr);
    ~LoginScreenState() override;

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);

    QString phone() const { return _phone; }
    void setPhone(const QString& value);
    QString password() const { return _password; }
    void setPassword(const QString& value);
    int attemptsLeft() const { return _attemptsLeft; }
    bool requesting() const;
    int loginSeconds() const;
    QString loginAfterText() const;

    void classBegin() override {}
    void componentComplete() override { build(); }
    // What each build of the screen does: resume a stored ban countdown, then consume the hand-over of a
    // reset by SMS code and sign in with it. Nothing without services.
    Q_INVOKABLE void build();

    // The button "login". False when nothing was sent (a too-short phone or password, or no services).
    Q_INVOKABLE bool signIn();
    // The link "forgotPassword".
    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE QString formatPhone(const QString& text) const { return darnovi::formatPhone(text); }
    // phoneFieldEdit for the field: {"text", "overCode"}.
    Q_INVOKABLE QVariantMap phoneFieldEdit(const QString& before, const QString& typed, const QString& code,
                                           bool overCode) const {
        const PhoneFieldEdit edit = darnovi::phoneFieldEdit(before, typed, code, overCode);
        return {{QStringLiteral("text"), edit.text}, {QStringLiteral("overCode"), edit.overCode}};
    }

signals:
    void servicesChanged();
    void phoneChanged();
    void passwordChanged();
    void attemptsLeftChanged();
    void repositoryChanged();
    // The ban dialog: "tryAgainIn10mins" with the whole minutes.
    void banDialogRequested(const QString& title, const QString& text);
    // A sign-in ended (tests wait for it): the route opened, or empty when the user stays.
    void signInFinished(const QString& route);

private:
    void _onResult(const BaseModel<AuthData>& result, const QString& phone);
    void _onRefused(const ServerError& error, const QString& phone);
    void _clearWarning();

    QPointer<AppServices> _services;
    QMetaObject::Connection _repoWatch;
    QString _phone;
    QString _password;
    int _attemptsLeft = -1;
    bool _fromHandOver = false;
};

}  // namespace darnovi
