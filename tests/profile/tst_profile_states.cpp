// The profile screens' states against the simulator over real HTTPS: the profile with its documents and marks
// blocks, the settings' logout, the notification switches, the personal-data request and its history, the
// mark cards and the personal QR code.
#include "app_test_env.h"
#include "own_services.h"

#include "marks/mark_handler.h"
#include "profile/data_change_history_state.h"
#include "profile/data_change_state.h"
#include "profile/employee_fetchers.h"
#include "profile/marks_list_state.h"
#include "profile/my_qr.h"
#include "profile/notification_settings_state.h"
#include "profile/profile_screen_state.h"
#include "profile/settings_screen_state.h"
#include "shell/shell_services.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/local_stores.h"

#include <QBuffer>
#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kProfilePath = QStringLiteral("/quarnApi/employees/") + kEmployee1;
const QString kSubsPath = QStringLiteral("/quarnApi/push-user-subscribe");
const QString kTypesPath = QStringLiteral("/quarnApi/push-msg-type");

template <class State>
void waitLoaded(State& state) {
    QSignalSpy loaded(&state, &State::loaded);
    state.reload();
    QVERIFY(loaded.wait(scaledMs(20000)));
}

Json lastBody(const AppTestEnv& env, const QString& path) {
    const auto calls = env.calls(path);
    return calls.empty() ? Json() : Json::parse(calls.back()["body"].get<std::string>(), nullptr, false);
}

Mark mark(const char* begin, const char* end, const char* beginPhoto = nullptr) {
    Json j{{"begin_time", begin ? Json(begin) : Json()},
           {"end_time", end ? Json(end) : Json()},
           {"begin_photo_uri", beginPhoto ? Json(beginPhoto) : Json()},
           {"object", {{"full_address", "г. Москва, Тверская ул., д. 12"}}}};
    return Mark::fromJson(j);
}
}  // namespace

class TestProfileStates : public QObject {
    Q_OBJECT
    AppTestEnv _env;

