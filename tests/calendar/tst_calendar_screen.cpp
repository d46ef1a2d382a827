// The calendar screens through the real QML in the program's window: the five views drawn from the loaded
// shared lists, the mode button and the view menu, a tap that opens the short shift view, the pause while the
// window is minimised or hidden, and the filter screen's apply; no QML warning on the way.
#include "app_test_env.h"
#include "platform/clocks.h"
#include "shell/app_services.h"

#include "calendar/calendar_screen_state.h"
#include "calendar/demand_mini_state.h"
#include "calendar/filter_calendar_state.h"
#include "pelwick/engine.h"
#include "program_services.h"
#include "state/user_provider.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace darnovi;
using namespace darnovi::test;

namespace {

QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << msg;
}

Demand shift(const char* id, QDateTime begin, int hours, bool night = false) {
    Demand d;
    d.uuid = QString::fromLatin1(id);
    d.serial_number = QStringLiteral("77");
    d.assigned_employee_uuid = QString::fromLatin1(kEmployee1);
    d.bounds = Bounds{begin.toString(Qt::ISODate), begin.addSecs(hours * 3600).toString(Qt::ISODate)};
    d.date = d.bounds->begin;
    Speciality s;
    s.name = night ? QStringLiteral("Сторож") : QStringLiteral("Кассир");
    d.speciality = s;
    return d;
}

}  // namespace

