#pragma once
// The demand loader: one pass fetches the object catalogue when it has to, the owner unit, the employee's
// vacations and marks of the period, the assigned and the market demands, the all-demand list (when the
// filter narrows: the assigned and the market demands asked for without the filter's objects and
// specialities, so that the calendar, which shows that list, keeps every shift of the user whatever the
// market's filter) and the market bids of the open demands, removes the demands that collide with a shift
// assigned to the user, and hands the whole result to DemandsProvider once, at its end (the tab list
// republished only when a diff finds a change). The lists are built and compared on the thread pool; the UI
// thread only sends the requests in order and publishes. The demand market and the shift calendar each run
// one, set up by Options: the market compares shifts by their bounds, the calendar by the spans of their
// intervals and retries a failed pass every 5 s while nothing is loaded.
//
// A pass whose answers are byte for byte those of the last pass that read its answers, with the same inputs
// (the selection, the period, the user, the seen demands), while the holder still holds the lists that pass
// left, reads nothing: it sends the same requests, compares the fingerprints of the answers' bodies, and
// leaves the lists as they are (the 30 s reload of a large market that did not change costs little more than
// its answers' bytes). Any difference reads every answer and runs the whole pass. The pass reads no clock.
//
// A pass fails when no demand list comes back, when the bids of the open demands do not (without them a shift
// the user responded to would show as open), or, when the filter narrows, when either request of the
// all-demand list does not (without it the shifts the user holds outside the filter would leave the calendar,
// and a shift colliding with one of them would be offered); each time an error, no answer or an answer that
// does not read, not an empty list. A failed pass publishes no demand list and leaves no memo. One pass runs
// at a time; a start while one runs (or while a retry waits) is ignored.
//
// An answer that ends the session, to any request of the pass (the catalogue, the owner unit, the absences,
// the marks, the contracts, any demand request, the bids), ends the pass at once: no further request,
// nothing published, and the pass ends as LEFT: a 401 logs out softly and opens "/auth", a 403 about the
// password's expiration opens "/password" (an empty market or schedule from a refused session would pass for
// the user's). Other failures of the catalogue, the owner unit, the absences, the marks and the contracts
// leave their part empty or as it was; any other failure of the pass keeps what is shown. A pass during which
// the session ended elsewhere (any logout, a token refused elsewhere) publishes nothing and ends as LEFT.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

#include "api/api_client.h"
#include "common/time_source.h"
#include "models/absense.h"
#include "models/base_model.h"
#include "models/demand.h"
#include "models/user.h"
#include "state/demands_provider.h"

