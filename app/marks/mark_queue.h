#pragma once
// The offline mark queue as one service: the only owner of "marks.json" (over MarksDataBaseService, which
// nothing else reads or writes) and of the resend run. The mark flow queues an undelivered mark here, the
// dashboard's 5 s timer and the background resend task send the queue again through resend(), the hard logout
// asks it to empty itself (Session::emptyMarkQueue, set by whoever made the queue), and the screens follow
// count().
//
// A resend run tries each mark that is queued when it begins once, oldest first and strictly one after the
// other; a mark the server accepted (200, also its 403 and 422 answers, see ApiRepoProvider::sendMark) leaves
// the queue at once, and its removal is on disk before the next mark goes (a kill between the server's answer
// and that one journal line is the only way a mark goes twice); any other answer leaves it for a later run.
// Marks queued during a run wait for the next. Only one run goes at a time: a run asked for while one is
// under way does not start, or, when asked so, follows it. A run may be bounded in time (the logout's last
// try): no mark goes once its time has passed, and a send in flight is cut when it comes.
//
// A fresh mark is queued before its first send leaves (addInFlight), so that a program ended during that
// send (a closed window, a kill, a power cut) still has it in marks.json and sends it after its next start.
// While that send is under way the mark is "in flight" (kept in memory only, never in the file): every
// resend run passes it by, and count() and marks() leave it out, so that the screens show the queue as
// they would without it; endInFlight takes it out of the queue when the server accepted it, or leaves it
// queued for the next run.
//
// The queue loads marks.json off the UI thread (the store's worker reads and decodes it) the first time it is
// needed: loadAsync, or any of add, remove, empty and resend. Until it is loaded the queue shows no marks and
// says so (`loaded`); whatever is asked of it meanwhile waits for the load and then goes in the order it was
// asked, so that no mark is appended to (or removed from) a queue not yet read, and a resend sees the marks
// queued before it was asked for.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <coroutine>
#include <deque>

#include <cstddef>
#include <optional>
#include <vector>

#include "models/mark.h"
#include "storage/local_stores.h"

namespace darnovi {

class ApiRepoProvider;
class TimeSource;

// How one resend run of the queue goes (MarkQueue::resend).
struct MarkResendOptions {
    // The pause after each mark tried (also after the last one); none when 0.
    int pauseMs = 0;
    // A 401 (the access token refused) ends the run at once, without the pause, and the marks not yet
    // tried stay queued; the caller signs out. Otherwise a 401 is one more refusal and the run goes on.
    bool stopOnUnauthorized = false;
    // The run ends at its next step once this object is gone (a closed screen); none: the run goes on.
    QObject* owner = nullptr;
    // A bound on the whole run, counted on `time` from the call (both given, or neither): no mark goes once
    // it has passed, and each send may take only what is left of it (its time-out cut to that). 0: none.
    int withinMs = 0;
    TimeSource* time = nullptr;
    // A run under way is waited for (within the bound) and this one follows it; otherwise a run asked for
    // while one is under way does not start.
    bool afterRunning = false;
};

// What one resend run did.
struct MarkResendResult {
    bool started = false;    // false: another run was under way, or the queue closed before it loaded
    std::size_t queued = 0;  // the marks queued when the run began
    std::size_t tried = 0;   // the marks sent
    std::size_t delivered = 0;
    bool unauthorized = false;  // the run ended at a 401 (stopOnUnauthorized)
    bool outOfTime = false;     // the bound passed before every mark was tried (withinMs)
    // Every mark queued at the start was delivered (also true for an empty queue).
    bool allDelivered() const { return started && delivered == queued; }
};

class MarkQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The mark queue is a service of the program")
    // The number of queued marks (not those whose first send is under way); changes with every mark queued
    // or removed, with a first send that ends unaccepted, and with the hard logout.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool resending READ isResending NOTIFY resendingChanged)
    // marks.json was read: until then the queue holds nothing, whatever the file holds.
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)

