#pragma once
// The PIN set-up page opened over the current screen (the dashboard offers it once after sign-in).
// LockScreenHost::open asks the root view to open the page and completes when the page closes, with its
// result: 1 the PIN's hash was stored under "pi", 0 storing it failed, -1 the user closed the page.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>

namespace darnovi {

class WaitGate;

// The link between showLockScreen and the page that the root view's body (MainBody.qml) holds.
class LockScreenHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    // A host of its own (tests); the running program's screens are handed the shell's one. (No default
    // argument, so that QML asks create() for the singleton.)
    explicit LockScreenHost(QObject* parent);
    // The QML singleton: the host of the engine's services.
    static LockScreenHost* create(QQmlEngine* engine, QJSEngine*);

    bool isOpen() const { return _gate != nullptr; }
    // The page reports how it closed.
    Q_INVOKABLE void finished(int result);

    // Opens the page and waits for it; -1 at once when no view shows it or another page is open.
    QCoro::Task<int> open(QUrl closeIcon);

signals:
    // For the root view: open the set-up page with this close control.
    void openRequested(const QUrl& closeIcon);
    void isOpenChanged();

private:
    WaitGate* _gate = nullptr;
    int _result = -1;
};

}  // namespace darnovi
