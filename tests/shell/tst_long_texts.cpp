// Texts from outside of any length. A 600 KB value from the server reaches each kind of screen text cut to
// what a screen shows (a few thousand characters and "…"), not whole: a label lays out all it is given on the
// UI thread, which froze the window for minutes. And the console writes no line longer than a few KB: a
// longer one ends in its length.
#include "app_test_env.h"
#include "program_view.h"

#include "calendar/demand_mini_state.h"
#include "common/shown_text.h"
#include "demands/demand_detail_state.h"
#include "demands/demand_map_host.h"
#include "marks/mark_result_states.h"
#include "marks/objects_list_model.h"
#include "profile/data_change_history_state.h"
#include "profile/document_barcodes.h"
#include "profile/document_screen_state.h"
#include "profile/documents_screen_state.h"
#include "profile/marks_list_state.h"
#include "profile/notification_settings_state.h"
#include "profile/profile_screen_state.h"
#include "signin/login_screen_state.h"
#include "state/user_provider.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <memory>

using namespace darnovi;
using namespace darnovi::test;

namespace {

constexpr qsizetype kLongChars = 600000;
const QChar kEllipsis(0x2026);

// 600,000 characters of words, spaces, line ends and pairs of surrogates (an emoji), as a server could send.
QString longWords() {
    const QString unit = QStringLiteral("Длинное значение 😀 поля\n");
    QString out;
    out.reserve(kLongChars + unit.size());
    while (out.size() < kLongChars) out += unit;
    out.truncate(kLongChars);
    return out;
}

// A barcode whose payload is nested 300,000 levels deep: the decoders refuse it, so it shows as text.
QString deepBarcode() {
    return QStringLiteral(R"({"format":"QR","payload":)") + QString(300000, QLatin1Char('[')) +
           QString(300000, QLatin1Char(']')) + QLatin1Char('}');
}

template <class State>
void waitLoaded(State& state) {
    QSignalSpy loaded(&state, &State::loaded);
    state.reload();
    QVERIFY(loaded.wait(scaledMs(20000)));
}

// A document of one field ("series") holding `value`, of a type titled `title`, with `comment`.
Json documentWith(const QString& key, const QString& value, const QString& title = QStringLiteral("Паспорт"),
                  const QString& comment = QString()) {
    return Json{{"uuid", "doc-long"},
                {"state", "new"},
                {"comment", comment.toStdString()},
                {"fields", {{key.toStdString(), value.toStdString()}}},
                {"document_type",
                 {{"id", 1},
                  {"description", title.toStdString()},
                  {"fields", {{key.toStdString(), {{"id", 1}, {"field_description", "Поле"}}}}}}}};
}

Demand demandWith(const QString& speciality, const QString& unit,
                  const QString& number = QStringLiteral("42")) {
    return Demand::fromJson(Json{{"uuid", "dem-long"},
                                 {"serial_number", number.toStdString()},
                                 {"speciality", {{"uuid", "sp"}, {"name", speciality.toStdString()}}},
                                 {"unit", {{"uuid", "un"}, {"name", unit.toStdString()}}}});
}

}  // namespace

class TestLongTexts : public QObject {
    Q_OBJECT
    AppTestEnv _env;

    AppServices& services() { return _env.services(); }

    // The demo employee's documents as the server sends them: the answer queued, then asked for.
    DocumentSearch documentFromServer(const Json& document) {
        _env.answer("POST", "/documents-ms/search", 200, Json::array({document}));
        const std::optional<std::vector<DocumentSearch>> docs =
            QCoro::waitFor(services().repository().documents());
        if (!docs || docs->size() != 1) return {};
        return docs->front();
    }

