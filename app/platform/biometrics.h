#pragma once
// The biometric prompt of the phones, behind a seam: the kinds the device has enrolled and one prompt. The
// program's root makes the device's (NoBiometrics on Linux) and hands it on through the services; a test
// hands its own.
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace darnovi {

class Biometrics {
public:
    enum class Kind { FACE, FINGERPRINT, IRIS };
    struct Answer {
        bool ok = false;
        QString errorCode;  // a platform error ("NotAvailable", "NotEnrolled", "LockedOut", ...), else empty
    };
    virtual ~Biometrics() = default;
    virtual QList<Kind> enrolled() = 0;
    virtual QCoro::Task<Answer> authenticate(QString reason) = 0;
};

// This machine's: none enrolled (Linux has no biometric prompt), and every prompt answers "NotAvailable".
class NoBiometrics final : public Biometrics {
public:
    QList<Kind> enrolled() override { return {}; }
    QCoro::Task<Answer> authenticate(QString reason) override;
};

}  // namespace darnovi
