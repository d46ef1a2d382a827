#pragma once
// The change notifier of the sign-in area. The password-change context it hands out belongs to the
// new-password screen.
#include <QObject>

namespace darnovi {

class AuthState : public QObject {
    Q_OBJECT

public:
    explicit AuthState(QObject* parent = nullptr) : QObject(parent) {}
    void notify() { emit changed(); }

signals:
    void changed();
};

}  // namespace darnovi
