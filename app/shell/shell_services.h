#pragma once
// What the sign-in screens reach outside themselves: the application-wide repository and the current-user
// holder (both owned by StateFacade for the whole run), and the plain texts of the string table.
#include <QString>
#include <QStringList>

namespace darnovi {

class ApiRepoProvider;
struct User;

ApiRepoProvider& appRepository();
// UserProvider::setUser on the application-wide holder.
void setAppUser(const User& user);
// After a temporary password was sent: the 60 s resend countdown, unless the repository already runs it.
void ensureCodeCountdown(ApiRepoProvider& repository);
// The Russian text of a key with its placeholders filled; the empty text for an unknown key.
QString trText(const char* key, const QStringList& values = {});

}  // namespace darnovi
