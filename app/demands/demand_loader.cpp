#include "demands/demand_loader.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "api/api_repo_provider.h"
#include "common/off_thread.h"
#include "common/while_alive.h"
#include "demands/demand_diff.h"
#include "models/dates.h"
#include "platform/console.h"
#include "shell/app_services.h"
#include "shell/session_end.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

namespace darnovi {

namespace demand_pass {

namespace {

bool fitsAnyTab(const Demand& d, const User& user) {
    const std::optional<DemandType> type = d.getDemandType(user);
    return type == DemandType::NEW || type == DemandType::ACCEPTED || type == DemandType::ASSIGNED;
}

bool assignedTo(const Demand& d, const User& user) {
    return user.employee_uuid && d.assigned_employee_uuid == user.employee_uuid;
}

// A demand's bounds read once, in ms since the epoch; none when either end does not parse.
struct Span {
    qint64 begin = 0;
    qint64 end = 0;
};

std::optional<Span> boundsSpan(const Demand& d) {
    if (!d.bounds) return std::nullopt;
    const auto begin = dates::parseIso(d.bounds->begin);
    const auto end = dates::parseIso(d.bounds->end);
    if (!begin || !end) return std::nullopt;
    return Span{begin->toMSecsSinceEpoch(), end->toMSecsSinceEpoch()};
}

// Bounds::intersect on spans read once: equal ranges overlap; otherwise both need a positive length and each
// must begin strictly before the other ends (ranges that only touch do not overlap).
bool boundsOverlap(const Span& a, const Span& b) {
    if (a.begin == b.begin && a.end == b.end) return true;
    if (!(a.begin < a.end) || !(b.begin < b.end)) return false;
    return a.begin < b.end && b.begin < a.end;
}

}  // namespace

Selection selectionOf(const std::vector<Organization>& organizations,
                      const std::vector<Speciality>& specialities, bool onlyMyObjects) {
    Selection s;
    s.onlyMyObjects = onlyMyObjects;
    for (const Organization& o : organizations)
        if (o.checked.value_or(false) && o.uuid) s.objectUuids << *o.uuid;
    if (onlyMyObjects && s.objectUuids.isEmpty())
        for (const Organization& o : organizations)
            if (o.uuid) s.objectUuids << *o.uuid;
    for (const Speciality& sp : specialities)
        if (sp.checked.value_or(false) && sp.uuid) s.specialityUuids << *sp.uuid;
    if (onlyMyObjects)
        for (const Organization& o : organizations)
            if (o.uuid) s.catalogueUuids << *o.uuid;
    s.narrows = (!s.objectUuids.isEmpty() && s.objectUuids.size() != qsizetype(organizations.size())) ||
                (!s.specialityUuids.isEmpty() && s.specialityUuids.size() != qsizetype(specialities.size()));
    return s;
}

void keepFirstOfEachUuid(std::vector<Demand>& demands) {
    QSet<QString> seen;
    seen.reserve(qsizetype(demands.size()));
    std::erase_if(demands, [&seen](const Demand& d) {
        if (!d.uuid) return false;
        if (seen.contains(*d.uuid)) return true;
        seen.insert(*d.uuid);
        return false;
    });
}

Lists selectAndDropOverlaps(std::vector<Demand> working, std::optional<std::vector<Demand>> narrowAll,
                            const Selection& selection, const User& user, Overlap overlap,
                            std::vector<Demand> marketAll) {
    keepFirstOfEachUuid(working);
    std::vector<Demand> all = narrowAll ? std::move(*narrowAll) : working;
    if (selection.narrows) {
        // The shifts the selection leaves out of the working list stay in the all-demand list: the market's
        // (the all-demand request asks for the owner unit's alone), and those of the working list besides.
        all.insert(all.end(), std::make_move_iterator(marketAll.begin()),
                   std::make_move_iterator(marketAll.end()));
        if (narrowAll) all.insert(all.end(), working.begin(), working.end());
    }
    if (narrowAll || selection.narrows) keepFirstOfEachUuid(all);
    auto unitIn = [](const QSet<QString>& uuids) {
        return
            [&uuids](const Demand& d) { return !(d.unit && d.unit->uuid && uuids.contains(*d.unit->uuid)); };
    };
    if (selection.onlyMyObjects) {
        if (!selection.objectUuids.isEmpty()) {
            const QSet<QString> objects(selection.objectUuids.begin(), selection.objectUuids.end());
            std::erase_if(working, unitIn(objects));
        }
        if (!selection.catalogueUuids.isEmpty()) {
            const QSet<QString> catalogue(selection.catalogueUuids.begin(), selection.catalogueUuids.end());
            std::erase_if(all, unitIn(catalogue));
        }
    }
    std::erase_if(all, [&user](const Demand& d) { return !fitsAnyTab(d, user); });

    // The shifts assigned to the user, each read once.
    struct Own {
        const Demand* demand;
        std::optional<Span> span;
    };
    std::vector<Own> own;
    for (const Demand& a : all) {
        if (!assignedTo(a, user)) continue;
        own.push_back({&a, overlap == Overlap::BOUNDS ? boundsSpan(a) : std::nullopt});
    }

    // The result is the working list itself, less what is dropped (a second list of every demand would
    // stand beside it until the end: 17 MB at 20,000 demands).
    std::erase_if(working, [&](const Demand& d) {
        if (!fitsAnyTab(d, user)) return true;
        if (assignedTo(d, user) || own.empty()) return false;
        // Set by an assignment, not from a conditional expression: g++ 12 takes the value read from the
        // latter behind its check for one that may be uninitialised.
        std::optional<Span> span;
        if (overlap == Overlap::BOUNDS) span = boundsSpan(d);
        for (const Own& a : own) {
            if (a.demand->uuid == d.uuid) continue;
            const bool hit = overlap == Overlap::BOUNDS ? (span && a.span && boundsOverlap(*a.span, *span))
                                                        : a.demand->intersect(d);
            if (hit) return true;
        }
        return false;
    });
    Lists out;
    out.result = std::move(working);
    out.all = std::move(all);
    return out;
}

QStringList newDemandUuids(const std::vector<Demand>& result, const User& user) {
    QStringList out;
    for (const Demand& d : result)
        if (d.uuid && d.getDemandType(user) == DemandType::NEW) out << *d.uuid;
    return out;
}

void attachBids(std::vector<Demand>& result, const std::vector<DemandMarketBid>& bids) {
    QHash<QString, std::vector<DemandMarketBid>> groups;
    QStringList order;
    for (const DemandMarketBid& bid : bids) {
        if (!bid.demand_uuid) continue;
        auto it = groups.find(*bid.demand_uuid);
        if (it == groups.end()) {
            order << *bid.demand_uuid;
            it = groups.insert(*bid.demand_uuid, {});
        }
        it->push_back(bid);
    }
    QHash<QString, Demand*> firstOf;
    for (Demand& d : result)
        if (d.uuid && !firstOf.contains(*d.uuid)) firstOf.insert(*d.uuid, &d);
    for (const QString& uuid : order) {
        // Bids of a demand the pass does not hold are left out.
        if (Demand* d = firstOf.value(uuid)) d->bids = groups.value(uuid);
    }
}

std::vector<Absense> vacationsOf(const RecordList<Absense>& answer, const QString& employeeUuid) {
    std::vector<Absense> vacations;
    for (const std::optional<Absense>& item : answer) {
        if (item && item->employee_uuid == employeeUuid && item->time_qualifier &&
            item->time_qualifier->isVacation())
            vacations.push_back(*item);
    }
    return vacations;
}

ComparedDemands compareForTabs(std::vector<Demand> list, DemandList base, QString* problem) {
    ComparedDemands out;
    if (base->empty()) {
        out.same = list.empty();
    } else {
        try {
            out.same = !demandListsDiffer(*base, list);
        } catch (const std::exception& e) {
            if (problem) *problem = QString::fromUtf8(e.what());
            out.same = false;
        }
    }
    out.list = std::move(list);
    out.base = std::move(base);
    return out;
}

quint64 inputsFingerprint(const Selection& selection, const User& user, const std::optional<QString>& owner,
                          const QDateTime& start, const QDateTime& end, Overlap overlap,
                          const std::vector<SeenDemand>& seen) {
    size_t h = qHashMulti(0, selection.onlyMyObjects, selection.objectUuids, selection.specialityUuids,
                          selection.catalogueUuids, selection.narrows, user.uuid.value_or(QString()),
                          user.employee_uuid.has_value(), user.employee_uuid.value_or(QString()),
                          owner.has_value(), owner.value_or(QString()), start, end, int(overlap));
    for (const SeenDemand& d : seen) h = qHashMulti(h, d.uid, d.time);
    return quint64(h);
}

// What the pool's comparing step of a pass hands back. A type of this namespace, not of the pass's body: the
// pass's frame keeps it across its waits (see "Coroutines" in ARCHITECTURE.md).
struct ComparedTabs {
    ComparedDemands tabs;
    QString problem;
};

}  // namespace demand_pass

namespace {

// The fingerprint of a kept answer's body; none without an answer.
template <class T>
std::optional<quint64> fingerprintOf(const BaseModel<KeptAnswer<T>>& answer) {
    if (!answer.data) return std::nullopt;
    return answer.data->fingerprint();
}

}  // namespace

QCoro::Task<BaseModel<std::vector<Demand>>> DemandLoader::_read(KeptDemands answer) {
    if (!answer.data) {
        BaseModel<std::vector<Demand>> failed;
        failed.error = std::move(answer.error);
        co_return failed;
    }
    auto reading = ApiRepoProvider::read(std::move(*answer.data));
    BaseModel<std::vector<Demand>> read = co_await reading;
    co_return read;
}

DemandLoader::DemandLoader(AppServices& services, Options options, QObject* parent)
    : QObject(parent), _services(&services), _options(options), _retry(services.timeSource()) {
    connect(&_retry, &Countdown::timeout, this, [this] { start(true); });
}

DemandLoader::~DemandLoader() = default;

bool DemandLoader::start(bool full) {
    if (_busy || !_services) return false;
    if (_retry.isActive()) {
        // A redraw while the failed pass waits for its retry does not start another one.
        return false;
    }
    _busy = true;
    ++_passes;
    runWhileAlive(_run(full));
    return true;
}

QCoro::Task<DemandLoader::Vacations> DemandLoader::fetchVacations(ApiRepoProvider& repository,
                                                                  QString lastAbsenseKey, QDate start,
                                                                  QDate end, QString employeeUuid) {
    Vacations out;
    const QString key = ApiRepoProvider::calcAbsenseKey(start, end);
    if (key == lastAbsenseKey) co_return out;
    auto asking = repository.getAbsense(end, start);
    BaseModel<RecordList<Absense>> result = co_await asking;
    if (!result.data) {
        out.read.absense = std::vector<Absense>();
        out.error = std::move(result.error);
        co_return out;
    }
    auto picking = offThread([answer = std::move(*result.data), employeeUuid] {
        return demand_pass::vacationsOf(answer, employeeUuid);
    });
    out.read.absense = co_await picking;
    out.read.absenseKey = key;
    co_return out;
}

void DemandLoader::takeVacations(Vacations&& vacations, DemandPassResult& pass) {
    DemandPassResult& read = vacations.read;
    if (read.absense) pass.absense = std::move(read.absense);
    if (read.absenseKey) pass.absenseKey = std::move(read.absenseKey);
}

QCoro::Task<> DemandLoader::loadAbsense(ApiRepoProvider& repository, DemandsProvider& demands, QDate start,
                                        QDate end, QString employeeUuid) {
    DemandPassResult pass;
    auto fetching = fetchVacations(repository, demands.lastAbsenseKey(), start, end, employeeUuid);
    takeVacations(co_await fetching, pass);
    demands.publish(std::move(pass));
}

QCoro::Task<> DemandLoader::_run(bool full) {
    const User user = _services->users().user();
    const quint64 session = _services->demands().session();
    Fetched fetched;
    try {
        auto fetching = _fetch(user);
        fetched = co_await fetching;
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        consoleException(QString::fromUtf8(e.what()));
        _end(full, Outcome::FAILED, false);
        co_return;
    }
    if (!_services) co_return;
    DemandsProvider& provider = _services->demands();
    if (provider.session() != session) {
        // The session ended while the pass ran (a logout, a token refused elsewhere): what it gathered, its
        // answers and its failures are that session's; the screen is being replaced.
        consoleLine(QStringLiteral("Demands of an ended session: not taken"));
        _busy = false;
        emit passFinished(full, Outcome::LEFT, false);
        co_return;
    }
    if (!fetched.gotDemands) {
        const SessionEnd end = sessionEndOf(fetched.error);
        if (end != SessionEnd::NONE) {
            // The server ended the session: nothing of the pass is taken, the screen is being replaced.
            leaveEndedSession(*_services, end);
            _busy = false;
            emit passFinished(full, Outcome::LEFT, false);
            co_return;
        }
    }
    if (!fetched.problem.isEmpty()) consoleException(fetched.problem);
    const bool changed = fetched.pass.demands && !(fetched.pass.demands->same &&
                                                   fetched.pass.demands->base == provider.demandsShared());
    // Everything the pass gathered reaches the holder at once, whatever the outcome.
    provider.publish(std::move(fetched.pass));
    if (fetched.memo) {
        fetched.memo->demands = provider.demandsShared();
        fetched.memo->demandsAll = provider.demandsAllShared();
        _memo = std::move(fetched.memo);
    }
    if (fetched.gotDemands) {
        _end(full, Outcome::PUBLISHED, changed);
        co_return;
    }
    const std::optional<ServerError>& error = fetched.error;
    consoleLine(QStringLiteral("Demands not loaded: ") +
                (error ? QString::number(error->code) + QLatin1Char(' ') + error->message
                       : QStringLiteral("no answer")));
    _end(full, Outcome::FAILED, false);
}

bool DemandLoader::_endsSession(const std::optional<ServerError>& error, Fetched& out) {
    if (sessionEndOf(error) == SessionEnd::NONE) return false;
    out.error = error;
    return true;
}

void DemandLoader::_end(bool full, Outcome outcome, bool changed) {
    _busy = false;
    if (outcome == Outcome::FAILED && _options.retryWhileEmptyMs > 0 && _services &&
        !_services->demands().loaded())
        _retry.start(_options.retryWhileEmptyMs);
    emit passFinished(full, outcome, changed);
}

QCoro::Task<DemandLoader::Fetched> DemandLoader::_fetch(const User& userRef) {
    const User user = userRef;
    ApiRepoProvider& repo = _services->repository();
    DemandsProvider& provider = _services->demands();
    const QString employee = user.employee_uuid.value_or(QString());
    Fetched out;
    DemandPassResult& pass = out.pass;

    const UserPreferences prefs = _services->storage().preferences();
    auto reading = whileAlive(this, provider.getOnlyMyObjects(prefs));
    const bool onlyMyObjects = co_await reading;

    // The object catalogue.
    if (onlyMyObjects && provider.organizations().empty()) {
        auto asking = whileAlive(this, repo.getOrganizationsAll());
        BaseModel<std::vector<Organization>> catalogue = co_await asking;
        if (_endsSession(catalogue, out)) co_return out;
        if (catalogue.data) {
            for (Organization& o : *catalogue.data) o.checked = false;
            pass.organizations = std::move(*catalogue.data);
        }
    }
    const std::vector<Organization>& organizations =
        pass.organizations ? *pass.organizations : provider.organizations();
    // The owner unit.
    std::optional<QString> owner = provider.ownerUnitUuid();
    if (!owner) {
        auto asking = whileAlive(this, repo.getOwnerUnit());
        const BaseModel<Unit> unit = co_await asking;
        if (_endsSession(unit, out)) co_return out;
        if (unit.data && unit.data->uuid) owner = pass.ownerUnitUuid = unit.data->uuid;
    }
    // The selection from the filter.
    const demand_pass::Selection selection =
        demand_pass::selectionOf(organizations, provider.specialities(), onlyMyObjects);
    // The vacations.
    const QDate periodStart = provider.date1().date();
    const QDateTime monthStart(QDate(periodStart.year(), periodStart.month(), 1), QTime(0, 0));
    const QDateTime periodEnd = provider.date2();
    {
        auto asking = whileAlive(this, fetchVacations(repo, provider.lastAbsenseKey(), monthStart.date(),
                                                      periodEnd.date(), employee));
        Vacations vacations = co_await asking;
        if (_endsSession(vacations.error, out)) co_return out;
        takeVacations(std::move(vacations), pass);
    }
    // The marks, newest last.
    {
        auto asking = whileAlive(this, repo.getMarks(monthStart.date(), periodEnd.date()));
        BaseModel<RecordList<Mark>> marks = co_await asking;
        if (_endsSession(marks, out)) co_return out;
        std::vector<Mark> list;
        if (marks.data)
            for (auto it = marks.data->rbegin(); it != marks.data->rend(); ++it)
                if (*it) list.push_back(std::move(**it));
        pass.marks = std::move(list);
    }
    // What the answers below are read with besides themselves. While these and every answer so far are those
    // of the last pass that read its answers, the answers wait unread: that pass found what they hold.
    Memo memo;
    memo.inputs =
        demand_pass::inputsFingerprint(selection, user, owner, monthStart, periodEnd, _options.overlap,
                                       _services->storage().seenDemands().records());
    bool same = _memo && _memo->inputs == memo.inputs;
    Answers answers;
    // The assigned demands; a 422 is asked once more without the assignee.
    auto assignedAsking = whileAlive(this, repo.keepDemands(periodEnd, owner, selection.specialityUuids,
                                                            monthStart, selection.objectUuids, employee));
    answers.assigned = co_await assignedAsking;
    if (!answers.assigned.data && answers.assigned.error && answers.assigned.error->code == 422) {
        auto again = whileAlive(this, repo.keepDemands(periodEnd, owner, selection.specialityUuids,
                                                       monthStart, selection.objectUuids, employee, true));
        answers.assigned = co_await again;
    }
    if (_endsSession(answers.assigned, out)) co_return out;
    memo.assigned = fingerprintOf(answers.assigned);
    same = same && memo.assigned == _memo->assigned;
    if (!same) {
        // Read at once, before the next request goes out, as a pass always did.
        auto reading = _readAssigned(answers);
        co_await reading;
    }
    // The market demands of the first customer.
    auto contractsAsking = whileAlive(this, repo.getDemandContracts(monthStart, periodEnd, owner));
    const BaseModel<std::vector<Organization>> customers = co_await contractsAsking;
    if (_endsSession(customers, out)) co_return out;
    std::optional<QString> customer = owner;
    if (customers.data && !customers.data->empty()) customer = customers.data->front().uuid;
    auto marketAsking =
        whileAlive(this, repo.keepDemandsMarket(periodEnd, customer, owner, selection.specialityUuids,
                                                monthStart, selection.objectUuids));
    answers.market = co_await marketAsking;
    if (_endsSession(answers.market, out)) co_return out;
    memo.market = fingerprintOf(answers.market);
    same = same && memo.market == _memo->market;
    if (!same) {
        auto reading = _readWorking(answers);
        co_await reading;
        if (!answers.working) {
            out.error = std::move(answers.error);
            co_return out;
        }
    }

    // The all-demand list: asked for on its own when the selection narrows, the owner unit's demands and
    // then the market's, each as the request of a pass without a selection asks for them (the units of the
    // catalogue, no speciality): the shifts the user took on the market stay in the calendar whatever the
    // market's filter leaves out. Without either answer the pass fails: the list would lose the user's
    // shifts that the filter leaves out, and offer what collides with them.
    if (selection.narrows) {
        auto asking = whileAlive(this, repo.keepDemands(periodEnd, owner, QStringList(), monthStart,
                                                        selection.catalogueUuids, employee));
        answers.all = co_await asking;
        if (_failsPass(*answers.all, out)) co_return out;
        auto marketAllAsking =
            whileAlive(this, repo.keepDemandsMarket(periodEnd, customer, owner, QStringList(), monthStart,
                                                    selection.catalogueUuids));
        answers.marketAll = co_await marketAllAsking;
        if (_failsPass(*answers.marketAll, out)) co_return out;
    }
    memo.all = answers.all ? fingerprintOf(*answers.all) : std::optional<quint64>(0);
    memo.marketAll = answers.marketAll ? fingerprintOf(*answers.marketAll) : std::optional<quint64>(0);
    same = same && memo.all == _memo->all && memo.marketAll == _memo->marketAll;
    std::optional<Selected> selected;
    if (!same) {
        auto selecting = _select(answers, selection, user);
        selected = co_await selecting;
        if (!selected) {
            out.error = std::move(answers.error);
            co_return out;
        }
    }

    // The bids of the open demands (the memo's pass's while nothing differs: the same answers give the same).
    memo.open = selected ? selected->open : _memo->open;
    std::optional<BaseModel<KeptAnswer<RecordList<DemandMarketBid>>>> bids;
    if (!memo.open.isEmpty()) {
        auto asking = whileAlive(this, repo.keepDemandMarketBids(memo.open));
        bids = co_await asking;
    }
    // Without the bids the user's responses are unknown: a responded shift would be offered again. The pass
    // fails as one without demands does, and what is shown stays.
    if (bids && _failsPass(*bids, out)) co_return out;
    memo.bids = bids ? fingerprintOf(*bids) : std::optional<quint64>(0);
    same = same && memo.bids == _memo->bids;
    if (same && _holdsMemoLists()) {
        // Nothing to read: the lists shown are what this pass would find.
        out.gotDemands = true;
        co_return out;
    }
    if (!selected) {
        auto selecting = _select(answers, selection, user);
        selected = co_await selecting;
        if (!selected) {
            out.error = std::move(answers.error);
            co_return out;
        }
    }
    std::vector<DemandMarketBid> bidList;
    if (bids) {
        auto reading = whileAlive(this, ApiRepoProvider::read(std::move(*bids->data)));
        BaseModel<RecordList<DemandMarketBid>> read = co_await reading;
        if (!read.data) {
            // An answer that does not read fails the pass as a refused request does.
            out.error = std::move(read.error);
            co_return out;
        }
        for (const auto& b : *read.data)
            if (b) bidList.push_back(*b);
    }
    pass.demandsAll = std::move(selected->all);
    auto comparing =
        whileAlive(this, offThread([result = std::move(selected->lists.result), bidList = std::move(bidList),
                                    base = provider.demandsShared()]() mutable {
                       if (!bidList.empty()) demand_pass::attachBids(result, bidList);
                       demand_pass::ComparedTabs r;
                       r.tabs = demand_pass::compareForTabs(std::move(result), std::move(base), &r.problem);
                       return r;
                   }));
    demand_pass::ComparedTabs compared = co_await comparing;
    pass.demands = std::move(compared.tabs);
    out.problem = std::move(compared.problem);
    out.gotDemands = true;
    out.memo = std::move(memo);
    co_return out;
}

QCoro::Task<> DemandLoader::_readAssigned(Answers& answers) {
    if (answers.assignedRead) co_return;
    answers.assignedRead = true;
    ++_passesRead;
    auto reading = whileAlive(this, _read(std::move(answers.assigned)));
    BaseModel<std::vector<Demand>> assigned = co_await reading;
    answers.error = std::move(assigned.error);
    answers.working = std::move(assigned.data);
}

QCoro::Task<> DemandLoader::_readWorking(Answers& answers) {
    if (answers.marketRead) co_return;
    auto readingAssigned = _readAssigned(answers);
    co_await readingAssigned;
    answers.marketRead = true;
    auto reading = whileAlive(this, _read(std::move(answers.market)));
    BaseModel<std::vector<Demand>> market = co_await reading;
    // The working list: the assigned demands, then the market's (joined on the thread pool); without the
    // assigned demands the market's answer, whatever it holds.
    if (answers.working) {
        if (market.data) answers.marketPart = std::move(*market.data);
    } else if (market.data) {
        answers.working = std::move(market.data);
    } else {
        answers.error = std::move(market.error);
    }
}

QCoro::Task<std::optional<DemandLoader::Selected>> DemandLoader::_select(
    Answers& answers, const demand_pass::Selection& selection, const User& user) {
    auto readingWorking = _readWorking(answers);
    co_await readingWorking;
    if (!answers.working) co_return std::nullopt;
    // An all-demand answer that does not read fails the pass as one that did not come does; an empty one
    // leaves the working list in its place.
    std::optional<std::vector<Demand>> narrowAll;
    if (answers.all) {
        auto reading = whileAlive(this, _read(std::move(*answers.all)));
        BaseModel<std::vector<Demand>> all = co_await reading;
        if (!all.data) {
            answers.error = std::move(all.error);
            co_return std::nullopt;
        }
        if (!all.data->empty()) narrowAll = std::move(*all.data);
    }
    std::vector<Demand> marketAll;
    if (answers.marketAll) {
        auto reading = whileAlive(this, _read(std::move(*answers.marketAll)));
        BaseModel<std::vector<Demand>> market = co_await reading;
        if (!market.data) {
            answers.error = std::move(market.error);
            co_return std::nullopt;
        }
        marketAll = std::move(*market.data);
    }
    // The filtering and the overlap removal on the thread pool, with the comparison of the all-demand list
    // with the held one.
    auto selecting = whileAlive(
        this,
        offThread([working = std::move(*answers.working), marketPart = std::move(answers.marketPart),
                   narrowAll = std::move(narrowAll), marketAll = std::move(marketAll), selection, user,
                   overlap = _options.overlap, base = _services->demands().demandsAllShared()]() mutable {
            working.insert(working.end(), std::make_move_iterator(marketPart.begin()),
                           std::make_move_iterator(marketPart.end()));
            Selected s;
            s.lists = demand_pass::selectAndDropOverlaps(std::move(working), std::move(narrowAll), selection,
                                                         user, overlap, std::move(marketAll));
            s.open = demand_pass::newDemandUuids(s.lists.result, user);
            s.all.same = sameDemands(*base, s.lists.all);
            s.all.list = std::move(s.lists.all);
            s.all.base = std::move(base);
            return s;
        }));
    std::optional<Selected> selected = co_await selecting;
    co_return selected;
}

bool DemandLoader::_holdsMemoLists() const {
    if (!_memo || !_services) return false;
    const DemandsProvider& provider = _services->demands();
    return provider.loaded() && _memo->demands.lock() == provider.demandsShared() &&
           _memo->demandsAll.lock() == provider.demandsAllShared();
}

}  // namespace darnovi
