#include "marks/mark_queue.h"

#include "api/api_repo_provider.h"
#include "common/time_source.h"
#include "common/wait_gate.h"
#include "models/decode.h"
#include "platform/console.h"

#include <algorithm>
#include <functional>

namespace darnovi {

namespace {
const StoreResult kClosed{false, QStringLiteral("the mark queue is closed")};
// A bounded run sends no mark once less than this is left of its bound: the send in flight was cut at it, or
// an answer could not come in time.
constexpr qint64 kLeastSendMs = 200;
}  // namespace

QCoro::Task<> MarkQueue::emptyForLogout() {
    const QPointer<MarkQueue> self(this);
    auto loading = _ready();
    co_await loading;
    if (!self) co_return;
    // Whatever is still queued here is lost for good: the console says how much.
    if (const int unsent = count(); unsent > 0)
        consoleLine(QStringLiteral("HARD LOGOUT: %1 unsent marks deleted").arg(unsent));
    auto emptying = empty();
    const StoreResult emptied = co_await emptying;
    if (!emptied.ok) consoleException(emptied.error);
}

MarkQueue::MarkQueue(MarksDataBaseService& store, QObject* parent)
    : QObject(parent),
      _store(store),
      _count(static_cast<int>(store.queue().size())),
      _loaded(store.isLoaded()) {
    _store.setChangeListener([this] { _storeChanged(); });
}

MarkQueue::~MarkQueue() {
    _store.setChangeListener({});
    // Whoever still waits for the load goes on now and finds the queue closed; no event loop may run again.
    _closing = true;
    for (std::deque<std::coroutine_handle<>> waiters = std::exchange(_waiters, {});
         const auto waiter : waiters)
        waiter.resume();
}

void MarkQueue::load() {
    if (_loaded || _releasing) return;
    // Takes over a read loadAsync began: the store waits for its worker.
    const StoreResult loaded = _store.loadDB();
    if (!loaded.ok) consoleLine(QStringLiteral("Mark queue: ") + loaded.error);
    _announceLoaded();
}

QCoro::Task<> MarkQueue::loadAsync() {
    auto ready = _ready();
    co_await ready;
}

QCoro::Task<bool> MarkQueue::_ready() {
    if (!_loaded && !_closing && !_loadRunning) {
        if (_store.isLoaded()) {
            _announceLoaded();
        } else {
            _loadRunning = true;
            _runLoad();
        }
    }
    LoadWait waiting{this};
    co_await waiting;
    co_return !_closing && _store.isLoaded();
}

QCoro::Task<> MarkQueue::_runLoad() {
    const QPointer<MarkQueue> self(this);
    try {
        auto loading = _store.loadDBAsync();
        const StoreResult loaded = co_await loading;
        if (!self) co_return;
        if (!loaded.ok) consoleLine(QStringLiteral("Mark queue: ") + loaded.error);
    } catch (const std::exception& e) {
        if (!self) co_return;
        consoleLine(QStringLiteral("Mark queue: marks.json was not read: ") + QString::fromUtf8(e.what()));
    }
    _loadRunning = false;
    // A load that threw leaves the store unloaded: the waiting callers find no queue, the next one tries
    // again.
    if (_store.isLoaded()) {
        _announceLoaded();
    } else {
        _releasing = true;
        for (std::deque<std::coroutine_handle<>> waiters = std::exchange(_waiters, {});
             const auto waiter : waiters)
            waiter.resume();
        _releasing = false;
    }
}

void MarkQueue::_announceLoaded() {
    if (_loaded || _releasing) return;
    const QPointer<MarkQueue> self(this);
    // One after the other in the order they came, each up to its next wait; a caller that comes meanwhile
    // queues behind them. The count stays quiet until they all went on.
    _releasing = true;
    while (self && !_waiters.empty()) {
        const std::coroutine_handle<> waiter = _waiters.front();
        _waiters.pop_front();
        waiter.resume();
    }
    if (!self) return;
    _releasing = false;
    _loaded = true;
    emit loadedChanged();
    _storeChanged();
}

std::vector<bool> MarkQueue::_inFlightEntries() const {
    const std::deque<Json>& queue = _store.queue();
    std::vector<bool> flying(queue.size(), false);
    if (_inFlight.empty()) return flying;
    std::vector<Json> left = _inFlight;
    for (std::size_t i = 0; i < queue.size() && !left.empty(); ++i) {
        const auto it = std::find(left.begin(), left.end(), queue[i]);
        if (it == left.end()) continue;
        flying[i] = true;
        left.erase(it);
    }
    return flying;
}

bool MarkQueue::_isInFlight(const Json& entry) const {
    return std::find(_inFlight.begin(), _inFlight.end(), entry) != _inFlight.end();
}

std::vector<MarkRequest> MarkQueue::marks() const {
    std::vector<MarkRequest> out;
    out.reserve(_store.queue().size());
    const std::vector<bool> flying = _inFlightEntries();
    for (std::size_t i = 0; i < _store.queue().size(); ++i) {
        if (flying[i]) continue;
        // The store holds only entries that read as a mark request.
        Decoded<MarkRequest> request = decodeValue<MarkRequest>(_store.queue()[i]);
        if (request) out.push_back(std::move(*request.value));
    }
    return out;
}

int MarkQueue::count() const {
    const std::vector<bool> flying = _inFlightEntries();
    return static_cast<int>(std::count(flying.begin(), flying.end(), false));
}

StoreResult MarkQueue::add(const MarkRequest& mark) {
    load();
    return _store.addRequest(mark.toJson());
}

QCoro::Task<StoreResult> MarkQueue::addAsync(MarkRequest mark) {
    auto ready = _ready();
    if (!co_await ready) co_return kClosed;
    auto adding = _store.addRequestAsync(mark.toJson());
    const StoreResult added = co_await adding;
    co_return added;
}

QCoro::Task<StoreResult> MarkQueue::addInFlight(MarkRequest mark) {
    // In flight before it is in the store: a run that starts meanwhile never finds it there unmarked.
    _inFlight.push_back(mark.toJson());
    auto adding = addAsync(std::move(mark));
    const StoreResult added = co_await adding;
    co_return added;
}

QCoro::Task<StoreResult> MarkQueue::endInFlight(MarkRequest mark, bool accepted) {
    const QPointer<MarkQueue> self(this);
    const Json flying = mark.toJson();
    StoreResult result;
    if (accepted) {
        // Out of the store before it is no longer in flight, so that no run sends it in between. A removal
        // that failed still ends the flight: the mark goes again rather than never.
        try {
            auto removing = removeAsync(std::move(mark));
            result = co_await removing;
        } catch (const std::exception& e) {
            result = StoreResult{false, QString::fromUtf8(e.what())};
        }
        if (!self) co_return result;
    }
    if (const auto it = std::find(_inFlight.begin(), _inFlight.end(), flying); it != _inFlight.end())
        _inFlight.erase(it);
    _storeChanged();
    co_return result;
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
    load();
    const std::optional<Json> entry = _entryOf(mark);
    return entry ? _store.removeRequest(*entry) : StoreResult{};
}

QCoro::Task<StoreResult> MarkQueue::removeAsync(MarkRequest mark) {
    auto ready = _ready();
    if (!co_await ready) co_return kClosed;
    std::optional<Json> entry = _entryOf(mark);
    if (!entry) co_return StoreResult{};
    auto removing = _store.removeRequestAsync(std::move(*entry));
    const StoreResult removed = co_await removing;
    co_return removed;
}

QCoro::Task<StoreResult> MarkQueue::empty() {
    // Emptied before it was read, the queue would take the file's marks back at its load.
    auto ready = _ready();
    if (!co_await ready) co_return kClosed;
    auto cleaning = _store.cleanDBAsync();
    const StoreResult cleaned = co_await cleaning;
    co_return cleaned;
}

void MarkQueue::_storeChanged() {
    if (!_loaded) return;  // the screens hear of the queue once it is loaded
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

QCoro::Task<> MarkQueue::_resendingChangesOr(TimeSource* time, qint64 ms) {
    return waitWhileAlive(this, [this, time, ms](WaitGate& gate) -> std::shared_ptr<void> {
        WaitGate* waiting = &gate;
        connect(this, &MarkQueue::resendingChanged, waiting, [waiting] { waiting->finish(); });
        if (!time) return {};
        return std::shared_ptr<TimeSource::Pending>(
            time->callAfter(static_cast<int>(ms), [waiting] { waiting->finish(); }));
    });
}

QCoro::Task<MarkQueue::ResendResult> MarkQueue::resend(ApiRepoProvider& api, ResendOptions options) {
    ResendResult result;
    // The queue goes with its engine; a run that outlives it stops where it stands.
    const QPointer<MarkQueue> self(this);
    TimeSource* const time = options.withinMs > 0 ? options.time : nullptr;
    const qint64 deadlineMs = time ? time->nowMs() + options.withinMs : 0;
    // The milliseconds left of the bound, 0 once it has passed; -1 without a bound.
    const std::function<qint64()> leftMs = [&]() -> qint64 {
        return time ? std::max<qint64>(deadlineMs - time->nowMs(), 0) : -1;
    };
    // A run under way ends first (or the bound passes, or the queue goes).
    while (self && _resending && options.afterRunning && leftMs() != 0) {
        auto change = _resendingChangesOr(time, leftMs());
        co_await change;
    }
    if (!self) co_return result;
    if (_resending) {
        result.outOfTime = options.afterRunning;
        co_return result;
    }
    _setResending(true);
    result.started = true;

    const QPointer<ApiRepoProvider> repository(&api);
    const QPointer<QObject> owner(options.owner);
    const bool owned = options.owner != nullptr;
    const std::function<bool()> stopped = [&] { return !self || !repository || (owned && !owner); };

    // The run counts the marks queued before it was asked for, so it waits for the load like any caller.
    auto ready = _ready();
    const bool loaded = co_await ready;
    if (!self) co_return result;
    if (!loaded) {
        _setResending(false);
        result.started = false;
        co_return result;
    }

    try {
        // Mark by mark from the store, so that a run costs the same per mark whatever the queue's length.
        // The marks before `next` were tried in this run and stay queued; marks queued meanwhile go behind.
        const std::size_t queued = _store.queue().size();
        // A mark whose first send is under way is not this run's to send.
        result.queued = static_cast<std::size_t>(count());
        std::size_t next = 0;
        for (std::size_t step = 0; step < queued; ++step) {
            if (stopped()) break;
            if (next >= _store.queue().size()) break;  // emptied meanwhile (the hard logout)
            if (const qint64 left = leftMs(); left >= 0 && left < kLeastSendMs) {
                result.outOfTime = true;
                break;
            }
            const Json entry = _store.queue()[next];
            Decoded<MarkRequest> mark = decodeValue<MarkRequest>(entry);
            // The store holds only marks that read; a mark whose first send is under way is passed by.
            if (!mark || _isInFlight(entry)) {
                ++next;
                continue;
            }
            const qint64 left = leftMs();
            auto send = repository->sendMark(*mark.value, left > 0 ? static_cast<int>(left) : 0);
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
                const qint64 left = leftMs();
                if (left == 0) continue;  // the next step ends the run
                const int pauseMs =
                    left > 0 ? static_cast<int>(std::min<qint64>(options.pauseMs, left)) : options.pauseMs;
                auto pause = sleepWhileAlive(owned ? owner.data() : this, pauseMs);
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
