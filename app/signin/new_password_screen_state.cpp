#include "signin/new_password_screen_state.h"

#include "api/api_repo_provider.h"
#include "models/user.h"
#include "signin/forgot_password_screen_state.h"
#include "shell/shell_services.h"
#include "shell/navigator.h"
#include "shell/widgets/toast_utils.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QGuiApplication>

namespace darnovi {

NewPasswordScreenState::NewPasswordScreenState(QObject* parent) : QObject(parent), _context(appRepository()) {
    connect(&appRepository(), &ApiRepoProvider::changed, this, &NewPasswordScreenState::repositoryChanged);
}

NewPasswordScreenState::~NewPasswordScreenState() {
    for (QString* secret : {&_current, &_new, &_repeat}) secret->fill(QLatin1Char(' '));
}

void NewPasswordScreenState::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
}

QString NewPasswordScreenState::hint() const {
    return _kind == PROFILE ? QString() : trText("createNewPassword");
}

bool NewPasswordScreenState::requesting() const {
    return appRepository().isRequesting();
}

void NewPasswordScreenState::componentComplete() {
    open(Navigator::instance().currentArgument());
}

void NewPasswordScreenState::open(const QVariant& argument) {
    if (_opened) return;
    _opened = true;
    if (_kind != PROFILE) {
        if (std::optional<SendResetShortCodeRequest> reset = resetRequestFromVariant(argument)) {
            _reset = std::move(reset);
        } else if (argument.typeId() == QMetaType::QString) {
            _current = argument.toString();
            _currentGiven = !_current.isEmpty();
        }
        emit argumentChanged();
    }
    QCoro::connect(_context.initPasswordComplexity(), this, [this] { emit rulesChanged(); });
}

QString NewPasswordScreenState::generate() {
    const QString password = _context.effectiveRules().generate();
    _new = password;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(password);
    return password;
}

bool NewPasswordScreenState::takeBalloon(bool force) {
    if (!force && !_balloonPending) return false;
    _balloonPending = false;
    return true;
}

void NewPasswordScreenState::submit() {
    if (_submitting || appRepository().isRequesting()) return;
    _submitting = true;
    QCoro::connect(_context.changePassword(_current, _new, _repeat, _reset), this,
                   [this](PasswordChangeOutcome outcome) { _onOutcome(outcome); });
}

void NewPasswordScreenState::_onOutcome(const PasswordChangeOutcome& outcome) {
    _submitting = false;
    switch (outcome.kind) {
        case PasswordChangeOutcome::ERROR:
        case PasswordChangeOutcome::RULE_FAILED:
            ToastUtils::showCustomToast(outcome.text);
            emit submitted(outcome.kind, outcome.text);
            return;
        case PasswordChangeOutcome::CHANGED:
            emit submitted(outcome.kind, QString());
            Navigator::instance().pushAndClear(QStringLiteral("/dashboard"));
            return;
        case PasswordChangeOutcome::RESET: {
            const QString text = trText("passwordChangedSucc");
            ToastUtils::showCustomToast(text);
            emit submitted(outcome.kind, text);
            Navigator::instance().pushAndClear(QStringLiteral("/auth"));
            return;
        }
    }
}

void NewPasswordScreenState::back() {
    if (_kind == PROFILE) {
        Navigator::instance().pop();
        return;
    }
    // The sign-in look: an empty current user and a fresh login screen; the stored user stays.
    setAppUser(User{});
    Navigator::instance().pushAndClear(QStringLiteral("/auth"));
}

}  // namespace darnovi