    AppServices& services() { return _env.services(); }
    QString text(const char* key) { return trText(key); }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }

    void init() {
        _env.fresh();
        QVERIFY(_env.signInDemo());
        _env.services().users().reinit();
        _env.services().users().setUser(*_env.prefs().getUser());
        _env.markQueue().load();
        QVERIFY(QCoro::waitFor(_env.markQueue().empty()).ok);
        _env.services().demands().setMarks({});
        services().marks().setFaceRecognitionEnabled(true);
        _env.sim.clearJournal();
    }

    // The demo profile: the information block, the documents and the marks from the server; the settings
    // get the loaded profile.
    void profileShowsTheLoadedData() {
        ProfileScreenState state(services());
        waitLoaded(state);
        QVERIFY(state.hasData());
        QCOMPARE(state.name(), QStringLiteral("Иванова Анна Сергеевна"));
        QCOMPARE(state.speciality(), QStringLiteral("Кассир"));
        QCOMPARE(state.object(), QStringLiteral("г. Москва, Тверская ул., д. 12"));
        QCOMPARE(state.birthday(), QStringLiteral("17.04.1991"));
        QCOMPARE(state.email(), QStringLiteral("anna.ivanova@demo.darnovi.ru"));
        QVERIFY(state.avatar().toString().endsWith("/quarnApi/files/standard-001.jpg"));
        QVERIFY(state.docsCount() > 0);
        QVERIFY(!state.docsFailed());
        QVERIFY(!services().users().refreshDocs());
        QVERIFY(state.haveMarksInProfile());
        const std::vector<Mark>& marks = services().demands().marks();
        QVERIFY(!marks.empty());
        QCOMPARE(state.marksCount(), ProfileScreenState::countMarkHalves(marks));

        // Face recognition off: the placeholder, whatever the profile names.
        services().marks().setFaceRecognitionEnabled(false);
        QVERIFY(state.avatar().isEmpty());

        // The documents are held now: the next load skips their call; the marks are asked every time.
        _env.sim.clearJournal();
        waitLoaded(state);
        QVERIFY(_env.calls("/documents-ms/").empty());
        QCOMPARE(_env.sent("POST", "/quarnApi/search/reports").size(), 1);

        // The marks open in the server's order; the settings get the profile.
        state.openMarks();
        QCOMPARE(services().navigator().currentRoute(), QStringLiteral("/markslist"));
        const auto opened = services().navigator().currentArgument().value<std::vector<Mark>>();
        QCOMPARE(opened.size(), marks.size());
        QCOMPARE(opened.front().begin_time, marks.back().begin_time);
        state.openSettings();
        QVERIFY(services().navigator().currentArgument().canConvert<UserData>());
    }

    // The repository's change notification reloads the profile; nothing else does.
    void reloadsAtEachRepositoryChange() {
        ProfileScreenState state(services());
        waitLoaded(state);
        QSignalSpy loaded(&state, &ProfileScreenState::loaded);
        _env.sim.clearJournal();
        emit services().repository().changed();
        emit services().repository().changed();  // asked while a load runs: one more load after it
        QVERIFY(loaded.wait(scaledMs(20000)));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(_env.sent("GET", kProfilePath).size(), 2);
        QTest::qWait(scaledMs(200));
        QCOMPARE(_env.sent("GET", kProfilePath).size(), 2);
    }

    // Profiles the server answers without parts, or with parts that are no values, show the fallbacks.
    void profileFallbacks_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("speciality");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("birthday");
        const QString bare = QStringLiteral(R"({"uuid":"%1"})").arg(kEmployee1);
        QTest::newRow("bare profile") << bare << text("specialityNotStated") << text("objectNotStated") << "";
        QTest::newRow("birthday no date")
            << QStringLiteral(
                   R"({"uuid":"%1","birthday_date":"soon","object":{"title":"Склад"},"speciality":{"name":"Повар"}})")
                   .arg(kEmployee1)
            << "Повар"
            << "Склад"
            << "";
    }
    void profileFallbacks() {
        QFETCH(QString, body);
        QFETCH(QString, speciality);
        QFETCH(QString, object);
        QFETCH(QString, birthday);
        _env.answer("GET", kProfilePath, 200, Json::parse(body.toStdString()));
        _env.prefs().savePhone(QString());
        ProfileScreenState state(services());
        waitLoaded(state);
        QVERIFY(state.hasData());
        QCOMPARE(state.speciality(), speciality);
        QCOMPARE(state.object(), object);
        QCOMPARE(state.birthday(), birthday);
        QVERIFY(state.avatar().isEmpty());
        QCOMPARE(state.contactPhone(), QString(kPhone1));  // the login without a stored phone
    }

    // The simulator's bare profile (no photo, birthday, object or speciality) shows the fallbacks.
    void bareProfileFromTheSimulator() {
        QVERIFY(QCoro::waitFor(_env.repo().login("79990000005", "Bare-2026!")).data);
        services().users().setUser(*_env.prefs().getUser());
        ProfileScreenState state(services());
        waitLoaded(state);
        QVERIFY(state.hasData());
        QCOMPARE(state.name(), QStringLiteral("Кузнецова Мария"));
        QCOMPARE(state.speciality(), text("specialityNotStated"));
        QCOMPARE(state.object(), text("objectNotStated"));
        QVERIFY(state.birthday().isEmpty());
        QVERIFY(state.email().isEmpty());
        QVERIFY(state.avatar().isEmpty());
    }

    // A failed profile shows "dataNotLoaded" and loads no block; failed documents close the block to taps.
    void failures() {
        _env.answer("GET", kProfilePath, 500, Json{{"message", "boom"}});
        ProfileScreenState state(services());
        waitLoaded(state);
        QVERIFY(!state.hasData());
        QVERIFY(state.errorText().isEmpty());
        QVERIFY(_env.calls("/documents-ms/").empty());

        _env.rawAnswer("POST", "/documents-ms/search", 200, "<html>", false);
        _env.answer("POST", "/quarnApi/search/reports", 500, Json{{"message", "boom"}});
        waitLoaded(state);
        QVERIFY(state.hasData());
        QVERIFY(state.docsFailed());
        QCOMPARE(state.marksCount(), 0);
        const int depth = services().navigator().depth();
        state.openDocuments();
        state.openMarks();
        QCOMPARE(services().navigator().depth(), depth);
    }

    // The program ends while a logout still reads the mark queue: the queue, going with the services, lets
    // the logout go on, and it stops there without reaching for the services that are gone.
    void logoutEndsWithTheProgram() {
        QTemporaryDir folder;
        auto own = std::make_unique<OwnServices>(folder.path());
        SettingsScreenState state(own->services);
        QSignalSpy done(&state, &SettingsScreenState::loggedOut);
        state.logout();
        QVERIFY(state.loggingOut());
        own.reset();
        QCoreApplication::processEvents();
        QVERIFY(done.isEmpty());
        QVERIFY(!state.services());
    }

    // The logout from the settings: the local data cleared, the holders reset, the sign-in the only route.
    void logoutClearsAndOpensTheSignIn() {
        QVERIFY(services().marks().marksStore().add(testMark(1)).ok);
        QVERIFY(QCoro::waitFor(securitySet(_env.secure(), "pi", "hash")));
        services().navigator().pushAndClear("/dashboard");
        services().navigator().push("/profile");
        services().navigator().push("/settings");
        SettingsScreenState state(services());
        QVERIFY(!state.userData().isValid());
        _env.rawAnswer("DELETE", "/quarnApi/push-user-device-token/delete", 0, {}, true);  // no network there
        QSignalSpy done(&state, &SettingsScreenState::loggedOut);
        state.logout();
        QVERIFY(!done.isEmpty() || done.wait(scaledMs(30000)));
        QCOMPARE(services().navigator().routes(), QStringList{"/auth"});
        QVERIFY(!QCoro::waitFor(_env.prefs().getToken()).has_value());
        QVERIFY(!_env.prefs().getUser().has_value());
        QVERIFY(services().marks().marksStore().marks().empty());
        QVERIFY(QCoro::waitFor(securityGet(_env.secure(), "pi")).value_or("").isEmpty());
        QVERIFY(services().users().user().isEmpty());
        QVERIFY(services().users().refreshDocs());
    }

    // One switch per push type, on while a live subscription of it is listed; toggles go to the server one at
    // a time and change the lists only when it confirmed. The third type's earlier subscription is a deleted
    // one that the server keeps: switched on, the new live one after it decides.
    void notificationSwitches() {
        NotificationSettingsState state(services());
        waitLoaded(state);
        QVariantList rows = state.rows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].toMap()["on"].toBool(), true);
        QCOMPARE(rows[2].toMap()["on"].toBool(), false);

        // Off: two quick taps, one request.
        QSignalSpy toggled(&state, &NotificationSettingsState::toggled);
        QVERIFY(state.toggle(0));
        QVERIFY(!state.toggle(0));
        QVERIFY(!state.toggle(2));
        QVERIFY(toggled.wait(scaledMs(20000)));
        QCOMPARE(toggled.takeFirst().at(0).toBool(), true);
        QCOMPARE(_env.calls(kSubsPath + "/").size(), std::size_t(1));
        QTRY_VERIFY(!state.loading());
        QCOMPARE(state.rows()[0].toMap()["on"].toBool(), false);

        // On: a new subscription for that type.
        QVERIFY(state.toggle(2));
        QVERIFY(toggled.wait(scaledMs(20000)));
        const Json subscribed = Json::parse(_env.sent("POST", kSubsPath).back()["body"].get<std::string>());
        QCOMPARE(js(subscribed["push_msg_type_uuid"]), rows[2].toMap()["uuid"].toString());
        QTRY_VERIFY(!state.loading());
        QCOMPARE(state.rows()[2].toMap()["on"].toBool(), true);

        // A refused delete: the toast, the switch stays on.
        _env.answer("DELETE", kSubsPath + "/" + state.subs().back().uuid.value(), 500,
                    Json{{"message", "boom"}});
        QVERIFY(state.toggle(2));
        QVERIFY(toggled.wait(scaledMs(20000)));
        QCOMPARE(toggled.takeLast().at(0).toBool(), false);
        QCOMPARE(services().toast().text(), text("error"));
        QCOMPARE(state.rows()[2].toMap()["on"].toBool(), true);
    }

    // A live subscription of a type decides, wherever it stands (the server keeps deleted ones before it);
    // switching off deletes every live one, switching on subscribes; after the server's yes the switch shows
    // what it accepted. Lists that are garbage or hold non-objects show no switch.
    void notificationListsFromTheServer_data() {
        QTest::addColumn<QString>("types");
        QTest::addColumn<QString>("subs");
        QTest::addColumn<QList<bool>>("on");
        QTest::addColumn<QStringList>("deleted");  // the subscriptions a tap on the first switch deletes
        QTest::newRow("first deleted, then live")
            << R"([{"uuid":"t1","name":"A"}])"
            << R"([{"uuid":"s1","messageType":"t1","deleted":1},{"uuid":"s2","messageType":"t1","deleted":0}])"
            << QList<bool>{true} << QStringList{"s2"};
        QTest::newRow("deleted only")
            << R"([{"uuid":"t1","name":"A"}])"
            << R"([{"uuid":"s1","messageType":"t1","deleted":1}])" << QList<bool>{false} << QStringList{};
        QTest::newRow("two live")
            << R"([{"uuid":"t1","name":"A"},{"uuid":"t2","name":"B"}])"
            << R"([{"uuid":"s1","messageType":"t1","deleted":0},{"uuid":"s3","messageType":"t2","deleted":1},
                  {"uuid":"s2","messageType":"t1","deleted":0}])"
            << QList<bool>{true, false} << QStringList{"s1", "s2"};
        QTest::newRow("types not objects") << R"([1,"x",null])"
                                           << "[]" << QList<bool>{} << QStringList{};
        QTest::newRow("types garbage") << "<html>"
                                       << "[]" << QList<bool>{} << QStringList{};
        QTest::newRow("subs garbage") << R"([{"uuid":"t1","name":"A"}])"
                                      << "{\"a\":" << QList<bool>{false} << QStringList{};
    }
    void notificationListsFromTheServer() {
        QFETCH(QString, types);
        QFETCH(QString, subs);
        QFETCH(QList<bool>, on);
        QFETCH(QStringList, deleted);
        _env.rawAnswer("GET", "/quarnApi/push-msg-type", 200, types, false);
        _env.rawAnswer("GET", "/quarnApi/push-user-subscribe", 200, subs, false);
        NotificationSettingsState state(services());
        waitLoaded(state);
        QList<bool> shown;
        for (const QVariant& row : state.rows()) shown << row.toMap()["on"].toBool();
        QCOMPARE(shown, on);
        if (on.isEmpty()) return;
        // The first switch tapped: the server says yes to each call, and the switch turns.
        for (const QString& sub : deleted) _env.answer("DELETE", kSubsPath + "/" + sub, 200, Json::object());
        if (!on[0])
            _env.answer("POST", kSubsPath, 200,
                        Json{{"uuid", "s9"}, {"messageType", "t1"}, {"user", kEmployee1}, {"deleted", 1}});
        QSignalSpy toggled(&state, &NotificationSettingsState::toggled);
        QVERIFY(state.toggle(0));
        QVERIFY(toggled.wait(scaledMs(20000)));
        QCOMPARE(toggled.takeFirst().at(0).toBool(), true);
        QStringList sentDeletes;
        for (const Json& call : _env.calls(kSubsPath + "/"))
            sentDeletes << js(call["path"]).mid(kSubsPath.size() + 1);
        QCOMPARE(sentDeletes, deleted);
        QCOMPARE(_env.sent("POST", kSubsPath).size(), on[0] ? 0 : 1);
        QCOMPARE(state.rows()[0].toMap()["on"].toBool(), !on[0]);
        if (on.size() > 1) QCOMPARE(state.rows()[1].toMap()["on"].toBool(), on[1]);
    }

    // What the form sends: one line per field that counts as changed, by its label, in field order.
    void dataChangeRequest_data() {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<int>("object");       // index in the loaded objects, -1 unchanged
        QTest::addColumn<QString>("message");  // empty: nothing sent
        QTest::addColumn<QString>("toast");
        QTest::newRow("nothing edited") << "Иванова" << -1 << ""
                                        << "";
        QTest::newRow("white space only") << "Иванова " << -1 << "" << text("noChanges");
        QTest::newRow("surname and object")
            << "Петрова" << 1 << "Фамилия -> Петрова\nОбъект -> %1" << text("biometricSuccess");
    }
    void dataChangeRequest() {
        QFETCH(QString, surname);
        QFETCH(int, object);
        QFETCH(QString, message);
        QFETCH(QString, toast);
        UserData profile = *QCoro::waitFor(services().repository().getUserData()).data;
        DataChangeState form(services(), profile);
        QSignalSpy loaded(&form, &DataChangeState::referenceLoaded);
        form.reloadReference();
        QVERIFY(loaded.wait(scaledMs(20000)));
        QVERIFY(form.objectIndex() >= 0);
        QVERIFY(form.specialityIndex() >= 0);
        form.setSurname(surname);
        if (object >= 0) {
            form.chooseObject(object);
            message = message.arg(form.objectTitles()[object]);
        }
        _env.sim.clearJournal();
        QSignalSpy sent(&form, &DataChangeState::sent);
        form.send();
        if (!message.isEmpty()) QVERIFY(sent.wait(scaledMs(20000)));
        QTest::qWait(scaledMs(100));
        const Json body = lastBody(_env, "/quarnApi/pdn-request-action");
        QCOMPARE(message.isEmpty(), body.is_null());
        if (!message.isEmpty()) {
            QCOMPARE(js(body["data"]["message"]), message);
            QCOMPARE(form.surname(), QStringLiteral("Иванова"));  // back to the opening values
        }
        if (!toast.isEmpty()) QCOMPARE(services().toast().text(), toast);
    }

    // Birthday: another instant of the same day counts as an edit but is not sent; a profile without its
    // natural person starts empty, and what is entered counts as changed.
    void dataChangeEdgeCases() {
        UserData profile = *QCoro::waitFor(services().repository().getUserData()).data;
        {
            DataChangeState form(services(), profile);
            form.setBirthday(QDateTime(QDate(1991, 4, 17), QTime(18, 30)));
            QVERIFY(form.anyChanges());
            QVERIFY(form.changes().isEmpty());
        }
        profile.natural_person.reset();
        DataChangeState form(services(), profile);
        QVERIFY(form.surname().isEmpty());
        QCOMPARE(form.objectIndex(), -1);
        QCOMPARE(form.birthdayText(), text("selectDate"));
        form.setPatronymic(QString());
        form.setBirthday(QDateTime(QDate(2000, 1, 2), QTime(9, 0)));
        const auto changes = form.changes();
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0], (QPair<QString, QString>{"Отчество", ""}));
        QCOMPARE(changes[1], (QPair<QString, QString>{"Дата рождения", "02 января 2000"}));
    }

    // The history: a card per request in the server's order with its state text; a failed load says so.
    void history() {
        DataChangeHistoryState state(services());
        waitLoaded(state);
        QVERIFY(!state.failed());
        QVERIFY(!state.rows().isEmpty());
        QStringList states;
        for (const QVariant& row : state.rows()) states << row.toMap()["state"].toString();
        QVERIFY(states.contains(text("verificationPassed")));
        QVERIFY(states.contains(text("verificationDeclined")));
        QCOMPARE(DataChangeHistoryState::stateText(QStringLiteral("new")), QStringLiteral("На верификации"));
        QCOMPARE(DataChangeHistoryState::stateText(QStringLiteral("odd")), QString());

        _env.rawAnswer("GET", "/quarnApi/pdn-requests", 200, R"([{"message":"m"}])", false);
        waitLoaded(state);
        QCOMPARE(state.rows().size(), 1);
        QCOMPARE(state.rows()[0].toMap()["title"].toString(), text("changeData"));
        QCOMPARE(state.rows()[0].toMap()["date"].toString(), QString());
        _env.answer("GET", "/quarnApi/pdn-requests", 500, Json{{"message", "boom"}});
        waitLoaded(state);
        QVERIFY(state.failed());
    }

    // The cards' halves: a half without a time cannot be opened; a tap marks the half on the record, and the
    // detail shows that half.
    void markCards() {
        services().navigator().pushAndClear("/markslist");
        MarksListState list;
        list.setServices(&services());
        list.setMarks(
            {mark("2026-03-01T09:00:00+03:00", nullptr, "https://x/p.jpg"), mark(nullptr, nullptr)});
        const QVariantMap first = list.cards()[0].toMap();
        QVERIFY(!first["beginTime"].toString().isEmpty());
        QVERIFY(first["endTime"].toString().isEmpty());
        QVERIFY(first["endAddress"].toString().isEmpty());
        QCOMPARE(first["beginAddress"].toString(), QStringLiteral("г. Москва, Тверская ул., д. 12"));
        QVERIFY(list.showBadge());
        services().marks().setFaceRecognitionEnabled(false);
        QVERIFY(!list.showBadge());

        QVERIFY(!list.open(0, false));
        QVERIFY(!list.open(1, true));
        QCOMPARE(services().navigator().currentRoute(), QStringLiteral("/markslist"));
        QVERIFY(list.open(0, true));
        QCOMPARE(services().navigator().currentRoute(), QStringLiteral("/mark"));
        MarkDetailState detail;
        detail.setServices(&services());
        detail.componentComplete();
        QVERIFY(detail.isBegin());
        QCOMPARE(detail.photo(), QUrl("https://x/p.jpg"));
        QCOMPARE(detail.timeText(), first["beginTime"].toString());
        QCOMPARE(detail.address(), QStringLiteral("г. Москва, Тверская ул., д. 12"));
    }

    // The QR code is drawn at level L in the smallest version, inside a quiet zone, when the cached file is
    // missing or holds no picture; a picture file is shown as it is.
    void personalQrCode() {
        const QrMatrix matrix = encodeQr(QString(kEmployee1));
        QCOMPARE(matrix.version, 2);  // the smallest that holds the uuid at level L
        QCOMPARE(matrix.width, 25);
        QVERIFY(matrix.at(0, 0) && matrix.at(6, 0) && !matrix.at(7, 0));  // a finder pattern's edge
        const QImage drawn = drawQrCode(QString(kEmployee1), 300);
        QCOMPARE(qAlpha(drawn.pixel(5, 5)), 0);      // quiet zone
        QCOMPARE(qAlpha(drawn.pixel(12, 12)), 255);  // the first module
        QCOMPARE(QColor(drawn.pixel(12, 12)), QColor(Qt::black));

        QTemporaryDir dir;
        const QString html = dir.filePath("qr_html");
        QFile f(html);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html><body>502 Bad Gateway</body></html>");
        f.close();
        const QString png = dir.filePath("qr_png");
        QImage(8, 8, QImage::Format_RGB32).save(png, "PNG");
        QrCodeItem item;
        item.setContent(QString(kEmployee1));
        item.setImageFile(QUrl::fromLocalFile(html));
        QVERIFY(!item.showsPicture());
        item.setImageFile(QUrl::fromLocalFile(png));
        QVERIFY(item.showsPicture());
        item.setImageFile(QUrl::fromLocalFile(dir.filePath("missing")));
        QVERIFY(!item.showsPicture());

        // The screen's state reads the fetcher's last run.
        QVERIFY(QCoro::waitFor(_env.services().qrFetcher().processFace(QString(kEmployee1), true)).notEmpty);
        MyQrState state;
        state.setServices(&services());
        state.refresh();
        QCOMPARE(state.content(), QString(kEmployee1));
        QVERIFY(state.imageFile().isLocalFile());
    }
};

QTEST_MAIN(TestProfileStates)
#include "tst_profile_states.moc"
