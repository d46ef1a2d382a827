// The demands filter and its choice list against the simulator: the catalogues fetched only when missing, the
// period rule (up to 32 calendar days), reset then close giving back what the screen found, the own-objects
// switch, and "/choosefilter" (checked rows first in catalogue order, search in any case, reset of rows the
// search hides, "REFRESH" on every close).
#include "app_test_env.h"

#include <QSignalSpy>

#include "demands/choose_filter_model.h"
#include "demands/filter_screen_state.h"
#include "shell/shell_services.h"
#include "state/demands_provider.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {
// Reads the rows through the model's own data(), so the list holds what is visible after the
// search, in the model's order.
QStringList titles(const ChooseFilterModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) out << m.data(m.index(i), ChooseFilterModel::TITLE).toString();
    return out;
}
}  // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so the rows of
// period() don't see each other's dates. The simulator in _env is started once for the whole
// class.
class TestDemandFilter : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<OwnServices> _s;

    // Opens a filter screen on the current services and waits until it is ready. The spy is
    // attached before start() because ready may be emitted inside that call; waiting then would
    // run into the timeout. A timeout still returns the state, so a test that depends on the load
    // checks loaded() itself.
    std::unique_ptr<FilterScreenState> opened() {
        auto state = std::make_unique<FilterScreenState>(*_s);
        QSignalSpy ready(state.get(), &FilterScreenState::ready);
        state->start();
        if (ready.isEmpty()) ready.wait(scaledMs(15000));
        return state;
    }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }
    void init() {
        _env.fresh();
        QVERIFY(_env.signInDemo());
        _s = std::make_unique<OwnServices>(_env.storage, _env.dir.path());
        // The filter lies over "/demands", which gives close() a route to go back to.
        _s->navigator.push(QStringLiteral("/demands"));
        _s->navigator.push(QStringLiteral("/filter"));
        // Drops the sign-in's requests from the journal, so the counts in catalogues() cover the
        // screen alone.
        _env.sim.clearJournal();
    }
    void cleanup() { _s.reset(); }

    // Missing catalogues are fetched (nothing checked); present ones are not asked for again.
    void catalogues() {
        auto state = opened();
        QVERIFY(state->loaded());
        QCOMPARE(int(_s->demands.organizations().size()), 5);
        QCOMPARE(int(_s->demands.specialities().size()), 5);
        QCOMPARE(_env.calls().size(), size_t(2));
        _env.sim.clearJournal();
        // A second screen on the same services finds both lists in _s->demands, hence no calls.
        auto again = opened();
        QVERIFY(again->loaded());
        QCOMPARE(_env.calls().size(), size_t(0));
    }

    void period_data() {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");
        // Both ends count: 31 days of March plus 1 April make 32, and 2 April makes 33. An invalid
        // end date stands for a single day.
        QTest::newRow("32 days") << QDate(2026, 3, 1) << QDate(2026, 4, 1) << true
                                 << "01.03.2026 - 01.04.2026";
        QTest::newRow("33 days") << QDate(2026, 3, 1) << QDate(2026, 4, 2) << false << "";
        QTest::newRow("one day") << QDate(2026, 3, 5) << QDate() << true << "05.03.2026";
    }
    void period() {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(bool, accepted);
        auto state = opened();
        const QDateTime before = _s->demands.date1();
        QCOMPARE(state->chooseRange(start, end), accepted);
        // A refused range must leave the stored period alone and show the toast; the "shown"
        // column is not compared for it.
        if (!accepted) {
            QCOMPARE(_s->toast.text(), trText("minDatesRange"));
            QCOMPARE(_s->demands.date1(), before);
            return;
        }
        QTEST(state->periodText(), "shown");
        QCOMPARE(_s->demands.date1(), QDateTime(start, QTime(0, 0)));
        // The period runs to the last second of its final day, which is the start day when no end
        // was given.
        QCOMPARE(_s->demands.date2(), QDateTime(end.isValid() ? end : start, QTime(23, 59, 59)));
    }

    // Reset then close: the period (as whole dates), the choices and the switch are as the screen found them.
    void resetThenClose() {
        // The times are deliberately not midnight: close() has to bring back 3 and 20 May both at
        // 00:00, which shows that the dates are restored without their times.
        _s->demands.setDate(QDateTime(QDate(2026, 5, 3), QTime(10, 30)),
                            QDateTime(QDate(2026, 5, 20), QTime(9, 0)));
        _s->demands.setOnlyMyObjects(false);
        auto state = opened();
        // The first screen has loaded the catalogue; the checks are made on a copy and stored
        // back. They must be in place before the second screen starts, since that is the state its
        // close() has to restore.
        std::vector<Speciality> specs = _s->demands.specialities();
        specs[1].checked = specs[3].checked = true;
        _s->demands.setSpecialities(specs);
        auto state2 = std::make_unique<FilterScreenState>(*_s);
        QSignalSpy ready(state2.get(), &FilterScreenState::ready);
        state2->start();
        QVERIFY(!ready.isEmpty() || ready.wait(scaledMs(15000)));
        QCOMPARE(state2->specialitiesText(), trText("chosenOrganizations", {"2"}));
        QVERIFY(!state2->onlyMine());

        state2->reset();
        QVERIFY(state2->onlyMine());
        QVERIFY(state2->specialitiesText().isEmpty());
        // The reset clears the choices but stays on the screen; leaving is a separate step.
        QCOMPARE(_s->navigator.currentRoute(), QStringLiteral("/filter"));
        state2->close();
        QCOMPARE(_s->navigator.currentRoute(), QStringLiteral("/demands"));
        QCOMPARE(_s->demands.date1(), QDateTime(QDate(2026, 5, 3), QTime(0, 0)));
        QCOMPARE(_s->demands.date2(), QDateTime(QDate(2026, 5, 20), QTime(0, 0)));
        QCOMPARE(_s->demands.onlyMyObjects(), std::optional<bool>(false));
        QVERIFY(_s->demands.specialities()[1].checked.value_or(false));
        QVERIFY(_s->demands.specialities()[3].checked.value_or(false));
        QVERIFY(!_s->demands.specialities()[0].checked.value_or(false));
        QVERIFY(!_env.prefs().getOnlyMyObjects());
    }

    // Checking an object hides the own-objects switch; apply closes with "REFRESH".
    void switchAndApply() {
        auto state = opened();
        QVERIFY(state->onlyMineShown());
        // The switch is read again from the same screen object, so a choice stored after it opened
        // must still count.
        std::vector<Organization> orgs = _s->demands.organizations();
        orgs[2].checked = true;
        _s->demands.setOrganizations(orgs);
        QVERIFY(!state->onlyMineShown());
        // The spy has to exist before apply(), which pops the route; argument 1 of the signal
        // carries the result.
        QSignalSpy popped(&_s->navigator, &Navigator::popped);
        state->apply();
        QCOMPARE(popped.first().at(1).toString(), QStringLiteral("REFRESH"));
    }

    // Checked rows first, each group in catalogue order; later checks do not move rows; the search ignores
    // case, Cyrillic included; the reset clears hidden rows; back gives "REFRESH".
    void chooseList() {
        auto state = opened();
        std::vector<Organization> orgs = _s->demands.organizations();
        orgs[3].checked = orgs[1].checked = true;
        _s->demands.setOrganizations(orgs);
        // The title expected for an object: its legal address, or its name when the address is
        // missing or empty.
        auto label = [](const Organization& o) {
            return o.address_legal && !o.address_legal->isEmpty() ? *o.address_legal
                                                                  : o.name.value_or(QString());
        };
        // Kind 0 lists the objects and kind 1, below, the specialities. With 1 and 3 checked
        // beforehand, the order is 1, 3, 0, 2, 4.
        ChooseFilterModel objects(*_s, 0);
        QCOMPARE(titles(objects), (QStringList{label(orgs[1]), label(orgs[3]), label(orgs[0]), label(orgs[2]),
                                               label(orgs[4])}));
        // Row 4 is object 4 here. Sorting again after the check would give 1, 3, 4, 0, 2, so
        // finding it still last proves the order is held.
        objects.setChecked(4, true);
        QCOMPARE(titles(objects).last(), label(orgs[4]));
        QVERIFY(_s->demands.organizations()[4].checked.value_or(false));

        ChooseFilterModel specs(*_s, 1);
        const QString first = _s->demands.specialities()[0].name.value_or(QString());
        specs.setSearch(first.toUpper());
        QCOMPARE(titles(specs), QStringList{first});
        // Row 0 counts within the search result, which is the first speciality.
        specs.setChecked(0, true);
        // A search that matches nothing hides the checked row, so the reset has to work on the
        // whole list and not on the visible rows.
        specs.setSearch(QStringLiteral("нет такой"));
        QCOMPARE(specs.rowCount(), 0);
        _s->demands.specialities();
        std::vector<Speciality> all = _s->demands.specialities();
        specs.reset();
        for (const Speciality& s : _s->demands.specialities()) QVERIFY(!s.checked.value_or(false));
        // The reset leaves the search text in place; the rows return once it is emptied.
        QCOMPARE(specs.rowCount(), 0);
        specs.setSearch(QString());
        QCOMPARE(specs.rowCount(), int(all.size()));
        // Resetting the specialities must not touch the objects checked earlier.
        QVERIFY(_s->demands.organizations()[1].checked.value_or(false));

        // Puts the list's own route on top, so that close() has it to pop.
        _s->navigator.push(QStringLiteral("/choosefilter"), 1);
        QSignalSpy popped(&_s->navigator, &Navigator::popped);
        specs.close();
        QCOMPARE(popped.first().at(1).toString(), QStringLiteral("REFRESH"));
    }
};

QTEST_MAIN(TestDemandFilter)
#include "tst_demand_filter.moc"
