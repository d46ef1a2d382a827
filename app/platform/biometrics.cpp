/*
 * Completes each biometric prompt with the refusal "NotAvailable", ignoring the reason text.
 */
#include "platform/biometrics.h"

namespace darnovi {

QCoro::Task<Biometrics::Answer> NoBiometrics::authenticate(QString) {
    co_return Answer{false, QStringLiteral("NotAvailable")};
}

}  // namespace darnovi
