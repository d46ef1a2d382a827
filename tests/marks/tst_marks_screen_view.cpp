// The desktop marks screen through the real QML against the simulator, with the geolocation plug-in's fixed
// position: "/marks" builds MarksScreenWin, the only object is chosen, the pill says the user is on the
// object and the mark goes out, leaving the screen below on top; without a position requirement the sliding
// panel opens with the paged list, and a row of it sends the mark.
#include "app_test_env.h"
#include "program_view.h"

#include "marks/mark_argument.h"
#include "marks/marks_screen_win_state.h"
#include "pelwick/engine.h"
#include "pelwick_plugins/plugins.h"
#include "state/user_provider.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

using namespace darnovi;
using namespace darnovi::test;

namespace {
OrganizationSettings rules(bool geoRequired) {
    Json j =
        Json::parse(R"({"app_reports_config":{"geoposition_config":{"agreements_uuids":[],"send_photo":false},
        "photo_recognition_config":{"required":false,"agreements_uuids":[],"send_photo":false},
        "another_employee_report_config":{"send_photo":true,"recognition_type":"qr"}}})");
    j["app_reports_config"]["geoposition_config"]["required"] = geoRequired;
    return OrganizationSettings::fromJson(j);
}
}  // namespace

class TestMarksScreenView : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<pelwick::ViewController> _view;
    QtMessageHandler _previous = nullptr;
    std::vector<OObject> _objects;

    QQuickItem* content() const { return _view->engine()->window().contentItem(); }
    MarkHandler& marks() const { return engineServices(*_view).marks(); }
    Navigator& navigator() const { return engineServices(*_view).navigator(); }
    QObject* find(const char* name) const { return content()->findChild<QObject*>(name); }
    bool shown(const char* name) const {
        QQuickItem* o = qobject_cast<QQuickItem*>(find(name));
        return o && o->isVisible();
    }
    MarksScreenWinState* state() const { return content()->findChild<MarksScreenWinState*>("marksState"); }
    size_t marksSent() const { return size_t(_env.sent("POST", "/quarnApi/mobile-track").size()); }
    void grab(const QString& name) { saveTestShot(_view->engine()->window(), name); }
    void open(bool isSelf) {
        QVERIFY(openMarksScreen(navigator(), isSelf, [this] { return state(); }));
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        QVERIFY(_env.signInDemo());
        QVERIFY(_env.prefs().saveAskPin());
        const BaseModel<std::vector<OObject>> objects = QCoro::waitFor(_env.repo().getObjects2(10, 0));
        QVERIFY(objects.data && objects.data->size() == 4);
        _objects = *objects.data;
        // Right at the first object.
        qputenv("PELWICK_FIXED_POSITION", QStringLiteral("%1,%2")
                                              .arg(_objects[0].getLat(), 0, 'f', 6)
                                              .arg(_objects[0].getLon(), 0, 'f', 6)
                                              .toLatin1());
        _previous = qInstallMessageHandler(collectWarnings);
        _view = openProgramView(_env);
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        GeolocationPluginRegisterWithRegistrar(_view->engine()->registrarForPlugin("GeolocationPlugin"));
        _view->engine()->window().show();
        QCoro::waitFor(marks().init());
        marks().setFaceRecognitionEnabled(false);
    }
    void cleanupTestCase() {
        _view.reset();
        qInstallMessageHandler(_previous);
        qunsetenv("PELWICK_FIXED_POSITION");
    }
    void init() {
        _env.sim.clearJournal();
        loggedWarnings().clear();
    }

    // The own mark at the only object: the object card and the pill, then the mark goes out by itself and the
    // screen below is on top again.
    void ownMarkAtTheOnlyObject() {
        engineServices(*_view).demands().setObjects({_objects[0]});
        marks().setOrganizationSettings(rules(true));
        open(true);
        QCOMPARE(navigator().screenName("/marks"), QStringLiteral("MarksScreenWin"));
        QTRY_VERIFY_WITH_TIMEOUT(shown("onObjectPill"), scaledMs(10000));
        QVERIFY(shown("objectCard"));
        QCOMPARE(find("objectTitle")->property("text").toString(), _objects[0].title.value_or(QString()));
        QCOMPARE(find("stepText")->property("text").toString(), QStringLiteral("ШАГ 2/2"));
        QVERIFY(shown("myLocationButton"));
        grab("marks-on-object");
        QObject* map = find("marksMap");
        QCOMPARE(map->property("markers").toList().size(), 2);
        QCOMPARE(map->property("circles").toList().size(), 1);
        QCOMPARE(map->property("zoom").toDouble(), 17.0);
        QTRY_COMPARE_WITH_TIMEOUT(marksSent(), size_t(1), scaledMs(10000));
        QTRY_COMPARE_WITH_TIMEOUT(navigator().routes(), QStringList({"/maybeupdate"}), scaledMs(5000));
        QVERIFY2(loggedWarnings().filter("MarksScreen").isEmpty(), qPrintable(loggedWarnings().join('\n')));
    }

    // An object's title far longer than a screen: the object card's title is one line that ends elided
    // within the window instead of running past both its edges.
    void aLongObjectTitleEndsElided() {
        OObject object = _objects[0];
        object.title = QString(600000, QLatin1Char('7'));
        engineServices(*_view).demands().setObjects({object});
        marks().setOrganizationSettings(rules(true));
        open(true);
        QTRY_VERIFY_WITH_TIMEOUT(shown("objectCard"), scaledMs(10000));
        // The mark goes out by itself and the screen closes: the label may go while the test waits.
        const QPointer<QQuickItem> title = qobject_cast<QQuickItem*>(find("objectTitle"));
        QVERIFY(title);
        const qreal windowWidth = _view->engine()->window().width();
        // Empty when the title is cut and drawn within the window (it is centred); else what was seen.
        const auto misfit = [&]() -> QString {
            if (!title) return QStringLiteral("the title is gone");
            const qreal painted = title->property("paintedWidth").toReal();
            const qreal left = title->mapToScene(QPointF((title->width() - painted) / 2, 0)).x();
            if (title->property("truncated").toBool() && left >= 0 && left + painted <= windowWidth)
                return {};
            return QStringLiteral("truncated %1, drawn from %2 to %3 in %4")
                .arg(title->property("truncated").toBool())
                .arg(left)
                .arg(left + painted)
                .arg(windowWidth);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(misfit().isEmpty(), qPrintable(misfit()), scaledMs(5000));
        grab("marks-long-title");
        QTRY_COMPARE_WITH_TIMEOUT(marksSent(), size_t(1), scaledMs(10000));
        QTRY_COMPARE_WITH_TIMEOUT(navigator().routes(), QStringList({"/maybeupdate"}), scaledMs(5000));
    }

    // No position required: the sliding panel is open with the paged list of the held objects; typing a
    // search asks the server; a row sends the mark at once.
    void panelListAndSearch() {
        engineServices(*_view).demands().setObjects(_objects);
        marks().setOrganizationSettings(rules(false));
        open(true);
        QTRY_VERIFY(shown("slidingPanel"));
        QTRY_VERIFY(!state()->loading());
        QTRY_COMPARE(state()->objectList()->count(), 4);
        grab("marks-panel");
        find("searchField")->setProperty("text", QStringLiteral("арбат"));
        QTRY_COMPARE(state()->objectList()->count(), 1);
        QCOMPARE(_env.sent("GET", "/quarnApi/objects").size(), 1);
        state()->chooseListed(0);
        QTRY_COMPARE_WITH_TIMEOUT(marksSent(), size_t(1), scaledMs(10000));
        QTRY_COMPARE_WITH_TIMEOUT(navigator().routes(), QStringList({"/maybeupdate"}), scaledMs(5000));
    }

    // Before an object is chosen, several held: TO_ALL with the near-object list and the map on the position.
    void toAllWithNearObjects() {
        engineServices(*_view).demands().setObjects(_objects);
        marks().setOrganizationSettings(rules(true));
        open(true);
        QTRY_VERIFY_WITH_TIMEOUT(shown("toAllButton"), scaledMs(10000));
        QVERIFY(shown("nearList"));
        QCOMPARE(find("stepText")->property("text").toString(), QStringLiteral("ШАГ 1/2"));
        grab("marks-to-all");
        state()->close();
        QTRY_COMPARE(navigator().routes(), QStringList({"/maybeupdate"}));
        QCOMPARE(marksSent(), size_t(0));
    }
};

QTEST_MAIN(TestMarksScreenView)
#include "tst_marks_screen_view.moc"
