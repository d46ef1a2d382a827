#include "profile/data_change_history_state.h"

#include <QVariantMap>

#include "api/api_repo_provider.h"
#include "common/shown_text.h"
#include "common/while_alive.h"
#include "shell/shell_services.h"
#include "state/user_provider.h"

namespace darnovi {

DataChangeHistoryState::DataChangeHistoryState(AppServices& services, QObject* parent) : QObject(parent) {
    setServices(&services);
}

void DataChangeHistoryState::setServices(AppServices* services) {
    if (_services == services) return;
    _services = services;
    if (_services) {
        connect(&_services->repository(), &ApiRepoProvider::changed, this, &DataChangeHistoryState::reload);
        connect(&_services->users(), &UserProvider::changed, this, &DataChangeHistoryState::reload);
    }
    emit changed();
}

void DataChangeHistoryState::componentComplete() {
    if (_autoLoad) reload();
}

void DataChangeHistoryState::reload() {
    if (!_services) return;
    _reload.request([this] { return _load(); }, [this] { emit loaded(); });
}

QString DataChangeHistoryState::stateText(const std::optional<QString>& state) {
    const QString s = state.value_or(QString());
    const char* key = s == QLatin1String("new")        ? "onVerification"
                      : s == QLatin1String("declined") ? "verificationDeclined"
                      : s == QLatin1String("approved") ? "verificationPassed"
                                                       : nullptr;
    return key ? trText(key) : QString();
}

QCoro::Task<> DataChangeHistoryState::_load() {
    _loading = true;
    emit changed();
    auto requestsTask = whileAlive(this, _services->repository().getPdnRequests());
    std::optional<std::vector<Pdn>> requests = co_await requestsTask;
    _failed = !requests;
    _rows.clear();
    if (requests)
        for (const Pdn& p : *requests) {
            const QString brief = p.brief.value_or(QString());
            _rows << QVariantMap{{QStringLiteral("title"),
                                  brief.isEmpty() && !p.brief ? trText("changeData") : shownText(brief)},
                                 {QStringLiteral("message"), shownText(p.message)},
                                 {QStringLiteral("date"), p.getDate()},
                                 {QStringLiteral("state"), stateText(p.state)}};
        }
    _loading = false;
    emit changed();
}

}  // namespace darnovi