namespace darnovi {

class AppServices;
class ApiRepoProvider;
struct SeenDemand;

namespace demand_pass {

enum class Overlap { BOUNDS, INTERVALS };

// What the pass takes from the filter: the objects and specialities its demand requests name.
struct Selection {
    bool onlyMyObjects = true;
    QStringList objectUuids;      // checked objects; all of them when none is and onlyMyObjects is on
    QStringList specialityUuids;  // checked specialities
    QStringList catalogueUuids;   // every object of the catalogue while onlyMyObjects is on, else none
    bool narrows = false;         // a selection leaves out part of a catalogue
};

Selection selectionOf(const std::vector<Organization>& organizations,
                      const std::vector<Speciality>& specialities, bool onlyMyObjects);

struct Lists {
    std::vector<Demand> all;     // what the calendar shows: NEW, ASSIGNED or ACCEPTED for the user
    std::vector<Demand> result;  // the tab list before the bids are attached
};

// Keeps the first demand of each uuid, in order (a shift both assigned and on the market comes in both
// answers); demands without a uuid all stay.
void keepFirstOfEachUuid(std::vector<Demand>& demands);

// The filtering and the overlap removal on decoded answers: one demand per uuid (the first), the unit
// filters, the all-demand list and the overlap removal. The all-demand list is the working list while the
// selection does not narrow; when it narrows, `narrowAll` (the answer of the all-demand request; the working
// list when there is none) followed by `marketAll` (the market's answer without the selection) and by the
// working list, one demand per uuid (the first): every shift the user holds, the ones taken on the market
// among them, whatever the selection leaves out. A demand assigned to the user is never dropped; any other is
// dropped when it overlaps a demand assigned to the user. Each demand's dates are read once.
Lists selectAndDropOverlaps(std::vector<Demand> working, std::optional<std::vector<Demand>> narrowAll,
                            const Selection& selection, const User& user, Overlap overlap,
                            std::vector<Demand> marketAll = {});

// The uuids of the result's NEW demands (the demands whose bids are asked for).
QStringList newDemandUuids(const std::vector<Demand>& result, const User& user);

// The bids of the open demands grouped by demand, each group given to the first demand of that uuid.
void attachBids(std::vector<Demand>& result, const std::vector<DemandMarketBid>& bids);

// The employee's vacations among the absences of an answer, in order.
std::vector<Absense> vacationsOf(const RecordList<Absense>& answer, const QString& employeeUuid);

// The fingerprint of what a pass reads its answers with besides the answers: the selection, the owner unit,
// the period, the user, the overlap rule and the seen demands.
quint64 inputsFingerprint(const Selection& selection, const User& user, const std::optional<QString>& owner,
                          const QDateTime& start, const QDateTime& end, Overlap overlap,
                          const std::vector<SeenDemand>& seen);

// A list compared with a held one by the market's rule: the same when both are empty, or when a list diff
// finds no insertion, removal, move or change. A diff that throws counts as a change and says why in
// `problem`.
ComparedDemands compareForTabs(std::vector<Demand> list, DemandList base, QString* problem);

}  // namespace demand_pass

class DemandLoader : public QObject {
    Q_OBJECT
public:
    struct Options {
        demand_pass::Overlap overlap = demand_pass::Overlap::BOUNDS;
        // While DemandsProvider holds nothing loaded, a failed pass runs again after this many ms (0: never).
        int retryWhileEmptyMs = 0;
    };
    static constexpr int kCalendarRetryMs = 5000;
    static Options marketOptions() { return {}; }
    static Options calendarOptions() { return {demand_pass::Overlap::INTERVALS, kCalendarRetryMs}; }

    enum class Outcome {
        PUBLISHED,  // demands came back (published only when they changed)
        FAILED,     // no demand list or no bids came back, or the pass threw; no demand list was published
        LEFT,       // 401 or the password's expiration: the screen is being replaced
    };
    Q_ENUM(Outcome)

    DemandLoader(AppServices& services, Options options, QObject* parent = nullptr);
    ~DemandLoader() override;

    // Starts a pass (full: the screen shows its placeholder meanwhile). False when one runs or a retry waits.
    bool start(bool full);
    bool busy() const { return _busy; }
    bool retryPending() const { return _retry.isActive(); }
    // Counts of passes started (tests watch the calendar's retries with it), and of those that read their
    // demand answers (the others found them unchanged).
    int passesStarted() const { return _passes; }
    int passesRead() const { return _passesRead; }

