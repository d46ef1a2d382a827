// Texts from outside of any length. A 600 KB value from the server reaches each kind of screen text cut to
// what a screen shows (a few thousand characters and "…"), not whole: a label lays out all it is given on the
// UI thread, which froze the window for minutes; a title bar's label elides it within the window. And the
// console writes no line longer than a few KB: a longer one ends in its length.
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

#include <QDataStream>
#include <QFont>
#include <QFontDatabase>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <map>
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

// The same text in another script, `unit` over and over up to kLongChars.
QString repeated(const QString& unit) {
    QString out;
    while (out.size() < kLongChars) out += unit;
    out.truncate(kLongChars);
    return out;
}

// A font of the Latin letters only, its lines shorter than those of the system's fonts (ascent 600 and
// descent 150 of 1,000 units, no gap): text in any other script falls back to a font of taller lines. Every
// glyph but the space is a box.
QByteArray shortLinesFont() {
    constexpr quint16 first = 0x20;
    constexpr quint16 last = 0x7E;
    constexpr quint16 glyphs = 1 + (last - first + 1);  // .notdef, then one a character
    constexpr qint16 ascent = 600;
    constexpr qint16 descent = 150;
    const auto bytes = [](const auto& write) {
        QByteArray data;
        QDataStream s(&data, QIODevice::WriteOnly);  // big-endian, as the font's tables
        write(s);
        while (data.size() % 4) data.append('\0');
        return data;
    };
    const QByteArray box = bytes([](QDataStream& s) {
        s << qint16(1) << qint16(50) << qint16(0) << qint16(450) << qint16(500) << quint16(3) << quint16(0);
        for (int i = 0; i < 4; ++i) s << quint8(1);                  // on the outline
        s << qint16(50) << qint16(0) << qint16(400) << qint16(0);    // x, step by step
        s << qint16(0) << qint16(500) << qint16(0) << qint16(-500);  // y, step by step
    });
    QByteArray glyf;
    QByteArray loca;
    QDataStream offsets(&loca, QIODevice::WriteOnly);
    for (quint16 g = 0; g < glyphs; ++g) {
        offsets << quint32(glyf.size());
        if (g != 1) glyf += box;  // glyph 1, the space, is empty
    }
    offsets << quint32(glyf.size());
    std::map<QByteArray, QByteArray> tables;  // by tag, in the order of the directory
    tables["glyf"] = glyf;
    tables["loca"] = loca;
    tables["head"] = bytes([](QDataStream& s) {
        s << quint32(0x10000) << quint32(0x10000) << quint32(0) << quint32(0x5F0F3CF5) << quint16(0x000B)
          << quint16(1000) << qint64(0) << qint64(0) << qint16(0) << qint16(0) << qint16(450) << qint16(500)
          << quint16(0) << quint16(8) << qint16(2) << qint16(1) << qint16(0);
    });
    tables["hhea"] = bytes([&](QDataStream& s) {
        s << quint32(0x10000) << ascent << qint16(-descent) << qint16(0) << quint16(500);
        for (const qint16 v : {0, 0, 450, 1, 0, 0, 0, 0, 0, 0, 0}) s << v;
        s << glyphs;
    });
    tables["maxp"] = bytes([&](QDataStream& s) {
        s << quint32(0x10000) << glyphs << quint16(4) << quint16(1);
        for (const quint16 v : {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}) s << v;
    });
    tables["OS/2"] = bytes([&](QDataStream& s) {
        s << quint16(4) << qint16(500) << quint16(400) << quint16(5) << quint16(0);
        for (const qint16 v : {650, 700, 0, 140, 650, 700, 0, 480, 50, 250, 0}) s << v;
        for (int i = 0; i < 10; ++i) s << quint8(0);                // panose
        s << quint32(1) << quint32(0) << quint32(0) << quint32(0);  // Basic Latin
        s.writeRawData("TEST", 4);
        s << quint16(0x40 | 0x80) << first << last;  // regular, these metrics
        s << ascent << qint16(-descent) << qint16(0) << quint16(ascent) << quint16(descent);
        s << quint32(1) << quint32(0) << qint16(500) << qint16(500) << quint16(0) << first << quint16(1);
    });
    tables["hmtx"] = bytes([&](QDataStream& s) {
        for (quint16 g = 0; g < glyphs; ++g) s << quint16(500) << qint16(50);
    });
    tables["cmap"] = bytes([&](QDataStream& s) {
        s << quint16(0) << quint16(1) << quint16(3) << quint16(1) << quint32(12);  // Unicode BMP
        s << quint16(4) << quint16(32) << quint16(0) << quint16(4) << quint16(4) << quint16(1) << quint16(0);
        s << last << quint16(0xFFFF) << quint16(0) << first << quint16(0xFFFF);
        s << qint16(1 - first) << qint16(1) << quint16(0) << quint16(0);
    });
    tables["name"] = bytes([](QDataStream& s) {
        const std::pair<quint16, QString> names[] = {{1, QStringLiteral("Short Lines")},
                                                     {2, QStringLiteral("Regular")},
                                                     {4, QStringLiteral("Short Lines")},
                                                     {6, QStringLiteral("ShortLines")}};
        s << quint16(0) << quint16(std::size(names)) << quint16(6 + 12 * std::size(names));
        quint16 offset = 0;
        for (const auto& [id, text] : names) {
            s << quint16(3) << quint16(1) << quint16(0x409) << id << quint16(text.size() * 2) << offset;
            offset = quint16(offset + text.size() * 2);
        }
        for (const auto& [id, text] : names)
            for (const QChar c : text) s << c.unicode();
    });
    tables["post"] = bytes([](QDataStream& s) {
        s << quint32(0x30000) << quint32(0) << qint16(-100) << qint16(50);
        for (int i = 0; i < 5; ++i) s << quint32(0);
    });
    const auto checksum = [](const QByteArray& data) {
        QDataStream s(data);
        quint32 sum = 0;
        for (quint32 word = 0; !s.atEnd(); sum += word) s >> word;
        return sum;
    };
    const auto count = quint16(tables.size());
    const quint16 searchRange = 8 * 16;  // the largest power of two not above the count (10), times 16
    QByteArray font;
    QDataStream out(&font, QIODevice::WriteOnly);
    out << quint32(0x10000) << count << searchRange << quint16(3) << quint16(count * 16 - searchRange);
    quint32 offset = 12 + 16 * count;
    for (const auto& [tag, data] : tables) {
        out.writeRawData(tag.constData(), 4);
        out << checksum(data) << offset << quint32(data.size());
        offset += quint32(data.size());
    }
    for (const auto& [tag, data] : tables) out.writeRawData(data.constData(), data.size());
    return font;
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
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.sim.exportTileEnvironment();  // the full map's tiles
    }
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

    // A text of 600,000 characters in a one-line label of each page that shows one (a demand's number in the
    // title bar, the employee's name on a mark's result), in the program's window: the cut text ends elided
    // within the label, not past the window's right edge.
    void titlesElideInTheWindow_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("named");  // the route's argument is the text itself, not a demand
        QTest::newRow("the detail") << QStringLiteral("/demand") << QStringLiteral("detailTitle") << false;
        QTest::newRow("the full map")
            << QStringLiteral("/demandfullmap") << QStringLiteral("mapTitle") << false;
        QTest::newRow("the calendar's short view")
            << QStringLiteral("/demandmini") << QStringLiteral("miniTitle") << false;
        QTest::newRow("the mark result's employee")
            << QStringLiteral("/recsuccess") << QStringLiteral("resultName") << true;
    }
    void titlesElideInTheWindow() {
        QFETCH(QString, route);
        QFETCH(QString, label);
        QFETCH(bool, named);
        ProgramWindow program;
        QVERIFY2(program.openProgram(_env), qPrintable(program.programError()));
        const QString number(kLongChars, QLatin1Char('7'));
        program.navigator().push(
            route, named ? QVariant(number) : QVariant::fromValue(demandWith("Кассир", "Ритейл", number)));
        QPointer<QQuickItem> title;
        QTRY_VERIFY_WITH_TIMEOUT((title = program.find<QQuickItem>(qPrintable(label))) &&
                                     title->isVisible() &&
                                     title->property("text").toString().contains(number.left(1000)),
                                 scaledMs(10000));
        // Empty when the label's text ends elided within it and within the window; else what was seen (a
        // page that closes itself may have taken the label with it).
        const auto misfit = [&]() -> QString {
            if (!title) return QStringLiteral("the label is gone");
            const qreal painted = title->property("paintedWidth").toReal();
            const qreal rightEdge = title->mapToScene(QPointF(qMin(painted, title->width()), 0)).x();
            if (title->property("truncated").toBool() && painted <= title->width() + 1 &&
                rightEdge <= program.window().width())
                return {};
            return QStringLiteral("truncated %1, painted %2 of %3, right edge %4")
                .arg(title->property("truncated").toBool())
                .arg(painted)
                .arg(title->width())
                .arg(rightEdge);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(misfit().isEmpty(), qPrintable(misfit()), scaledMs(5000));
        saveTestShot(program.window(), QStringLiteral("title-") + label);
    }

    // The toast over a window of a known size: a refusal cut to a screen's length shows as a few lines, the
    // last one elided, the whole box (its padding too) at most a third of the window high, whatever font
    // draws the text; a short one shows whole. The toast's text stays the one it was given. In the font of
    // short lines (`shortLines`), the Cyrillic text is drawn in a fallback font of taller lines, as Chinese
    // is where a font of the script is installed.
    void aToastShowsAtMostAThirdOfTheWindow_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("shortLines");
        QTest::addColumn<bool>("elided");
        const QString latin = repeated(QStringLiteral("Please update the application to sign in. "));
        const QString chinese = repeated(QStringLiteral("请更新应用程序后再登录。"));
        QTest::newRow("Latin, long") << latin << false << true;
        QTest::newRow("Cyrillic, 600,000 characters") << longWords() << false << true;
        QTest::newRow("Chinese, long") << chinese << false << true;
        QTest::newRow("short") << QStringLiteral("Обновите приложение") << false << false;
        QTest::newRow("Latin in short lines") << latin << true << true;
        QTest::newRow("Cyrillic in a taller fallback") << longWords() << true << true;
        QTest::newRow("Chinese in a fallback") << chinese << true << true;
        QTest::newRow("short in a taller fallback") << QStringLiteral("Обновите приложение") << true << false;
    }
    void aToastShowsAtMostAThirdOfTheWindow() {
        QFETCH(QString, message);
        QFETCH(bool, shortLines);
        QFETCH(bool, elided);
        static const int fontId = QFontDatabase::addApplicationFontFromData(shortLinesFont());
        QVERIFY(fontId >= 0);
        const QString family = QFontDatabase::applicationFontFamilies(fontId).value(0);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));  // as the program's engine: the module's QML types
        AppServices::provide(engine, &services());
        QQmlComponent component(&engine);
        component.setData(
            QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Darnovi\n"
                           "ApplicationWindow { width: 720; height: 980; %1 Toast {} }")
                .arg(shortLines ? QStringLiteral("font.family: \"%1\";").arg(family) : QString())
                .toUtf8(),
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
        if (shortLines) QCOMPARE(text->property("font").value<QFont>().family(), family);
        QVERIFY2(box->height() <= window->height() / 3.0, qPrintable(QString::number(box->height())));
        // The lines drawn stay inside the box.
        const QRectF drawn =
            text->mapRectToItem(box, QRectF(0, 0, text->width(), text->property("contentHeight").toReal()));
        QVERIFY2(drawn.bottom() <= box->height(), qPrintable(QString::number(drawn.bottom())));
        QCOMPARE(text->property("truncated").toBool(), elided);
        if (!elided) QCOMPARE(text->property("lineCount").toInt(), 1);
        saveTestShot(*window, QStringLiteral("toast-") + QString::fromLatin1(QTest::currentDataTag()));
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
