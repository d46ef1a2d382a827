#include "profile/pdn_change_state.h"

#include <QPointer>

#include "api/api_repo_provider.h"

namespace darnovi {

QCoro::Task<bool> PdnChangeState::send(ApiRepoProvider& repository, QList<QPair<QString, QString>> changes) {
    _inProgress = true;
    emit changed();
    QPointer<PdnChangeState> self(this);
    auto sending = repository.createPdnRequest(std::move(changes));
    const bool accepted = co_await sending;
    if (self) {
        _inProgress = false;
        emit changed();
    }
    co_return accepted;
}

}  // namespace darnovi
