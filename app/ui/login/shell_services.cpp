/*
 * Gives the login screens a shared repository and a text lookup by key. The repository is made on
 * first use and is not deleted, so references to it stay valid until the program ends.
 */
#include "ui/login/shell_services.h"

#include "api/api_repo_provider.h"
#include "locale_table.h"
#include "models/user.h"

namespace darnovi {

ApiRepoProvider& appRepository() {
    static ApiRepoProvider* repository = new ApiRepoProvider();
    return *repository;
}

void setAppUser(const User&) {}

QString trText(const char* key, const QStringList& values) {
    return DvLocalizations::of().getValue(QString::fromLatin1(key), values).value_or(QString());
}

}  // namespace darnovi
