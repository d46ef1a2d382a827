// The profile's screens through the real QML against the simulator: each route builds without a warning and
// shows what its state loaded; the update prompt's buttons only close it; values from the server show as
// plain text.
#include "app_test_env.h"
#include "shell/app_services.h"

#include "pelwick/engine.h"
#include "profile/data_change_history_state.h"
#include "profile/marks_list_state.h"
#include "profile/notification_settings_state.h"
#include "profile/profile_screen_state.h"
#include "program_services.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <functional>

using namespace darnovi;
using namespace darnovi::test;

namespace {
QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) g_warnings << msg;
}
}  // namespace

class TestProfileScreens : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    std::unique_ptr<pelwick::ViewController> _view;
    // The services the program made for the engine in the view.
    AppServices& program() const { return *AppServices::of(&_view->engine()->qmlEngine()); }
    QtMessageHandler _previous = nullptr;

    QQuickItem* content() const { return _view->engine()->window().contentItem(); }
    template <class T = QObject>
    T* find(const char* name) const {
        // The screen on top is the last one made; an earlier screen of the same route may still be below it.
        const QList<T*> all = content()->findChildren<T*>(name);
        return all.isEmpty() ? nullptr : all.last();
    }
    // With PELWICK_PROFILE_SHOTS set, a picture of the window at this step goes to that folder.
    void shot(const char* name) {
        const QString dir = qEnvironmentVariable("PELWICK_PROFILE_SHOTS");
        if (dir.isEmpty()) return;
        QTest::qWait(scaledMs(600));
        _view->engine()->window().grabWindow().save(dir + "/" + name + ".png");
    }
    // The number of dark pixels the window shows under the item.
    int darkPixels(QQuickItem* item) const {
        if (!item) return 0;
        const QImage window = _view->engine()->window().grabWindow();
        const QRect r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
        int dark = 0;
        for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), window.height() - 1); ++y)
            for (int x = std::max(r.left(), 0); x <= std::min(r.right(), window.width() - 1); ++x)
                dark += qGray(window.pixel(x, y)) < 128;
        return dark;
    }
    // The shown items of that name in the visual tree under `root`, list and repeater delegates included.
    static QList<QQuickItem*> shownItems(QQuickItem* root, const char* name) {
        QList<QQuickItem*> out;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String(name) && item->isVisible()) out << item;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        if (root) walk(root);
        return out;
    }
    // True once at least `atLeast` images of that name are shown and all of them are loaded.
    static bool imagesReady(QQuickItem* root, const char* name, int atLeast) {
        const QList<QQuickItem*> images = shownItems(root, name);
        int ready = 0;
        for (QQuickItem* i : images) ready += i->property("status").toInt() == 1;  // Image.Ready
        return ready >= atLeast && ready == images.size();
    }
    bool shown(const char* name) const {
        QObject* o = find(name);
        return o && o->property("visible").toBool();
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        QVERIFY(_env.signInDemo());
        _previous = qInstallMessageHandler(collectWarnings);
        // The program on the test's local stores: the preferences and secrets the test reads.
        pelwick::EngineProject project =
            pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data"));
        project.hostObject = &_env.storage;
        _view = std::make_unique<pelwick::ViewController>(720, 980, project);
        QVERIFY2(_view->engine(), qPrintable(_view->lastError()));
        engineServices(*_view).users().setUser(*_env.prefs().getUser());
        if (!qEnvironmentVariableIsEmpty("PELWICK_PROFILE_SHOTS")) _view->engine()->window().show();
    }
    void cleanupTestCase() {
        // After a failed start there may be no window, or one whose engine did not start.
        if (_view && _view->engine()) program().navigator().pushAndClear("/auth");
        _view.reset();
        qInstallMessageHandler(_previous);
    }

    void profileSettingsAndNotifications() {
        program().navigator().pushAndClear("/profile");
        QTRY_VERIFY_WITH_TIMEOUT(find<ProfileScreenState>("profileState"), scaledMs(10000));
        auto* profile = find<ProfileScreenState>("profileState");
        QTRY_VERIFY_WITH_TIMEOUT(profile->hasData() && !profile->docsLoading() && !profile->marksLoading(),
                                 scaledMs(20000));
        QCOMPARE(find("profileName")->property("text").toString(), QStringLiteral("Иванова Анна Сергеевна"));
        QVERIFY(shown("profileQrChip"));
        QVERIFY(shown("birthdayPair"));
        QVERIFY(shown("marksBlock"));
        QVERIFY(!find("marksText")->property("text").toString().isEmpty());
        shot("profile");
        // The marks header's picture (white on the dashboard's card) shows dark on the white page.
        QVERIFY(darkPixels(find<QQuickItem>("marksIcon")) > 20);

        QVERIFY(QMetaObject::invokeMethod(find("settingsButton"), "clicked"));
        QCOMPARE(program().navigator().currentRoute(), QStringLiteral("/settings"));
        QTRY_VERIFY(find("notificationSettingsRow"));
        shot("settings");
        QVERIFY(QMetaObject::invokeMethod(find("notificationSettingsRow"), "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(find<NotificationSettingsState>("notificationSettingsState"),
                                 scaledMs(10000));
        auto* notifications = find<NotificationSettingsState>("notificationSettingsState");
        QTRY_VERIFY_WITH_TIMEOUT(!notifications->loading() && !notifications->rows().isEmpty(),
                                 scaledMs(20000));
        QTRY_VERIFY(shown("pushTypeList"));
        shot("notifications");

        program().navigator().pop();
        QVERIFY(QMetaObject::invokeMethod(find("dataChangeRow"), "clicked"));
        QCOMPARE(program().navigator().currentRoute(), QStringLiteral("/datachange"));
        QTRY_VERIFY_WITH_TIMEOUT(find("surnameInput"), scaledMs(10000));
        QTRY_COMPARE_WITH_TIMEOUT(find("surnameInput")->property("text").toString(),
                                  QStringLiteral("Иванова"), scaledMs(10000));
        shot("datachange");
        QVERIFY(QMetaObject::invokeMethod(find("historyButton"), "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(find<DataChangeHistoryState>("dataChangeHistoryState"), scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!find<DataChangeHistoryState>("dataChangeHistoryState")->rows().isEmpty(),
                                 scaledMs(20000));
        shot("history");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The documents list, a document with its photos and a barcode, and the editor on it.
    void documentScreens() {
        _view->engine()->window().show();  // laid out at its size: the photo strips make both thumbnails
        program().navigator().pushAndClear("/profile");
        QTRY_VERIFY_WITH_TIMEOUT(find<ProfileScreenState>("profileState"), scaledMs(10000));
        UserProvider& users = engineServices(*_view).users();
        QTRY_VERIFY_WITH_TIMEOUT(
            !users.docs().empty() && !find<ProfileScreenState>("profileState")->docsLoading(),
            scaledMs(20000));
        users.setToken(QCoro::waitFor(_env.prefs().getToken()).value_or(QString()));
        program().navigator().push("/documents");
        QTRY_VERIFY_WITH_TIMEOUT(find("documentsList"), scaledMs(10000));
        QTRY_COMPARE(find("documentsList")->property("count").toInt(), int(users.docs().size()));
        shot("documents");

        // The passport with its two photos, its type given a barcode field.
        Json passport = users.docs().front().toJson();
        QVERIFY(passport.value("document_type", Json()).is_object());
        passport["document_type"]["fields"]["account_barcode"] = {
            {"id", 14}, {"field_description", "Пропуск"}, {"is_required", false}};
        passport["fields"]["account_barcode"] = R"({"format":"RM4SCC","payload":"BX11LT1A"})";
        program().navigator().push("/document", QVariant::fromValue(DocumentSearch::fromJson(passport)));
        QTRY_VERIFY_WITH_TIMEOUT(find("documentScreen"), scaledMs(10000));
        auto* view = find<QQuickItem>("documentScreen");
        QTRY_VERIFY_WITH_TIMEOUT(imagesReady(view, "thumbImage", 2), scaledMs(20000));
        QTRY_VERIFY(imagesReady(view, "barcodeImage", 1));
        shot("document");

        QVERIFY(QMetaObject::invokeMethod(find("editDocumentButton"), "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(find("addDocumentScreen"), scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!shownItems(find<QQuickItem>("addDocumentScreen"), "field_series").isEmpty(),
                                 scaledMs(20000));
        QTRY_VERIFY_WITH_TIMEOUT(imagesReady(find<QQuickItem>("addDocumentScreen"), "thumbImage", 2),
                                 scaledMs(20000));
        shot("editor");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void qrMarksAndUpdatePrompt() {
        program().navigator().pushAndClear("/profile");
        QTRY_VERIFY_WITH_TIMEOUT(find<ProfileScreenState>("profileState"), scaledMs(10000));
        program().navigator().push("/myqr");
        QTRY_VERIFY_WITH_TIMEOUT(find("qrCode"), scaledMs(10000));
        QCOMPARE(find("qrCode")->property("content").toString(), QString(kEmployee1));
        shot("myqr");

        program().navigator().pop();
        auto* profile = find<ProfileScreenState>("profileState");
        QTRY_VERIFY_WITH_TIMEOUT(profile->marksCount() > 0 && !profile->marksLoading(), scaledMs(20000));
        profile->openMarks();
        QTRY_VERIFY_WITH_TIMEOUT(find<MarksListState>("marksListState"), scaledMs(10000));
        auto* marks = find<MarksListState>("marksListState");
        QCOMPARE(std::size_t(marks->cards().size()), engineServices(*_view).demands().marks().size());
        shot("markslist");
        QVERIFY(marks->open(0, true));
        QTRY_VERIFY_WITH_TIMEOUT(find("markTime"), scaledMs(10000));
        QVERIFY(!find("markTime")->property("text").toString().isEmpty());
        shot("mark");

        program().navigator().push("/maybeupdate");
        QTRY_VERIFY_WITH_TIMEOUT(find("updateButton"), scaledMs(10000));
        shot("maybeupdate");
        const int depth = program().navigator().depth();
        QVERIFY(QMetaObject::invokeMethod(find("updateButton"), "clicked"));
        QCOMPARE(program().navigator().depth(), depth - 1);
        QCOMPARE(program().navigator().currentRoute(), QStringLiteral("/mark"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Names, the speciality, the object's address, the e-mail, request messages, push type names and the
    // object choices of the request form, sent by the server as markup, show as the plain text they are: no
    // shown text item renders them.
    void serverValuesShowAsPlainText() {
        const QString mark = QStringLiteral("<b>Разметка</b><img src=\"nothing-here.png\">");
        const QString token = _env.sim.tokenFor(kPhone1);
        const auto served = [&](const QString& path) {
            return _env.sim.request("GET", path, {}, {{"X-Access-Token", token.toUtf8()}}).json();
        };
        Json profile = served(QStringLiteral("/quarnApi/employees/") + kEmployee1);
        QVERIFY(profile.is_object() && profile["speciality"].is_object() && profile["object"].is_object());
        profile["speciality"]["name"] = mark.toStdString();
        profile["object"]["full_address"] = mark.toStdString();
        profile["email"] = mark.toStdString();
        _env.answer("GET", QStringLiteral("/quarnApi/employees/") + kEmployee1, 200, profile, 3);
        Json requests = served(QStringLiteral("/quarnApi/pdn-requests?limit=100&offset=0"));
        QVERIFY(requests.is_array() && !requests.empty());
        for (Json& r : requests) r["message"] = mark.toStdString();
        _env.answer("GET", QStringLiteral("/quarnApi/pdn-requests"), 200, requests, 2);
        Json objects = served(QStringLiteral("/quarnApi/objects?limit=20&offset=0&with=track_areas"));
        QVERIFY(objects.is_array() && !objects.empty());
        for (Json& o : objects) o["title"] = mark.toStdString();
        _env.answer("GET", QStringLiteral("/quarnApi/objects"), 200, objects);
        _env.answer("GET", QStringLiteral("/quarnApi/push-msg-type"), 200,
                    Json::array({Json{{"uuid", "t1"}, {"name", mark.toStdString()}}}));
        UserProvider& users = engineServices(*_view).users();
        User user = users.user();
        user.visible_name = mark;
        users.setUser(user);

        // Each shown text item holding the mark: "<class> <textFormat>" for one that is not plain.
        int seen = 0;
        const auto notPlain = [&]() {
            QStringList out;
            seen = 0;
            const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (!item->isVisible()) return;
                if (item->inherits("QQuickText") && item->property("text").toString().contains(mark)) {
                    ++seen;
                    if (item->property("textFormat").toInt() != 0)  // Text.PlainText
                        out << QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ') +
                                   item->property("textFormat").toString();
                }
                for (QQuickItem* child : item->childItems()) walk(child);
            };
            walk(content());
            return out;
        };
        const auto check = [&](int atLeast) {
            QTRY_VERIFY2_WITH_TIMEOUT((notPlain(), seen >= atLeast),
                                      qPrintable(QStringLiteral("%1 of %2 shown").arg(seen).arg(atLeast)),
                                      scaledMs(20000));
            const QStringList rich = notPlain();
            QVERIFY2(rich.isEmpty(), qPrintable(rich.join(", ")));
        };

        _view->engine()->window().show();
        program().navigator().pushAndClear("/profile");
        check(4);  // the name, the speciality, the object and the e-mail
        shot("markup_profile");
        program().navigator().push("/settings_notifications");
        check(1);
        program().navigator().pop();
        program().navigator().push("/datachangehistory");
        check(int(requests.size()));
        shot("markup_history");
        program().navigator().pop();
        program().navigator().push("/datachange", QVariant::fromValue(UserData::fromJson(profile)));
        QTRY_VERIFY_WITH_TIMEOUT(find("objectChoice"), scaledMs(10000));
        // The object choice's open menu.
        QTRY_VERIFY_WITH_TIMEOUT(find("objectChoice")->property("count").toInt() == int(objects.size()),
                                 scaledMs(20000));
        QObject* popup = find("objectChoice")->property("popup").value<QObject*>();
        QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        QTRY_VERIFY(popup->property("opened").toBool());
        check(1);
        shot("markup_choice");
        QVERIFY(QMetaObject::invokeMethod(popup, "close"));
    }
};

QTEST_MAIN(TestProfileScreens)
#include "tst_profile_screens.moc"
