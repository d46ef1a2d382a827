#pragma once
// The demand loader: one pass fetches the object catalogue when it has to, the owner unit, the employee's
// vacations and marks of the period, the assigned and the market demands, the all-demand list and the market
// bids of the open demands, removes the demands that collide with a shift assigned to the user, and publishes
// the result in DemandsProvider only when a diff finds a change. The demand market and the shift calendar
// each run one, set up by Options: the market compares shifts by their bounds, the calendar by the spans of
// their intervals and retries a failed pass every 5 s while nothing is loaded.
//
// One pass runs at a time; a start while one runs (or while a retry waits) is ignored. A 401 logs out softly
// and opens "/auth"; a 403 about the password's expiration opens "/password"; other failures keep what is
// shown.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

#include "models/base_model.h"
#include "models/demand.h"
#include "models/user.h"
#include "common/time_source.h"

namespace darnovi {

class AppServices;

namespace demand_pass {

enum class Overlap { BOUNDS, INTERVALS };

// What the pass takes from the filter (step 3).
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

// Steps 9 and 10 on decoded answers: one demand per uuid (the first), the unit filters, the all-demand list
// (from `narrowAll`, the answer of the all-demand request when the selection narrows, else the working list)
// and the overlap removal. A demand assigned to the user is never dropped; any other is dropped when it
// overlaps a demand assigned to the user. Each demand's dates are read once.
Lists selectAndDropOverlaps(std::vector<Demand> working, std::optional<std::vector<Demand>> narrowAll,
                            const Selection& selection, const User& user, Overlap overlap);

// The uuids of the result's NEW demands (the demands whose bids are asked for).
QStringList newDemandUuids(const std::vector<Demand>& result, const User& user);

// Step 11: the bids grouped by demand, each group given to the first demand of that uuid.
void attachBids(std::vector<Demand>& result, const std::vector<DemandMarketBid>& bids);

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
        FAILED,     // no demand list came back, or the pass threw; nothing was published
        LEFT,       // 401 or the password's expiration: the screen is being replaced
    };
    Q_ENUM(Outcome)

    DemandLoader(AppServices& services, Options options, QObject* parent = nullptr);
    ~DemandLoader() override;

    // Starts a pass (full: the screen shows its placeholder meanwhile). False when one runs or a retry waits.
    bool start(bool full);
    bool busy() const { return _busy; }
    bool retryPending() const { return _retry.isActive(); }
    // Counts of passes started (tests watch the calendar's retries with it).
    int passesStarted() const { return _passes; }

signals:
    // Every pass ends with exactly one of these, after DemandsProvider has been updated. `changed` tells
    // whether the tab list was republished.
    void passFinished(bool full, darnovi::DemandLoader::Outcome outcome, bool changed);

private:
    QCoro::Task<> _run(bool full);
    QCoro::Task<BaseModel<std::vector<Demand>>> _fetch(const User& user);
    bool _publish(std::vector<Demand> list);
    void _end(bool full, Outcome outcome, bool changed);

    QPointer<AppServices> _services;
    Options _options;
    bool _busy = false;
    int _passes = 0;
    Countdown _retry;  // on the services' time source
};

}  // namespace darnovi