public:
    using ResendOptions = MarkResendOptions;
    using ResendResult = MarkResendResult;

    // A queue over the given store, which must outlive it. The shell makes the engine's (the one the hard
    // logout empties, see emptyForLogout); tests make their own.
    explicit MarkQueue(MarksDataBaseService& store, QObject* parent = nullptr);
    ~MarkQueue() override;

    // Reads "marks.json" once per process (later calls do nothing). Never fails: a file that cannot be read
    // is moved aside and the queue starts empty; records that cannot be read are set aside one by one.
    // loadAsync reads it on the store's worker and completes when the queue is loaded; load waits for that
    // read on the calling thread (also for one loadAsync began).
    void load();
    QCoro::Task<> loadAsync();
    bool isLoaded() const { return _loaded; }

    // The queued marks, oldest first, less those whose first send is under way.
    std::vector<MarkRequest> marks() const;
    int count() const;
    // Appends the mark and rewrites the file. Not ok when the file was not written (the mark then stays
    // queued in memory and goes to the file with the next write). The count changes at once (once the queue
    // is loaded: add loads it first, addAsync waits for the load); addAsync completes when the file is
    // written (on a worker thread), add waits for it.
    StoreResult add(const MarkRequest& mark);
    QCoro::Task<StoreResult> addAsync(MarkRequest mark);
    // Removes the first queued mark equal to the given one; the removal is on disk when it completes.
    StoreResult remove(const MarkRequest& mark);
    QCoro::Task<StoreResult> removeAsync(MarkRequest mark);
    // A fresh mark before its first send: noted as in flight, then appended once the queue is loaded;
    // completes when the file is written. Not ok when the file was not written (the mark stays queued in
    // memory and goes to the file with the next write), or when the queue took nothing ("the mark queue is
    // closed": it is going away, or the load of marks.json broke off); the mark is then only in its send, and
    // an unaccepted send leaves nothing queued. Resend runs pass it by until endInFlight.
    QCoro::Task<StoreResult> addInFlight(MarkRequest mark);
    // The first send of a mark from addInFlight ended: accepted, it leaves the queue (on disk when this
    // completes); otherwise it stays queued as any other mark, and the next run sends it.
    QCoro::Task<StoreResult> endInFlight(MarkRequest mark, bool accepted);
    // Empties the queue and writes "[]" (the hard logout).
    QCoro::Task<StoreResult> empty();
    // What the hard logout asks of the queue (Session::emptyMarkQueue): loads it when it was not, then
    // empties it; a failure is printed.
    QCoro::Task<> emptyForLogout();

    // One resend run over `api`, once the queue is loaded; `api` must outlive the run.
    QCoro::Task<ResendResult> resend(ApiRepoProvider& api, ResendOptions options = {});
    bool isResending() const { return _resending; }

signals:
    void countChanged();
    void resendingChanged();
    void loadedChanged();

private:
    // Goes on once the queue is loaded, starting the load when nothing has; those that waited go on in the
    // order they came. False when the queue is going away (or the load ended without a queue).
    QCoro::Task<bool> _ready();
    QCoro::Task<> _runLoad();
    // The store holds the file's marks: the waiting callers go on, then the screens hear of the queue once.
    void _announceLoaded();
    struct LoadWait {
        MarkQueue* queue;
        bool await_ready() const noexcept { return queue->_loaded || queue->_closing; }
        void await_suspend(std::coroutine_handle<> waiter) { queue->_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    void _storeChanged();
    // The store's entry that reads as the mark; none when it is not queued.
    std::optional<nlohmann::ordered_json> _entryOf(const MarkRequest& mark) const;
    // For each entry of the store, whether it is a mark in flight (the first equal entries, one for each
    // mark in flight).
    std::vector<bool> _inFlightEntries() const;
    bool _isInFlight(const nlohmann::ordered_json& entry) const;
    void _setResending(bool resending);
    // Waits for the next change of `resending`, at most `ms` on `time` (none: no limit), or until the queue
    // goes.
    QCoro::Task<> _resendingChangesOr(TimeSource* time, qint64 ms);

    MarksDataBaseService& _store;
    int _count = 0;
    bool _resending = false;
    bool _loaded = false;
    bool _loadRunning = false;
    bool _releasing = false;  // the callers that waited for the load are going on
    bool _closing = false;
    std::deque<std::coroutine_handle<>> _waiters;
    // The marks (as their JSON) whose first send is under way, one element per send.
    std::vector<nlohmann::ordered_json> _inFlight;
};

}  // namespace darnovi
