#include "marks/mark_queue.h"

#include "api/api_repo_provider.h"
#include "common/wait_gate.h"
#include "models/decode.h"
#include "platform/console.h"

namespace darnovi {

MarkQueue& MarkQueue::instance() {
    // Never destroyed: a run may still hold it when the program ends.
    static MarkQueue* queue = new MarkQueue(MarksDataBaseService::instance());
    return *queue;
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

StoreResult MarkQueue::remove(const MarkRequest& mark) {
    // The file keeps each record as it was written (a whole-number coordinate stays whole), so the entry is
    // found by what it reads as.
    const Json wanted = mark.toJson();
    for (const Json& entry : _store.queue()) {
        Decoded<MarkRequest> queued = decodeValue<MarkRequest>(entry);
        if (!queued || queued.value->toJson() != wanted) continue;
        const Json raw = entry;  // the store's entry goes away with the removal
        return _store.removeRequest(raw);
    }
    return {};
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

    const QPointer<ApiRepoProvider> repository(&api);
    const QPointer<QObject> owner(options.owner);
    const bool owned = options.owner != nullptr;
    const auto stopped = [&] { return !repository || (owned && !owner); };

    try {
        const std::vector<MarkRequest> marks = this->marks();
        result.queued = marks.size();
        for (const MarkRequest& mark : marks) {
            if (stopped()) break;
            auto send = repository->sendMark(mark);
            const int status = co_await send;
            ++result.tried;
            // A delivered mark leaves the queue even when the owner went meanwhile: sent again, the server
            // would count it twice.
            if (status == 200) {
                const StoreResult removed = remove(mark);
                if (!removed.ok) consoleLine(QStringLiteral("Mark queue: ") + removed.error);
                ++result.delivered;
            } else if (status == 401 && options.stopOnUnauthorized) {
                result.unauthorized = true;
                break;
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
    _setResending(false);
    co_return result;
}

}  // namespace darnovi
