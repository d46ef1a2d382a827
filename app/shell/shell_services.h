#pragma once
// Small helpers of the screens: the resend countdown of a temporary password (the sign-in screens) and the
// plain texts of the string table, the one way the screens' C++ side reads a text by its key.
#include <QString>
#include <QStringList>

namespace darnovi {

class ApiRepoProvider;

// After a temporary password was sent: the 60 s resend countdown, unless the repository already runs it.
void ensureCodeCountdown(ApiRepoProvider& repository);
// The Russian text of a key with its placeholders filled; the empty text for an unknown key.
QString trText(const char* key, const QStringList& values = {});

}  // namespace darnovi
