#include "profile/notification_settings_state.h"

#include <QVariantMap>

#include "api/api_repo_provider.h"
#include "common/shown_text.h"
#include "common/while_alive.h"
#include "shell/shell_services.h"
#include "shell/widgets/toast_utils.h"

namespace darnovi {

NotificationSettingsState::NotificationSettingsState(AppServices& services, QObject* parent)
    : QObject(parent) {
    setServices(&services);
}

void NotificationSettingsState::setServices(AppServices* services) {
    if (_services == services) return;
    disconnect(_repoWatch);
    _services = services;
    if (_services)
        _repoWatch = connect(&_services->repository(), &ApiRepoProvider::changed, this,
                             &NotificationSettingsState::reload);
    emit changed();
}

void NotificationSettingsState::componentComplete() {
    if (_autoLoad) reload();
}

void NotificationSettingsState::reload() {
    if (!_services) return;
    _reload.request([this] { return _load(); }, [this] { emit loaded(); });
}

QCoro::Task<> NotificationSettingsState::_load() {
    _loading = true;
    emit changed();
    ApiRepoProvider& api = _services->repository();
    if (_types.empty()) {
        auto typesTask = whileAlive(this, api.pushTypes());
        std::optional<std::vector<PushType>> types = co_await typesTask;
        if (types) _types.insert(_types.end(), types->begin(), types->end());
    }
    if (_subs.empty()) {
        auto subsTask = whileAlive(this, api.pushSubs());
        std::optional<std::vector<PushSub>> subs = co_await subsTask;
        if (subs) _subs.insert(_subs.end(), subs->begin(), subs->end());
    }
    _loading = false;
    emit changed();
}

const PushSub* NotificationSettingsState::liveSubOf(const std::vector<PushSub>& subs,
                                                    const QString& typeUuid) {
    for (const PushSub& sub : subs)
        if (sub.isLive() && sub.messageType.value_or(QString()) == typeUuid) return &sub;
    return nullptr;
}

void NotificationSettingsState::eraseLive(const QString& subUuid, const QString& typeUuid) {
    for (auto it = _subs.begin(); it != _subs.end(); ++it)
        if (it->isLive() && it->uuid.value_or(QString()) == subUuid &&
            it->messageType.value_or(QString()) == typeUuid) {
            _subs.erase(it);
            return;
        }
}

QVariantList NotificationSettingsState::rows() const {
    QVariantList out;
    for (const PushType& type : _types) {
        const QString uuid = type.uuid.value_or(QString());
        out << QVariantMap{{QStringLiteral("uuid"), uuid},
                           {QStringLiteral("name"), shownText(type.name)},
                           {QStringLiteral("on"), liveSubOf(_subs, uuid) != nullptr}};
    }
    return out;
}

bool NotificationSettingsState::toggle(int index) {
    if (_busy || !_services || index < 0 || index >= int(_types.size())) return false;
    toggleTask(index);
    return true;
}

QCoro::Task<> NotificationSettingsState::toggleTask(int index) {
    if (_busy || !_services || index < 0 || index >= int(_types.size())) co_return;
    _busy = true;
    emit changed();
    const QString typeUuid = _types[std::size_t(index)].uuid.value_or(QString());
    bool ok = false;
    try {
        if (liveSubOf(_subs, typeUuid)) {
            // Off: every live subscription of the type goes, so the server holds none afterwards.
            ok = true;
            while (ok) {
                const PushSub* live = liveSubOf(_subs, typeUuid);
                if (!live) break;
                const QString subUuid = live->uuid.value_or(QString());
                auto deleting = whileAlive(this, _services->repository().deletePushSub(subUuid));
                ok = co_await deleting;
                if (ok) eraseLive(subUuid, typeUuid);
            }
        } else {
            auto subscribing = whileAlive(this, _services->repository().subToPushType(typeUuid));
            std::optional<PushSub> created = co_await subscribing;
            ok = created.has_value();
            if (created) {
                // The server accepted the subscription: it is live whatever the answer says of it.
                created->deleted = 0;
                _subs.push_back(std::move(*created));
            }
        }
    } catch (const OwnerGone&) {
        co_return;
    }
    _busy = false;
    emit changed();
    if (!ok) _services->toast().show(trText("error"));
    emit toggled(ok);
    if (ok) reload();  // the rebuild after a confirmed change
}

}  // namespace darnovi