    // What the absence rule read: `read` for a pass, and the failure of the absence request when it failed.
    struct Vacations {
        DemandPassResult read;
        std::optional<ServerError> error;
    };
    // The absence rule of a pass: when the period's key is lastAbsenseKey nothing is asked and `read` has
    // neither field; otherwise the absences of the period are asked for, and `read.absense` holds the
    // employee's vacations among them (empty when the request failed, `error` then saying why) and, only
    // after a successful request, `read.absenseKey` the period's key. Its other fields stay empty;
    // takeVacations moves the two into a pass. The answer is a value of its own, so a pass that stops
    // meanwhile leaves the request nothing to write to.
    static QCoro::Task<Vacations> fetchVacations(ApiRepoProvider& repository, QString lastAbsenseKey,
                                                 QDate start, QDate end, QString employeeUuid);
    static void takeVacations(Vacations&& read, DemandPassResult& pass);
    // The absence rule on its own, published in `demands` at once (silently, as a pass would). No screen
    // runs it: a failed request leaves the vacations empty, whatever the failure.
    static QCoro::Task<> loadAbsense(ApiRepoProvider& repository, DemandsProvider& demands, QDate start,
                                     QDate end, QString employeeUuid);

signals:
    // Every pass ends with exactly one of these, after DemandsProvider has been updated. `changed` tells
    // whether the tab list was republished.
    void passFinished(bool full, darnovi::DemandLoader::Outcome outcome, bool changed);

private:
    using KeptDemands = BaseModel<KeptAnswer<std::vector<Demand>>>;
    // What the last pass that read its answers read them with: the fingerprints of its inputs and of its
    // answers' bodies (none: no answer; 0: not asked), the demands whose bids it asked for, and the lists the
    // holder held after it.
    struct Memo {
        quint64 inputs = 0;
        std::optional<quint64> assigned, market, all, marketAll, bids;
        QStringList open;
        std::weak_ptr<const std::vector<Demand>> demands, demandsAll;
    };
    // The demand answers of a pass, kept unread while they may be those of the memo, and read once wanted.
    struct Answers {
        KeptDemands assigned, market;
        std::optional<KeptDemands> all, marketAll;  // asked for when the selection narrows
        bool assignedRead = false, marketRead = false;
        std::optional<std::vector<Demand>> working;
        std::vector<Demand> marketPart;
        std::optional<ServerError> error;  // no working list: why
    };
    // The filtering and the overlap removal as the thread pool hands them back, with the comparison of the
    // all-demand list.
    struct Selected {
        demand_pass::Lists lists;
        ComparedDemands all;
        QStringList open;
    };
    // What the fetch gathered: the pass's result, and whether a demand list came back (else the failure).
    struct Fetched {
        DemandPassResult pass;
        bool gotDemands = false;
        std::optional<ServerError> error;
        QString problem;           // a comparison that failed and counted as a change
        std::optional<Memo> memo;  // a pass that read its answers: what it read them with
    };
    // Whether the answer ends the session (a refused token, the password's expiration); its error is then
    // the pass's, which ends there.
    static bool _endsSession(const std::optional<ServerError>& error, Fetched& out);
    template <class T>
    static bool _endsSession(const BaseModel<T>& answer, Fetched& out) {
        return !answer.data && _endsSession(answer.error, out);
    }
    // Whether a request without whose answer the pass fails came back without one (an error, no answer);
    // its error is then the pass's.
    template <class T>
    static bool _failsPass(BaseModel<T>& answer, Fetched& out) {
        if (answer.data) return false;
        out.error = std::move(answer.error);
        return true;
    }
    QCoro::Task<> _run(bool full);
    QCoro::Task<Fetched> _fetch(const User& user);
    // Reads a kept answer; a failure stays the failure.
    static QCoro::Task<BaseModel<std::vector<Demand>>> _read(KeptDemands answer);
    // Reads the assigned demands' answer (once; the pass counts as one that read its answers).
    QCoro::Task<> _readAssigned(Answers& answers);
    // Reads the assigned and the market demands' answers into the working list (once).
    QCoro::Task<> _readWorking(Answers& answers);
    // The filtering and the overlap removal on the working list and the all-demand answer, read here where
    // still kept, on the thread pool; none without a working list (`answers.error` says why).
    QCoro::Task<std::optional<Selected>> _select(Answers& answers, const demand_pass::Selection& selection,
                                                 const User& user);
    // Whether the holder still holds the lists the memo's pass left.
    bool _holdsMemoLists() const;
    void _end(bool full, Outcome outcome, bool changed);

    QPointer<AppServices> _services;
    Options _options;
    bool _busy = false;
    int _passes = 0;
    int _passesRead = 0;
    std::optional<Memo> _memo;
    Countdown _retry;  // on the services' time source
};

}  // namespace darnovi
