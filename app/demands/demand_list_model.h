#pragma once
// One tab of the demand market as a list model: the demands of the shared list that fit the tab's type (NEW:
// dated after now and after the period start, by date; the others: unfinished first, then by date), or a
// fixed list handed over ("/demandslist"), followed by an empty spacer row. A change of the shared list is
// applied as the diff's insertions, removals and moves, so that a ListView animates only what really came,
// went or moved; a row keeps its respond state while its demand stays. The rows that follow the shared list
// are built and compared with the shown ones on the thread pool, which also works out the model's steps (the
// removals, moves, insertions and changes, in order); the UI thread only takes those steps with the finished
// rows (`building` meanwhile), and the rows it lets go are freed on the pool. A fixed list is small and
// applied at once.
#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

#include <memory>
#include <vector>

#include "demands/demand_card.h"
#include "demands/demand_diff.h"
#include "shell/app_services.h"

namespace darnovi {

class DemandListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(darnovi::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The tab: 0 NEW, 1 ASSIGNED, 2 ACCEPTED.
    Q_PROPERTY(int type READ type WRITE setType NOTIFY typeChanged)
    // Rows without the spacer.
    Q_PROPERTY(int demandCount READ demandCount NOTIFY countChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY countChanged)
    // The rows of the shared list's last change are being built; the shown ones are those before it.
    Q_PROPERTY(bool building READ building NOTIFY buildingChanged)

public:
    enum Roles { UUID = Qt::UserRole + 1, CARD, BOTTOM_STATE, OPENABLE, SPACER };

    explicit DemandListModel(QObject* parent = nullptr);
    DemandListModel(AppServices& services, int type, QObject* parent = nullptr);

    AppServices* services() const { return _services; }
    void setServices(AppServices* services);
    int type() const { return _type; }
    void setType(int type);
    // A fixed list: shown as given, no filter, no sorting, no following the shared list. An empty one falls
    // back to the tab's own list.
    void setFixed(std::vector<Demand> demands);
    // The fixed list from a route argument (a std::vector<Demand>).
    Q_INVOKABLE void setFixedArgument(const QVariant& argument);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int demandCount() const;
    bool empty() const { return demandCount() == 0; }
    bool building() const { return _building; }
    // A fixed list is shown (setFixed), not the shared list's.
    bool fixed() const { return _fixed; }

    // The card's respond button. Runs only in NEW, for a demand offered on a market.
    Q_INVOKABLE void respond(int row);
    // A tap on a card: opens "/demand" with it unless it is the spacer or its respond runs or succeeded, or
    // the list's screen is no longer on top (one tap on two cards that cover the same spot while the list
    // moves opens one detail).
    Q_INVOKABLE bool open(int row);

    // The tab's demands of `all` for the user, as the list shows them (without the spacer).
    static std::vector<Demand> tabList(const std::vector<Demand>& all, DemandType type, const User& user,
                                       const QDateTime& periodStart, const QDateTime& now);
    // Follows the shared list (what a notification of DemandsProvider does): the rows are built on the thread
    // pool and published when done; a change while a build runs is built once more after it.
    void recompute();
    const Demand& demandAt(int row) const { return *_rows[size_t(row)].demand; }
    BottomState bottomStateAt(int row) const { return _rows[size_t(row)].state; }

signals:
    void servicesChanged();
    void typeChanged();
    void countChanged();
    void buildingChanged();
    // A respond of this list ended: succeeded or refused.
    void responded(const QString& uuid, bool ok);

private:
    // A row's demand is never changed in place: a worker may read it while the UI thread goes on.
    struct Row {
        std::shared_ptr<const Demand> demand;
        BottomState state = BottomStates::NEW;
        bool openable = true;
    };
    // The demands of the shown rows, in order; never changed once made, so a build may read it.
    using Shown = std::shared_ptr<const std::vector<std::shared_ptr<const Demand>>>;
    // One step of a publication, as the model takes it.
    struct Step {
        enum Kind { REMOVE, INSERT, MOVE, CHANGE };
        Kind kind = REMOVE;
        // REMOVE: the rows first..last go. INSERT: the new rows first..last come in at `first`. MOVE: the row
        // `first` goes before the row `last` (beginMoveRows' destination). CHANGE: the row `first` takes the
        // newer copy of its demand (the new row `first`'s).
        int first = 0;
        int last = 0;
    };
    // New rows (by their place in the new list) and how the shown ones become them: all new when nothing is
    // shown, all gone when the list is empty, else the steps of the diff; a reset when the lists differ too
    // much.
    struct Build {
        std::vector<Row> rows;
        bool reset = false;
        std::vector<Step> steps;
        Shown shown;  // the rows' demands once published
    };
    // `now`: the instant a demand's end is compared with.
    static Build _build(std::vector<Demand> list, const User& user, const QDateTime& now, const Shown& shown);
    // The steps that turn the shown rows into the new ones by the diff, and the rows' demands after them.
    static void _plan(const Shown& shown, const DemandDiff& diff, Build& build);
    QCoro::Task<> _follow();
    QCoro::Task<> _respond(QString uuid, QString market);
    void _publish(Build build);
    Shown _shown() const { return _shownDemands; }
    void _setBuilding(bool on);
    int _rowOf(const QString& uuid) const;
    User _user() const;

    QPointer<AppServices> _services;
    int _screenDepth = 0;  // the navigator's depth when the list was made: its screen's place on the stack
    int _type = 0;
    bool _fixed = false;
    std::vector<Row> _rows;
    Shown _shownDemands =
        std::make_shared<const std::vector<std::shared_ptr<const Demand>>>();  // of _rows, in order
    QMetaObject::Connection _following;
    bool _building = false;
    bool _again = false;        // the shared list changed while a build ran
    quint64 _publications = 0;  // a build started before another publication is dropped
};

}  // namespace darnovi
