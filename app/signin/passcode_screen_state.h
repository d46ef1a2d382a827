#pragma once
// The 4-digit PIN pad's state. Check mode compares MD5 of the entry with the hash kept under the secure key
// "pi"; set-up mode stores the hash of the entry there. The digits themselves stay inside this object: the
// view only sees how many are entered, and nothing of the entry is printed or kept after the screen closes.
//
// Results (signal result): check mode 1 for the right PIN, -1 for the close control (a wrong PIN gives the
// toast "incorrectCode" and no result; the digits stay until one is deleted); set-up mode 1 when the hash was
// stored, 0 when storing it failed, -1 for the close control.
//
// The PIN is the only gate before the stored token and password, so guesses are limited: wrong PINs in a row
// are counted in the preferences ("pin_failures", surviving restarts). The fifth ends the session (soft
// logout), shows "pinAttemptsExceeded", opens the login ("/auth", stack cleared) and reports -1 like the
// close control; from then on no PIN is accepted until a new one is set after a sign-in with the password. A
// right PIN and a newly stored PIN reset the count.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>

#include "shell/app_services.h"

namespace darnovi {

class PasscodeScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool createMode READ createMode WRITE setCreateMode NOTIFY createModeChanged)
    Q_PROPERTY(int length READ length NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hashLoaded READ hashLoaded NOTIFY changed)

public:
    static constexpr int kPinLength = 4;

    explicit PasscodeScreenState(QObject* parent = nullptr);
    explicit PasscodeScreenState(AppServices& services, QObject* parent = nullptr);
    ~PasscodeScreenState() override;

    // Where the wrong-PIN toast shows.
    AppServices* services() const { return _services; }
    void setServices(AppServices* services);

    bool createMode() const { return _createMode; }
    void setCreateMode(bool value);
    int length() const { return int(_entry.size()); }
    // A check or a write is running; taps wait for nothing and are ignored meanwhile.
    bool busy() const { return _busy; }
    bool hashLoaded() const { return _hashLoaded; }

    void classBegin() override {}
    void componentComplete() override;
    // Starts reading the stored hash (made from C++ without QML).
    void start();

    Q_INVOKABLE void press(int digit);
    Q_INVOKABLE void deleteLast();
    Q_INVOKABLE void cancel();
    // A key of the physical keyboard: digits (main row and keypad), Backspace/Delete and Escape. True when
    // used.
    Q_INVOKABLE bool handleKey(int key, const QString& text);

signals:
    void servicesChanged();
    void createModeChanged();
    void changed();
    void result(int value);
    // A full entry was compared and did not match.
    void wrongEntry();
    // Four digits were entered (either mode); the digits are not handed out.
    void entered();
    // Too many wrong PINs: the session was ended and the login opened (result -1 follows).
    void lockedOut();

private:
    void _complete();
    void _check();
    void _store();
    void _lockOut();

    QPointer<AppServices> _services;
    bool _createMode = false;
    bool _started = false;
    bool _hashLoaded = false;
    bool _checkPending = false;
    bool _busy = false;
    QString _entry;
    QString _storedHash;
};

}  // namespace darnovi
