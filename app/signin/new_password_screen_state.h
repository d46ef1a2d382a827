#pragma once
// The new-password screen's state, shared by its three route screens: the renewal ("/password", also the
// start-up gate's PASSWORD body), the new password after recovery ("/new_password") and the change from the
// settings ("/settings_password"). One NewPasswordContext for the screen's whole life, over the services it
// is handed; the server's rules load in the background and apply from the moment they arrive.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>

#include <optional>

#include "models/password.h"
#include "shell/app_services.h"
#include "signin/new_password_context.h"

namespace darnovi {

class NewPasswordScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool darkLook READ darkLook NOTIFY kindChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY kindChanged)
    Q_PROPERTY(bool showOldPassword READ showOldPassword NOTIFY argumentChanged)
    Q_PROPERTY(bool requesting READ requesting NOTIFY repositoryChanged)
    Q_PROPERTY(QString balloonText READ balloonText NOTIFY rulesChanged)

public:
    enum Kind { RECOVERY, CODE, PROFILE };
    Q_ENUM(Kind)

    explicit NewPasswordScreenState(QObject* parent = nullptr);
    explicit NewPasswordScreenState(AppServices& services, QObject* parent = nullptr);
    ~NewPasswordScreenState() override;

    AppServices* services() const { return _services; }
    // Before the screen opens only; later calls do nothing.
    void setServices(AppServices* services);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    bool darkLook() const { return _kind != PROFILE; }
    QString hint() const;
    bool showOldPassword() const { return !_currentGiven && !_reset; }
    bool requesting() const;
    QString balloonText() const { return _rules().balloonText(); }
    // The context, once services were handed in.
    const NewPasswordContext* context() const { return _context; }

    void classBegin() override {}
    void componentComplete() override;
    // Reads the route's argument (once) and starts loading the server's rules. Nothing without services.
    void open(const QVariant& argument);

    Q_INVOKABLE void setOldPassword(const QString& value) { _current = value; }
    Q_INVOKABLE void setNewPassword(const QString& value) { _new = value; }
    Q_INVOKABLE void setRepeat(const QString& value) { _repeat = value; }
    // The link "Сгенерировать": a password with the rules' counts, also put on the clipboard.
    Q_INVOKABLE QString generate();
    // Whether to show the rules balloon now: forced (a tap on the field) or the first offer of the screen.
    Q_INVOKABLE bool takeBalloon(bool force);
    Q_INVOKABLE void submit();
    Q_INVOKABLE void back();

signals:
    void servicesChanged();
    void kindChanged();
    void argumentChanged();
    void repositoryChanged();
    void rulesChanged();
    // The change ended: the outcome's kind (PasswordChangeOutcome::Kind) and the text shown, if any.
    void submitted(int outcome, const QString& text);

private:
    void _onOutcome(const PasswordChangeOutcome& outcome);
    PasswordRules _rules() const;

    QPointer<AppServices> _services;
    QMetaObject::Connection _repoWatch;
    Kind _kind = RECOVERY;
    NewPasswordContext* _context = nullptr;
    QString _current;
    bool _currentGiven = false;
    std::optional<SendResetShortCodeRequest> _reset;
    QString _new;
    QString _repeat;
    bool _balloonPending = true;
    bool _opened = false;
    bool _submitting = false;
};

}  // namespace darnovi