    // What the screen of that kind shows of `sent`, which the server (or a record it sent) holds.
    QString shownOf(const QString& kind, const QString& sent) {
        if (kind == QLatin1String("refusal")) {
            _env.answer("POST", "/quarnApi/auth", 400,
                        Json{{"message", sent.toStdString()}, {"error", "need_to_update_app"}});
            LoginScreenState login(services());
            QSignalSpy finished(&login, &LoginScreenState::signInFinished);
            login.setPhone(kDemoPhone);
            login.setPassword(kDemoPassword);
            if (!login.signIn() || !finished.wait(scaledMs(20000))) return QStringLiteral("<no answer>");
            return services().toast().text();
        }
        if (kind == QLatin1String("document field") || kind == QLatin1String("document barcode")) {
            const bool barcode = kind == QLatin1String("document barcode");
            const QString key = barcode ? QStringLiteral("account_barcode") : QStringLiteral("series");
            DocumentScreenState view;
            view.setServices(&services());
            view.setDocument(documentFromServer(documentWith(key, sent)));
            if (view.fields().size() != 1) return QStringLiteral("<no field>");
            const QVariantMap row = view.fields().front().toMap();
            if (!barcode) return row.value("value").toString();
            // The view draws the value, or shows its text.
            const QVariantMap drawn = DocumentBarcodes(nullptr).render(row.value("barcode").toString(), 600);
            return drawn.value("image").toString().isEmpty() ? drawn.value("text").toString() : QString();
        }
        if (kind == QLatin1String("document title")) {
            DocumentScreenState view;
            view.setServices(&services());
            view.setDocument(documentFromServer(documentWith("series", "1", sent)));
            return view.title();
        }
        if (kind == QLatin1String("document comment")) {
            services().users().setDocs({documentFromServer(documentWith("series", "1", "Паспорт", sent))});
            DocumentsScreenState list;
            list.setServices(&services());
            return list.rows().value(0).toMap().value("status").toString();
        }
        if (kind == QLatin1String("employee name")) {
            User user = *_env.prefs().getUser();
            user.visible_name = sent;
            services().users().setUser(user);
            return ProfileScreenState(services()).name();
        }
        if (kind == QLatin1String("profile speciality")) {
            _env.answer("GET", QStringLiteral("/quarnApi/employees/") + kEmployee1, 200,
                        Json{{"uuid", kEmployee1}, {"speciality", {{"name", sent.toStdString()}}}});
            ProfileScreenState profile(services());
            waitLoaded(profile);
            return profile.speciality();
        }
        if (kind == QLatin1String("demand speciality") || kind == QLatin1String("demand unit")) {
            const bool unit = kind == QLatin1String("demand unit");
            DemandDetailState detail(services(), demandWith(unit ? "Кассир" : sent, unit ? sent : "Ритейл"));
            return detail.card().value(unit ? "department" : "speciality").toString();
        }
        if (kind.endsWith(QLatin1String("demand number"))) {  // "Заявка №" or "Смена №" and the number
            const Demand demand = demandWith("Кассир", "Ритейл", sent);
            if (kind.startsWith(QLatin1String("full map"))) {
                DemandMapHost host;
                host.setProperty("demand", QVariant::fromValue(demand));
                return host.title();
            }
            if (kind.startsWith(QLatin1String("calendar"))) {
                DemandMiniState mini;
                mini.setDemandArgument(QVariant::fromValue(demand));
                return mini.title();
            }
            return DemandDetailState(services(), demand).title();
        }
        if (kind == QLatin1String("calendar shift")) {
            DemandMiniState mini;
            mini.setDemandArgument(QVariant::fromValue(demandWith(sent, "Ритейл")));
            return mini.speciality();
        }
        if (kind == QLatin1String("work object title") || kind == QLatin1String("work object address")) {
            const bool address = kind == QLatin1String("work object address");
            OObject object = OObject::fromJson(Json{{"uuid", "obj"}});
            (address ? object.full_address : object.title) = sent;
            ObjectsListModel list;
            list.setInitialObjects({object});
            list.refresh();
            if (list.rowCount() != 1) return QStringLiteral("<no row>");
            return list.data(list.index(0), address ? ObjectsListModel::ADDRESS : ObjectsListModel::TITLE)
                .toString();
        }
        if (kind == QLatin1String("notification type")) {
            _env.answer("GET", "/quarnApi/push-msg-type", 200,
                        Json::array({{{"uuid", "t1"}, {"name", sent.toStdString()}}}));
            _env.answer("GET", "/quarnApi/push-user-subscribe", 200, Json::array());
            NotificationSettingsState settings(services());
            waitLoaded(settings);
            return settings.rows().value(0).toMap().value("name").toString();
        }
        if (kind == QLatin1String("data request message")) {
            _env.answer("GET", "/quarnApi/pdn-requests", 200,
                        Json::array({{{"brief", "Смена фамилии"}, {"message", sent.toStdString()}}}));
            DataChangeHistoryState history(services());
            waitLoaded(history);
            return history.rows().value(0).toMap().value("message").toString();
        }
        if (kind == QLatin1String("mark address")) {
            MarksListState marks;
            marks.setMarks({Mark::fromJson(Json{{"begin_time", "2026-12-16T08:00:00+03:00"},
                                                {"object", {{"full_address", sent.toStdString()}}}})});
            return marks.cards().value(0).toMap().value("beginAddress").toString();
        }
        if (kind == QLatin1String("face search candidate")) {
            GlobalSearchChooseScreenState choice;
            const Json search{
                {"employees", Json::array({{{"uuid", "e1"}, {"visible_name", sent.toStdString()}}})}};
            choice.setArgument(QVariantMap{{"search", QString::fromStdString(search.dump())}});
            return choice.candidates().value(0).toMap().value("name").toString();
        }
        return QStringLiteral("<unknown kind>");
    }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }
    void init() {
        _env.fresh();
        QVERIFY(_env.signInDemo());
        services().users().setUser(*_env.prefs().getUser());
        _env.lines.clear();
    }

    // Each kind of outside text a screen's state takes in, 600 KB long: what the state hands its view is the
    // text's head, a screen's length, ending in "…". Nothing of it reaches the console longer than a line.
    void screensTakeLongTextsCut_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("head");  // what the shown text holds of it
        const QString words = longWords();
        const QString deep = deepBarcode();
        const QString digits(kLongChars, QLatin1Char('7'));
        const auto row = [&words](const char* name, const char* kind) {
            QTest::newRow(name) << kind << words << words.left(1000);
        };
        row("a refusal's message in the toast", "refusal");
        row("a document's field", "document field");
        QTest::newRow("a document's barcode nested 300,000 levels deep")
            << "document barcode" << deep << deep.left(1000);
        QTest::newRow("a document's barcode of 600,000 digits")
            << "document barcode" << QStringLiteral(R"({"format":"QrCode","payload":"%1"})").arg(digits)
            << digits.left(1000);
        row("a document type's title", "document title");
        row("a document's comment in the list", "document comment");
        row("the employee's name", "employee name");
        row("the profile's speciality", "profile speciality");
        row("a demand's speciality", "demand speciality");
        row("a demand's unit", "demand unit");
        row("a shift's speciality in the calendar", "calendar shift");
        row("a demand's number in its detail", "detail demand number");
        row("a demand's number on its full map", "full map demand number");
        row("a shift's number in the calendar", "calendar demand number");
        row("a work object's title", "work object title");
        row("a work object's address", "work object address");
        row("a notification type", "notification type");
        row("a data request's message", "data request message");
        row("a mark's address", "mark address");
        row("a face search's candidate", "face search candidate");
    }
    void screensTakeLongTextsCut() {
        QFETCH(QString, kind);
        QFETCH(QString, sent);
        QFETCH(QString, head);
        const QString shown = shownOf(kind, sent);
        // A label's own words ("Заявка №") may stand before the cut text.
        QVERIFY2(shown.size() <= kShownTextChars + 32, qPrintable(QString::number(shown.size())));
        QVERIFY2(shown.endsWith(kEllipsis), qPrintable(shown.left(80)));
        QVERIFY2(shown.contains(head), qPrintable(shown.left(80)));  // "Ошибка входа: " may stand before it
        qsizetype longest = 0;
        for (const QString& line : _env.lines.all()) longest = qMax(longest, line.toUtf8().size());
        QVERIFY2(longest <= kConsoleLineBytes + 64, qPrintable(QString::number(longest)));
    }

    // The toast over a window of a known size: a refusal cut to a screen's length shows as a few lines, at
    // most as many as fit a third of the window and the last one elided, and a short one whole; the toast's
    // text stays the one it was given.
    void aToastShowsAtMostAThirdOfTheWindow_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("elided");
        QTest::newRow("a refusal of 600,000 characters") << longWords() << true;
        QTest::newRow("a short refusal") << QStringLiteral("Обновите приложение") << false;
    }
    void aToastShowsAtMostAThirdOfTheWindow() {
        QFETCH(QString, message);
        QFETCH(bool, elided);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));  // as the program's engine: the module's QML types
        AppServices::provide(engine, &services());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Darnovi\nWindow { width: 720; height: 980; Toast {} }",
                          QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString shown = shownOf(QStringLiteral("refusal"), message);
        QVERIFY(shown.contains(message.left(1000)));
        auto* box = window->findChild<QQuickItem*>("toastBox");
        auto* text = window->findChild<QQuickItem*>("toastText");
        QVERIFY(box && text);
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), scaledMs(1000));
        QCOMPARE(text->property("text").toString(), shown);
        const qreal padding = box->property("topPadding").toReal() + box->property("bottomPadding").toReal();
        QVERIFY2(box->height() <= window->height() / 3.0 + padding,
                 qPrintable(QString::number(box->height())));
        QCOMPARE(text->property("truncated").toBool(), elided);
        if (!elided) QCOMPARE(text->property("lineCount").toInt(), 1);
        saveTestShot(*window, elided ? QStringLiteral("toast-long") : QStringLiteral("toast-short"));
    }

    // A screen's text is cut on a character boundary: never between the halves of a pair. `at` places an
    // emoji (two UTF-16 units) relative to the limit; `kept` is what stays of the text before "…" (1: the
    // text is shown whole). The console's cut, in bytes, is tst_console's.
    void cutOnACharacterBoundary_data() {
        QTest::addColumn<int>("length");  // relative to the limit
        QTest::addColumn<int>("at");      // where the pair begins, relative to the limit; 1: none in reach
        QTest::addColumn<int>("kept");    // relative to the limit, or 1 for the whole text
        QTest::newRow("shorter") << -10 << 1 << 1;
        QTest::newRow("as long as the limit") << 0 << -2 << 1;
        QTest::newRow("one over") << 1 << 1 << 0;
        QTest::newRow("a pair just before the cut") << 10 << -2 << 0;
        QTest::newRow("a pair across the cut") << 10 << -1 << -1;
        QTest::newRow("a pair just after the cut") << 10 << 0 << 0;
    }
    void cutOnACharacterBoundary() {
        QFETCH(int, length);
        QFETCH(int, at);
        QFETCH(int, kept);
        QString text(kShownTextChars + length, QLatin1Char('a'));
        if (at <= 0) text.replace(kShownTextChars + at, 2, QStringLiteral("😀"));
        const QString expected = kept == 1 ? text : text.left(kShownTextChars + kept) + kEllipsis;
        const QString shown = shownText(text);
        QCOMPARE(shown.size(), expected.size());
        QVERIFY(shown == expected);
    }
};

QTEST_MAIN(TestLongTexts)
#include "tst_long_texts.moc"
