#include "shell/shell_services.h"

#include "api/api_repo_provider.h"
#include "common/locale_table.h"

namespace darnovi {

void ensureCodeCountdown(ApiRepoProvider& repository) {
    if (repository.codeSeconds() > 0) return;
    repository.setCodeSeconds(60);
    repository.startCodeTimer();
}

QString trText(const char* key, const QStringList& values) {
    return DvLocalizations::appValue(QString::fromLatin1(key), values).value_or(QString());
}

}  // namespace darnovi