class TstCalendarScreen : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<pelwick::ViewController> _view;
    // The services the program made for the engine in the view.
    AppServices& program() const { return *AppServices::of(&_view->engine()->qmlEngine()); }
    QtMessageHandler _previous = nullptr;

    QQuickItem* content() const { return _view->engine()->window().contentItem(); }
    // By object name through the QObject tree and the visual tree (delegates of repeaters live in the
    // latter).
    static QObject* search(QObject* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        for (QObject* child : from->children())
            if (QObject* o = search(child, name)) return o;
        if (auto* item = qobject_cast<QQuickItem*>(from))
            for (QQuickItem* child : item->childItems())
                if (child->parent() != from)
                    if (QObject* o = search(child, name)) return o;
        return nullptr;
    }
    template <class T = QObject>
    T* find(const char* name) const {
        return qobject_cast<T*>(search(content(), QString::fromLatin1(name)));
    }
    bool shown(const char* name) const {
        QQuickItem* o = find<QQuickItem>(name);
        return o && o->isVisible();
    }
    CalendarScreenState* screen() const { return find<CalendarScreenState>("calendarState"); }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        QVERIFY(_env.signInDemo());
        QVERIFY(_env.prefs().saveAskPin());
        const qint64 now = QDateTime(QDate(2025, 1, 15), QTime(12, 0)).toMSecsSinceEpoch();
        _previous = qInstallMessageHandler(collectWarnings);
        // The program on the test's local stores: the preferences and secrets the test reads.
        pelwick::EngineProject project =
            pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        project.hostObject = &_env.storage;
        _view = std::make_unique<pelwick::ViewController>(720, 980, project);
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        engineServices(*_view).clocks().device.setForTesting([now] { return now; });
        User user;
        user.employee_uuid = QString::fromLatin1(kEmployee1);
        engineServices(*_view).users().setUser(user);
        DemandsProvider& p = engineServices(*_view).demands();
        p.setDate(QDateTime(QDate(2025, 1, 1), QTime(0, 0)), QDateTime(QDate(2025, 1, 31), QTime(23, 59)));
        Absense vacation;
        vacation.date_start = QStringLiteral("2025-01-27");
        vacation.date_end = QStringLiteral("2025-01-28");
        p.setAbsense({vacation});
        p.setDemandsAll({shift("day", QDateTime(QDate(2025, 1, 16), QTime(9, 0)), 9),
                         shift("night", QDateTime(QDate(2025, 1, 17), QTime(22, 0)), 7, true)});
        _view->engine()->window().show();  // the month's cells have their size: their entries fit
        program().navigator().pushAndClear("/calendar");
        QTRY_VERIFY_WITH_TIMEOUT(screen() != nullptr, scaledMs(10000));
    }
    void cleanupTestCase() {
        _view.reset();
        qInstallMessageHandler(_previous);
    }
    void cleanup() {
        QStringList ours;
        for (const QString& w : g_warnings)
            if (w.contains(QLatin1String("calendar/")) || w.contains(QLatin1String("DemandScreenMini")))
                ours << w;
        g_warnings.clear();
        QVERIFY2(ours.isEmpty(), qPrintable(ours.join(QLatin1Char('\n'))));
    }

    void monthFirst() {
        // The body, its cells and their entries come in turn, each a moment after the one before.
        QTRY_VERIFY(shown("monthView"));
        QVERIFY(!shown("calendarProgress"));
        QTRY_VERIFY(find("monthCell_2025-01-16") != nullptr);
        QTRY_COMPARE(find("calendarTitle")->property("text").toString(), QStringLiteral("Январь 2025"));
        QTRY_VERIFY(find("shiftEntry") != nullptr);
    }

    // The mode button walks the cycle; the menu picks a view; each view draws its own part.
    void views() {
        QMetaObject::invokeMethod(find("modeButton"), "clicked");
        QCOMPARE(screen()->calendar()->view(), CalendarView::WEEK);
        QTRY_VERIFY(shown("timeSlotView"));
        QVERIFY(!shown("monthView"));
        QTRY_COMPARE(find("calendarTitle")->property("text").toString(), QStringLiteral("30-05 янв."));
        screen()->toggleView(4);  // the menu's entry for the list view
        QCOMPARE(screen()->calendar()->view(), CalendarView::SCHEDULE);
        QTRY_VERIFY(shown("scheduleView"));
        QTRY_VERIFY(find("scheduleMonthHeader") != nullptr);
        screen()->toggleView(0);
        QTRY_VERIFY(shown("monthView"));
    }

    // A tap on the month's shift opens the short view of that shift; back returns.
    void shiftOpensShortView() {
        CalendarViewState* view = screen()->calendar();
        int index = -1;
        for (size_t i = 0; i < view->appointments().size(); ++i)
            if (view->appointments()[i].kind == EntryKind::SHIFT && view->appointments()[i].demand == 0)
                index = int(i);
        QVERIFY(index >= 0);
        view->tapEntry(index, QStringLiteral("2025-01-16"));
        QCOMPARE(program().navigator().currentRoute(), QStringLiteral("/demandmini"));
        QTRY_VERIFY(find<DemandMiniState>("demandMiniState") != nullptr);
        QTRY_COMPARE(find("miniTitle")->property("text").toString(), QStringLiteral("Смена №77"));
        QCOMPARE(find("miniState")->property("text").toString(), QStringLiteral("Смена еще не началась"));
        program().navigator().pop();
        QTRY_VERIFY(find<DemandMiniState>("demandMiniState") == nullptr);
    }

    // The window minimised or hidden pauses the calendar (no reload timer, no demand-event callback); shown
    // again it runs its timer once more. The desktop reports no application lifecycle: the window decides.
    void windowPausesAndResumes() {
        QQuickWindow& window = _view->engine()->window();
        window.show();
        QTRY_VERIFY(screen()->timerActive());
        window.showMinimized();
        QTRY_VERIFY(!screen()->timerActive());
        window.showNormal();
        QTRY_VERIFY(screen()->timerActive());
        window.hide();
        QTRY_VERIFY(!screen()->timerActive());
        window.show();
        QTRY_VERIFY(screen()->timerActive());
    }

    // Night shifts off and applied: the calendar drops the night shift at once.
    void filterApplied() {
        screen()->openFilter();
        FilterCalendarState* filter = nullptr;
        QTRY_VERIFY((filter = find<FilterCalendarState>("filterCalendarState")) != nullptr);
        QVERIFY(find("flag3") != nullptr);
        filter->setFlag(3, false);
        QMetaObject::invokeMethod(find("applyButton"), "clicked");
        QCOMPARE(program().navigator().currentRoute(), QStringLiteral("/calendar"));
        QTRY_COMPARE(screen()->calendar()->input().demands.size(), size_t(1));
        const auto& shown = screen()->calendar()->appointments();
        QCOMPARE(std::count_if(shown.begin(), shown.end(),
                               [](const Appointment& a) { return a.kind == EntryKind::SHIFT; }),
                 1);
        engineServices(*_view).demands().setShowNightWork(true);
    }
};

QTEST_MAIN(TstCalendarScreen)
#include "tst_calendar_screen.moc"
