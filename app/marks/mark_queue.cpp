#include "marks/mark_queue.h"

#include "api/api_repo_provider.h"
#include "common/wait_gate.h"
#include "models/decode.h"
#include "platform/console.h"

namespace darnovi {

QCoro::Task<> MarkQueue::emptyForLogout() {
    load();
    auto emptying = empty();
    const StoreResult emptied = co_await emptying;
    if (!emptied.ok) consoleException(emptied.error);
}

MarkQueue::MarkQueue(MarksDataBaseService& store, QObject* parent)
    : QObject(parent), _store(store), _count(static_cast<int>(store.queue().size())) {
    _store.setChangeListener([this] { _storeChanged(); });
}

MarkQueue::~MarkQueue() {
    _store.setChangeListener({});
}

void MarkQueue::load() {
    if (_store.isLoaded()) return;
    const StoreResult loaded = _store.loadDB();
    if (!loaded.ok) consoleLine(QStringLiteral("Mark queue: ") + loaded.error);
}

std::vector<MarkRequest> MarkQueue::marks() const {
    std::vector<MarkRequest> out;
    out.reserve(_store.queue().size());
    for (const Json& entry : _store.queue()) {
        // The store holds only entries that read as a mark request.
        Decoded<MarkRequest> request = decodeValue<MarkRequest>(entry);
        if (request) out.push_back(std::move(*request.value));
    }
    return out;
}

int MarkQueue::count() const {
    return static_cast<int>(_store.queue().size());
}

StoreResult MarkQueue::add(const MarkRequest& mark) {
    return _store.addRequest(mark.toJson());
}

QCoro::Task<StoreResult> MarkQueue::addAsync(MarkRequest mark) {
    auto adding = _store.addRequestAsync(mark.toJson());
    const StoreResult added = co_await adding;
    co_return added;
}

std::optional<Json> MarkQueue::_entryOf(const MarkRequest& mark) const {
    // The file keeps each record as it was written (a whole-number coordinate stays whole), so the entry is
    // found by what it reads as.
    const Json wanted = mark.toJson();
    for (const Json& entry : _store.queue()) {
        Decoded<MarkRequest> queued = decodeValue<MarkRequest>(entry);
        if (queued && queued.value->toJson() == wanted) return entry;
    }
    return std::nullopt;
}

StoreResult MarkQueue::remove(const MarkRequest& mark) {
    const std::optional<Json> entry = _entryOf(mark);
    return entry ? _store.removeRequest(*entry) : StoreResult{};
}

QCoro::Task<StoreResult> MarkQueue::removeAsync(MarkRequest mark) {
    std::optional<Json> entry = _entryOf(mark);
    if (!entry) co_return StoreResult{};
    auto removing = _store.removeRequestAsync(std::move(*entry));
    const StoreResult removed = co_await removing;
    co_return removed;
}

QCoro::Task<StoreResult> MarkQueue::empty() {
    auto cleaning = _store.cleanDBAsync();
    const StoreResult cleaned = co_await cleaning;
    co_return cleaned;
}

void MarkQueue::_storeChanged() {
    const int now = count();
    if (now == _count) return;
    _count = now;
    emit countChanged();
}

void MarkQueue::_setResending(bool resending) {
    if (_resending == resending) return;
    _resending = resending;
    emit resendingChanged();
}

QCoro::Task<MarkQueue::ResendResult> MarkQueue::resend(ApiRepoProvider& api, ResendOptions options) {
    ResendResult result;
    if (_resending) co_return result;
    _setResending(true);
    result.started = true;

    // The queue goes with its engine; a run that outlives it stops where it stands.
    const QPointer<MarkQueue> self(this);
    const QPointer<ApiRepoProvider> repository(&api);
    const QPointer<QObject> owner(options.owner);
    const bool owned = options.owner != nullptr;
    const auto stopped = [&] { return !self || !repository || (owned && !owner); };

    try {
        // Mark by mark from the store, so that a run costs the same per mark whatever the queue's length.
        // The marks before `next` were tried in this run and stay queued; marks queued meanwhile go behind.
        const std::size_t queued = _store.queue().size();
        result.queued = queued;
        std::size_t next = 0;
        for (std::size_t step = 0; step < queued; ++step) {
            if (stopped()) break;
            if (next >= _store.queue().size()) break;  // emptied meanwhile (the hard logout)
            const Json entry = _store.queue()[next];
            Decoded<MarkRequest> mark = decodeValue<MarkRequest>(entry);
            if (!mark) {  // the store holds only marks that read
                ++next;
                continue;
            }
            auto send = repository->sendMark(*mark.value);
            const int status = co_await send;
            if (!self) co_return result;
            ++result.tried;
            // A delivered mark leaves the queue even when the owner went meanwhile: sent again, the server
            // would count it twice. Its removal is on disk before the next mark goes.
            if (status == 200) {
                auto removing = _store.removeRequestAsync(entry);
                const StoreResult removed = co_await removing;
                if (!removed.ok) consoleLine(QStringLiteral("Mark queue: ") + removed.error);
                ++result.delivered;
            } else {
                ++next;
                if (status == 401 && options.stopOnUnauthorized) {
                    result.unauthorized = true;
                    break;
                }
            }
            if (options.pauseMs > 0) {
                if (stopped()) break;
                auto pause = sleepWhileAlive(owned ? owner.data() : this, options.pauseMs);
                co_await pause;
            }
        }
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Mark queue: the resend ended early: ") + QString::fromUtf8(e.what()));
    }
    if (self) _setResending(false);
    co_return result;
}

}  // namespace darnovi
