/*
 * Connects the password form to a NewPasswordContext and turns its outcome into toasts, signals
 * and navigation. Services come first, since they create the context; open() then reads the route
 * argument once and starts loading the rules. The setters collect the typed values, submit() hands
 * them to the context, and _onOutcome() decides where the user goes next.
 */
#include "signin/new_password_screen_state.h"

#include "api/api_repo_provider.h"
#include "models/user.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "signin/forgot_password_screen_state.h"
#include "state/user_provider.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QGuiApplication>

namespace darnovi {

NewPasswordScreenState::NewPasswordScreenState(QObject* parent) : QObject(parent) {}

NewPasswordScreenState::NewPasswordScreenState(AppServices& services, QObject* parent)
    : NewPasswordScreenState(parent) {
    setServices(&services);
}

// Once the screen is open the services are fixed, so the context behind a rules load is not
// deleted by a swap. Before that, a swap replaces the context as well, because it holds references
// to the old repository and user holder.
void NewPasswordScreenState::setServices(AppServices* services) {
    if (_opened || _services == services) return;
    disconnect(_repoWatch);
    delete _context;
    _context = nullptr;
    _services = services;
    if (_services) {
        _context = new NewPasswordContext(_services->repository(), _services->users(), this);
        _repoWatch = connect(&_services->repository(), &ApiRepoProvider::changed, this,
                             &NewPasswordScreenState::repositoryChanged);
    }
    emit servicesChanged();
    emit repositoryChanged();
    emit rulesChanged();
}

// Before services are set the built-in defaults stand in, so the balloon text and generate() work
// without a context.
PasswordRules NewPasswordScreenState::_rules() const {
    return _context ? _context->effectiveRules() : PasswordRules::defaults();
}

NewPasswordScreenState::~NewPasswordScreenState() {
    // The list holds pointers so that fill() overwrites the members themselves; a list of strings
    // would hold copies.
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
    return _services && _services->repository().isRequesting();
}

// QML calls this after the initial property values are set, so the kind and the services are known
// when open() reads them. Code that builds the object without QML has to call open() itself.
void NewPasswordScreenState::componentComplete() {
    if (_services) open(_services->navigator().currentArgument());
}

void NewPasswordScreenState::open(const QVariant& argument) {
    if (_opened || !_context) return;
    _opened = true;
    if (_kind != PROFILE) {
        // A reset request is tried first, then a plain string, which serves as the current
        // password. An argument of "abc" sets _currentGiven and hides the old-password field; an
        // empty string leaves the field visible.
        if (std::optional<SendResetShortCodeRequest> reset = resetRequestFromVariant(argument)) {
            _reset = std::move(reset);
        } else if (argument.typeId() == QMetaType::QString) {
            _current = argument.toString();
            _currentGiven = !_current.isEmpty();
        }
        emit argumentChanged();
    }
    // The signal follows the load even if no rules came; the balloon then reads the defaults
    // again.
    QCoro::connect(_context->initPasswordComplexity(), this, [this] { emit rulesChanged(); });
}

// Fills only the new password. The repeat must still arrive through setRepeat(), or the check
// refuses the pair as not matching.
QString NewPasswordScreenState::generate() {
    const QString password = _rules().generate();
    _new = password;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(password);
    return password;
}

// A forced call uses up the first offer too: after takeBalloon(true), takeBalloon(false) returns
// false.
bool NewPasswordScreenState::takeBalloon(bool force) {
    if (!force && !_balloonPending) return false;
    _balloonPending = false;
    return true;
}

// Ignored while a change of this screen or another repository request is running. The values are
// passed by copy, so typing during the wait does not alter the change under way.
void NewPasswordScreenState::submit() {
    if (!_context || _submitting || _services->repository().isRequesting()) return;
    _submitting = true;
    QCoro::connect(_context->changePassword(_current, _new, _repeat, _reset), this,
                   [this](PasswordChangeOutcome outcome) { _onOutcome(outcome); });
}

void NewPasswordScreenState::_onOutcome(const PasswordChangeOutcome& outcome) {
    // Cleared before the outcome is looked at, so the user can submit again after an error or a
    // broken rule.
    _submitting = false;
    if (!_services) return;
    switch (outcome.kind) {
        case PasswordChangeOutcome::ERROR:
        case PasswordChangeOutcome::RULE_FAILED:
            _services->toast().show(outcome.text);
            emit submitted(outcome.kind, outcome.text);
            return;
        case PasswordChangeOutcome::CHANGED:
            emit submitted(outcome.kind, QString());
            _services->navigator().pushAndClear(QStringLiteral("/dashboard"));
            return;
        // A reset by code leads to the login, while a plain or temporary change goes straight to
        // the dashboard.
        case PasswordChangeOutcome::RESET: {
            const QString text = trText("passwordChangedSucc");
            _services->toast().show(text);
            emit submitted(outcome.kind, text);
            _services->navigator().pushAndClear(QStringLiteral("/auth"));
            return;
        }
    }
}

void NewPasswordScreenState::back() {
    if (!_services) return;
    if (_kind == PROFILE) {
        _services->navigator().pop();
        return;
    }
    // The sign-in look: an empty current user and a fresh login screen; the stored user stays.
    _services->users().setUser(User{});
    _services->navigator().pushAndClear(QStringLiteral("/auth"));
}

}  // namespace darnovi
