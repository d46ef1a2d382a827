/*
 * Collects the digits of a PIN and, when the last one is in, either stores their hash or compares
 * it with the stored one. start() reads the stored hash in the background, and an entry finished
 * earlier waits for it. _busy closes the pad during a wait or a write, and stays set after a
 * lockout. Wrong entries are counted in the preferences until _check() hands over to _lockOut(),
 * which ends the session and opens the login.
 */
#include "signin/passcode_screen_state.h"

#include "common/ext.h"
#include "platform/console.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"
#include "storage/local_storage.h"

#include <QCoro/QCoroTask>

namespace darnovi {

PasscodeScreenState::PasscodeScreenState(QObject* parent) : QObject(parent) {}

PasscodeScreenState::PasscodeScreenState(AppServices& services, QObject* parent)
    : PasscodeScreenState(parent) {
    setServices(&services);
}

void PasscodeScreenState::setServices(AppServices* services) {
    if (_services == services) return;
    _services = services;
    emit servicesChanged();
}

PasscodeScreenState::~PasscodeScreenState() {
    _entry.fill(QLatin1Char('0'));
}

void PasscodeScreenState::setCreateMode(bool value) {
    if (_createMode == value) return;
    _createMode = value;
    emit createModeChanged();
}

void PasscodeScreenState::componentComplete() {
    start();
}

void PasscodeScreenState::start() {
    // Without services the start is not marked as done, so a later call can still load the hash.
    if (_started || !_services) return;
    _started = true;
    QCoro::connect(securityGet(_services->storage().secure(), kPinKey), this,
                   [this](std::optional<QString> hash) {
                       // A missing hash becomes an empty string, which _check() treats as matching
                       // no entry.
                       _storedHash = hash.value_or(QString());
                       _hashLoaded = true;
                       emit changed();
                       // An entry completed before the hash was read is compared now, not counted as wrong.
                       if (_checkPending) {
                           _checkPending = false;
                           _check();
                       }
                   });
}

void PasscodeScreenState::press(int digit) {
    // A full entry takes no more digits, so after a wrong PIN one must be deleted before the next
    // try.
    if (digit < 0 || digit > 9 || _busy || _entry.size() >= kPinLength) return;
    _entry += QChar(u'0' + digit);
    emit changed();
    // Runs after changed(), so the view hears of the last digit before the result.
    if (_entry.size() == kPinLength) _complete();
}

void PasscodeScreenState::deleteLast() {
    if (_busy || _entry.isEmpty()) return;
    _entry.chop(1);
    emit changed();
}

// Does nothing while busy, so a close tap cannot report -1 in the middle of a write; after a
// lockout the -1 comes from _lockOut() instead.
void PasscodeScreenState::cancel() {
    if (_busy) return;
    emit result(-1);
}

// True means the key belongs to the pad, even if press() then ignores the digit because the pad is
// busy or full.
bool PasscodeScreenState::handleKey(int key, const QString& text) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        press(key - Qt::Key_0);
        return true;
    }
    // Covers digits that arrive as text under another key code. The limit of 128 keeps out digits
    // of other scripts, for which subtracting '0' would not give 0 to 9.
    if (text.size() == 1 && text.at(0).isDigit() && text.at(0).unicode() < 128) {
        press(text.at(0).unicode() - u'0');
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        deleteLast();
        return true;
    }
    if (key == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return false;
}

// Set-up mode does not need the old hash and stores at once. In check mode an entry that comes
// before the hash closes the pad, and the callback in start() resumes the check.
void PasscodeScreenState::_complete() {
    if (_createMode) {
        _store();
    } else if (!_hashLoaded) {
        _busy = true;
        _checkPending = true;
        emit changed();
    } else {
        _check();
    }
}

void PasscodeScreenState::_check() {
    // Reopens the pad if the entry had been waiting for the hash; _lockOut() closes it again where
    // needed.
    _busy = false;
    if (!_services) return;
    const UserPreferences prefs = _services->storage().preferences();
    // After too many wrong PINs not even the right one opens the session: the password is needed.
    if (prefs.pinLockedOut()) {
        _lockOut();
        return;
    }
    // The test for an empty hash makes a pad without a stored PIN refuse every entry, and such an
    // entry counts as a failure.
    const bool right = !_storedHash.isEmpty() && generateMd5(_entry) == _storedHash;
    if (right) {
        prefs.savePinFailures(0);
        emit changed();
        emit result(1);
    } else {
        const int failures = prefs.getPinFailures() + 1;
        // Saved before the limit is tested, so the lockout finds the full count in the preferences
        // and pinLockedOut() can refuse later entries.
        prefs.savePinFailures(failures);
        if (failures >= UserPreferences::kPinAttempts) {
            _lockOut();
            return;
        }
        emit changed();
        if (_services) _services->toast().show(trText("incorrectCode"));
        emit wrongEntry();
    }
    emit entered();
}

namespace {

// The soft logout of the services' session (nothing without services).
QCoro::Task<> _endSession(QPointer<AppServices> services) {
    if (!services) co_return;
    auto logout = services->storage().session().softLogout();
    co_await logout;
}

}  // namespace

// Reached both by the wrong entry that hits the limit and by any entry made once the limit stands.
// _busy is not cleared again here, so further digits, deletions and cancel() are ignored.
void PasscodeScreenState::_lockOut() {
    _busy = true;  // the pad stays closed; the page is left for the login
    _entry.fill(QLatin1Char('0'));
    _entry.clear();
    emit changed();
    consoleLine(QStringLiteral("Too many wrong PINs: the session ends, the password is needed"));
    // The login opens after the logout has finished, so the session has already ended when that
    // page appears.
    QCoro::connect(_endSession(_services), this, [this]() {
        if (_services) {
            const QString message = trText("pinAttemptsExceeded");
            // The toast of the previous wrong PIN may still be up: then the message follows when it has gone.
            _services->toast().showAfterCurrent(message);
            _services->navigator().pushAndClear(QStringLiteral("/auth"));
        }
        emit lockedOut();
        emit result(-1);
        emit entered();
    });
}

// The pad stays closed until the write ends, so the digits cannot change under it. Listeners get 1
// or 0 through result() first and entered() after it.
void PasscodeScreenState::_store() {
    _busy = true;
    emit changed();
    if (!_services) return;
    QCoro::connect(
        securitySet(_services->storage().secure(), kPinKey, generateMd5(_entry)), this, [this](bool stored) {
            _busy = false;
            if (stored && _services)
                _services->storage().preferences().savePinFailures(0);  // a new PIN starts with a clean count
            else
                consoleException(QStringLiteral("the PIN could not be stored"));
            emit changed();
            emit result(stored ? 1 : 0);
            emit entered();
        });
}

}  // namespace darnovi
