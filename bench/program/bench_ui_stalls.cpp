// UI-thread stalls of the real program at scale: the program's window (its QML, offscreen) against the
// simulator in its own process on loopback, with 1,000 and 10,000 demands on the market, 5,000 shifts of the
// user's and 10,000 queued marks. A 10 ms timer on the UI thread measures how late it ticks while the program
// opens on the dashboard, loads the market (and, with demands added, takes a push that changes one of them)
// and opens the calendar (and turns two months forward and back); printed are the longest stall, the total
// blocked time and the stalls over 50 ms of each stretch, beside the same stretch with the demo data set (17
// demands, no queued marks) as the reference. Texts of 600 KB from the server: a document whose barcode is
// nested 300,000 levels deep and whose other field is 600 KB of words opens, then a sign-in refusal with a
// message of 600 KB shows its toast, then the market's 30 s pass runs while the server refuses its market
// request with a message of 4 MB, and again with all three of its kept requests (the demands, the market,
// the bids) refused so (against a document and refusals of the demo's size). Aim: no stall over 50 ms, and
// the UI thread's CPU time of a refused pass within twice the reference's.
// Usage: bench_ui_stalls [dashboard|market|calendar|texts]   every scenario (or those of one screen), each in
//                                                           a child process
//        bench_ui_stalls --child SCENARIO N      one scenario (dashboard N queued marks, market N demands,
//                                                calendar N shifts, texts N characters)
#include <QDir>
#include <QGuiApplication>
#include <QNetworkReply>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench_output.h"
#include "calendar/calendar_controller.h"
#include "calendar/calendar_screen_state.h"
#include "calendar/calendar_view_state.h"
#include "demands/demands_screen_state.h"
#include "platform/device_clock.h"
#include "profile/document_texts.h"
#include "program_bench.h"
#include "shell/widgets/toast_utils.h"
#include "signin/login_screen_state.h"
#include "state/demands_provider.h"

using namespace darnovi;
using namespace darnovi::bench;

namespace {

// marks.json with `count` marks waiting to be sent (arrivals and departures at the demo's first object, an
// hour apart, without photos), as the mark queue stores them.
bool writeQueuedMarks(const QString& path, int count) {
    nlohmann::ordered_json marks = nlohmann::ordered_json::array();
    const qint64 start = DeviceClock().now().toSecsSinceEpoch() - qint64(count) * 60;
    for (int i = 0; i < count; ++i)
        marks.push_back({{"employee_uuid", kDemoEmployee},
                         {"track_type", i % 2 ? "out" : "in"},
                         {"object_uuid", "7a1b3c40-0000-4000-8000-400000000001"},
                         {"track_time", start + qint64(i) * 60},
                         {"latitude", 55.7 + i * 1e-6},
                         {"longitude", 37.6 + i * 1e-6},
                         {"is_offline", true}});
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray::fromStdString(marks.dump())) > 0;
}

// The marks still waiting (-1 when marks.json cannot be read): the records of marks.json less those its
// journal, marks.json.sent, says were delivered (one line each after the file's digest). A journal of an
// older file is not told apart here; the queue drops one when it loads.
int queuedMarks(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const auto json = nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
    if (!json.is_array()) return -1;
    QFile journal(path + QStringLiteral(".sent"));
    int delivered = 0;
    if (journal.open(QIODevice::ReadOnly)) delivered = std::max(0, int(journal.readAll().count('\n')) - 1);
    return int(json.size()) - delivered;
}

// The first added market demand, as the simulator knows it.
constexpr const char* kChangedDemand = "b7c8d9e0-0000-4000-8000-000000000000";

// Gives the first added market demand to another employee through the simulator's control API, which
// announces it on the open demand channels: it leaves the market's lists. False when the simulator did not
// take it.
bool pushDemandChange() {
    auto network = test::makeTrustingNetworkManager();
    QNetworkRequest request(
        QUrl(QStringLiteral("https://%1/__sim/demand").arg(qEnvironmentVariable("PELWICK_SERVER_HOST"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const Json body{{"uuid", kChangedDemand},
                    {"set", {{"assigned_employee_uuid", "9c4d2a30-0000-4000-8000-300000000099"}}}};
    QNetworkReply* reply = network->post(request, QByteArray::fromStdString(body.dump()));
    ProgramRun::waitUntil([reply] { return reply->isFinished(); }, 30000);
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

bool tookDemandChange(const ProgramRun& run) {
    for (const Demand& d : run.services().demands().demands())
        if (d.uuid == QLatin1String(kChangedDemand) && !d.assigned_employee_uuid) return false;
    return true;
}

// The document the texts scenario opens, of a type of its own: its "account_barcode" is a payload nested
// as deep as its `chars` allow (600,000: 300,000 levels) and its "note" is `chars` characters of words.
constexpr const char* kTextsDocument = "a0b1c2d3-0000-4000-8000-a00000000099";

QString wordsOf(int chars) {
    QString out;
    while (out.size() < chars) out += QStringLiteral("Длинное значение поля ");
    out.truncate(chars);
    return out;
}

void addTextsDocument(Json& data, int chars) {
    const int levels = std::max(1, chars / 2);
    const std::string barcode = std::string(R"({"format":"QR","payload":)") +
                                std::string(size_t(levels), '[') + std::string(size_t(levels), ']') + "}";
    const Json fields{{"account_barcode", {{"id", 91}, {"field_description", "Штрихкод"}}},
                      {"note", {{"id", 92}, {"field_description", "Примечание"}}}};
    data["document_types"].push_back({{"id", 9},
                                      {"dv_organization_uuid", "0f6a1c2e-3b4d-4e5f-8a9b-100000000001"},
                                      {"document_type", "pass"},
                                      {"description", "Пропуск"},
                                      {"attach_is_required", false},
                                      {"fields", fields}});
    data["documents"].push_back(
        {{"uuid", kTextsDocument},
         {"document_type_id", 9},
         {"date_start", "2024-01-01"},
         {"date_end", nullptr},
         {"dv_organization_uuid", "0f6a1c2e-3b4d-4e5f-8a9b-100000000001"},
         {"dv_object_uuid", nullptr},
         {"dv_speciality_uuid", nullptr},
         {"dv_employee_uuid", kDemoEmployee},
         {"state", "new"},
         {"comment", nullptr},
         {"attaches", Json::array()},
         {"fields", {{"account_barcode", barcode}, {"note", wordsOf(chars).toStdString()}}}});
}

// The market's refusal of the texts scenario with long texts: a message of 4 MB of words.
constexpr qsizetype kMarketRefusalBytes = 4 * 1024 * 1024;

QString wordsOfBytes(qsizetype bytes) {
    const QString unit = QStringLiteral("Длинное значение поля ");
    return unit.repeated(qsizetype(bytes / unit.toUtf8().size()));
}

// A call of the simulator's control API (`method` "GET" or "POST"): its JSON answer, null when it failed.
Json simControl(const QByteArray& method, const QString& path, const Json& body = Json()) {
    auto network = test::makeTrustingNetworkManager();
    QNetworkRequest request(
        QUrl(QStringLiteral("https://%1/__sim/%2").arg(qEnvironmentVariable("PELWICK_SERVER_HOST"), path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = method == "GET" ? network->get(request)
                                           : network->post(request, QByteArray::fromStdString(body.dump()));
    ProgramRun::waitUntil([reply] { return reply->isFinished(); }, 30000);
    Json answer;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    return answer.is_discarded() ? Json() : answer;
}

// Queues the simulator's next `count` answers to a POST of each of `paths`: 400 `error` with `message`. False
// when the simulator did not take them.
bool queueRefusals(const QList<const char*>& paths, const QString& message, const char* error,
                   int count = 1) {
    Json list = Json::array();
    for (const char* path : paths)
        list.push_back({{"method", "POST"},
                        {"path", path},
                        {"status", 400},
                        {"count", count},
                        {"body", {{"message", message.toStdString()}, {"error", error}}}});
    return !simControl("POST", QStringLiteral("next-answers"), list).is_null();
}
bool queueRefusal(const char* path, const QString& message, const char* error) {
    return queueRefusals({path}, message, error);
}

// The requests to any of `paths` in the simulator's journal.
int askedOf(const QList<const char*>& paths) {
    const Json journal = simControl("GET", QStringLiteral("journal"));
    int asked = 0;
    if (journal.is_array())
        for (const Json& entry : journal)
            for (const char* path : paths)
                if (entry.value("kind", "") == "http" && entry.value("path", "") == path) ++asked;
    return asked;
}

// The CPU time the calling thread has used, in ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A stretch ends `settleMs` after `ready` holds (what settles then is part of it); false after `timeoutMs`.
template <class Fn>
bool stretch(StallMeter& meter, const char* key, Fn&& ready, int settleMs, int timeoutMs = 300000) {
    meter.start();
    const bool ok = ProgramRun::waitUntil(std::forward<Fn>(ready), timeoutMs);
    ProgramRun::pause(settleMs);
    meter.stop();
    std::fprintf(benchout::figures(), "%s %s\n", key, qPrintable(meter.line()));
    std::fflush(benchout::figures());
    return ok;
}

// A stretch that begins with `action` (false: the stretch fails at once), which it counts; with `cpu`, the
// line ends with the CPU time the UI thread used in it.
template <class Act, class Fn>
bool stretchFrom(StallMeter& meter, const char* key, Act&& action, Fn&& ready, int settleMs,
                 bool cpu = false) {
    const double cpuBefore = threadCpuMs();
    meter.start();
    const bool ok = action() && ProgramRun::waitUntil(std::forward<Fn>(ready), 60000);
    ProgramRun::pause(settleMs);
    meter.stop();
    const double cpuMs = threadCpuMs() - cpuBefore;
    std::fprintf(benchout::figures(), "%s %s", key, qPrintable(meter.line()));
    if (cpu) std::fprintf(benchout::figures(), " %.1f", cpuMs);
    std::fprintf(benchout::figures(), "\n");
    std::fflush(benchout::figures());
    return ok;
}

int child(const QString& scenario, int n) {
    ProgramRun run;
    // The queue is on the device before the program starts.
    if (!run.prepare() ||
        (scenario == QLatin1String("dashboard") && n > 0 && !writeQueuedMarks(run.marksFile(), n))) {
        std::fprintf(stderr, "marks.json not written\n");
        return 1;
    }
    if (!run.signIn()) {
        std::fprintf(stderr, "the demo user did not sign in\n");
        return 1;
    }
    StallMeter meter;
    // Opening, in two stretches: the window and its QML up to its first frame (the splash); then the rest
    // of the start, as the program makes it by itself: the body made between frames while the splash shows,
    // the start-up gate's way to the dashboard (the user signed in before), the dashboard's start-up (and,
    // with queued marks, their resending as it begins) and 5 s more.
    meter.start();
    if (!run.open()) return 1;
    const bool framed = ProgramRun::waitUntil([&] { return run.frames() > 0; }, 60000);
    meter.stop();
    std::fprintf(benchout::figures(), "window %s\n", qPrintable(meter.line()));
    auto dashboardReady = [&] {
        QObject* d = run.object("dashboardState");
        return framed && d && !d->property("isStartingUp").toBool() &&
               run.shown(QStringLiteral("dashboardContent"));
    };
    const bool opened = stretch(meter, "open", dashboardReady, 5000, 120000);
    std::fprintf(benchout::figures(), "queue %d\n", queuedMarks(run.marksFile()));
    std::fflush(benchout::figures());
    if (!opened) {
        std::fprintf(stderr, "the dashboard did not open\n");
        return 1;
    }
    ProgramRun::pause(3000);

    if (scenario == QLatin1String("market")) {
        run.navigator().push(QStringLiteral("/demands"));
        auto loaded = [&] {
            QObject* m = run.object("demandsState");
            return m && m->property("loaded").toBool() && !m->property("loading").toBool();
        };
        // 3 s after: the heap's trim, 2 s after a pass, falls in the stretch.
        if (!stretch(meter, "market", loaded, 3000)) return 1;
        // Then one demand changes behind the program's back: the push starts a silent pass, whose lists are
        // compared with the shown ones and published.
        if (n > 0) {
            auto* screen = qobject_cast<DemandsScreenState*>(run.object("demandsState"));
            if (!screen) {
                std::fprintf(stderr, "no market screen\n");
                return 1;
            }
            // The pass that shows the change ends after the provider took the changed demand.
            bool taken = false;
            int passes = 0;
            QObject::connect(screen, &DemandsScreenState::passFinished, screen, [&] {
                if (!taken) taken = tookDemandChange(run);
                if (taken) ++passes;
            });
            auto passed = [&passes] { return passes > 0; };
            if (!pushDemandChange()) {
                std::fprintf(stderr, "the simulator did not take the change\n");
                return 1;
            }
            if (!stretch(meter, "push", passed, 3000, 60000)) {
                std::fprintf(stderr, "the change did not show\n");
                return 1;
            }
        }
    } else if (scenario == QLatin1String("calendar")) {
        run.navigator().push(QStringLiteral("/calendar"));
        auto loaded = [&] {
            QObject* c = run.object("calendarState");
            return c && c->property("loaded").toBool();
        };
        if (!stretch(meter, "calendar", loaded, 2000)) return 1;
        // Then the next month, the one after and back to the first, as the header's arrows turn them.
        auto* screen = qobject_cast<CalendarScreenState*>(run.object("calendarState"));
        if (!screen) {
            std::fprintf(stderr, "no calendar screen\n");
            return 1;
        }
        CalendarController& pages = *screen->calendar()->controller();
        meter.start();
        for (auto turn : {&CalendarController::forward, &CalendarController::forward,
                          &CalendarController::backward, &CalendarController::backward}) {
            (pages.*turn)();
            ProgramRun::pause(700);
        }
        meter.stop();
        std::fprintf(benchout::figures(), "pages %s\n", qPrintable(meter.line()));
        std::fflush(benchout::figures());
    } else if (scenario == QLatin1String("texts")) {
        // The document as the profile's list hands it to its view.
        const std::optional<std::vector<DocumentSearch>> docs =
            QCoro::waitFor(run.services().repository().documents());
        const auto found =
            docs ? std::find_if(docs->begin(), docs->end(),
                                [](const DocumentSearch& d) { return d.uuid == kTextsDocument; })
                 : std::vector<DocumentSearch>::const_iterator();
        if (!docs || found == docs->end()) {
            std::fprintf(stderr, "the document did not come\n");
            return 1;
        }
        // The view is made within the push: the stretch begins before it.
        const auto open = [&] {
            return run.navigator().push(QStringLiteral("/document"), QVariant::fromValue(*found));
        };
        if (!stretchFrom(
                meter, "document", open,
                [&] { return run.shown(QStringLiteral("documentScreen")) != nullptr; }, 2000))
            return 1;
        // The sign-in page over it, then a press that the server refuses with a long message.
        run.navigator().push(QStringLiteral("/auth"));
        auto* login = qobject_cast<LoginScreenState*>(run.object("loginState"));
        if (!ProgramRun::waitUntil([&] { return run.shown(QStringLiteral("loginButton")) != nullptr; },
                                   30000) ||
            !login || !queueRefusal("/quarnApi/auth", wordsOf(n), "need_to_update_app")) {
            std::fprintf(stderr, "no sign-in page, or the refusal was not queued\n");
            return 1;
        }
        ProgramRun::pause(1000);
        login->setPhone(QString::fromLatin1(kDemoPhone));
        login->setPassword(QString::fromLatin1(kDemoPassword));
        // The toast's 2 s and its way out.
        if (!stretchFrom(
                meter, "toast", [&] { return login->signIn(); },
                [&] { return run.services().toast().showing(); }, 2500)) {
            std::fprintf(stderr, "no toast\n");
            return 1;
        }
        // Back to the dashboard, then the market; once it shows, its 30 s pass runs with its market request
        // refused (the demands and the bids answered as usual).
        run.navigator().pop();
        run.navigator().pop();
        run.navigator().push(QStringLiteral("/demands"));
        auto loaded = [&] {
            QObject* m = run.object("demandsState");
            return m && m->property("loaded").toBool() && !m->property("loading").toBool();
        };
        const bool shown = ProgramRun::waitUntil(loaded, 60000);
        auto* screen = qobject_cast<DemandsScreenState*>(run.object("demandsState"));
        if (!shown || !screen) {
            std::fprintf(stderr, "no market screen\n");
            return 1;
        }
        ProgramRun::pause(3000);  // the first pass's heap trim, 2 s after it, is over
        // The reference's texts (40 characters) are short; the long texts' refusal here is of 4 MB.
        const QString message = n > 1000 ? wordsOfBytes(kMarketRefusalBytes) : wordsOf(n);
        if (!queueRefusal("/quarnApi/demand-aggregate-market-filter", message, "market_closed")) {
            std::fprintf(stderr, "the market's refusal was not queued\n");
            return 1;
        }
        int passes = 0;
        QObject::connect(screen, &DemandsScreenState::passFinished, screen, [&passes] { ++passes; });
        // One silent pass of the market, measured from its start until 2 s after it ended.
        const auto refusedPass = [&](const char* key) {
            passes = 0;
            const bool ended = stretchFrom(
                meter, key,
                [&] {
                    screen->silentRefresh();
                    return screen->busy();
                },
                [&passes] { return passes > 0; }, 2000, true);
            if (!ended) std::fprintf(stderr, "the market's pass did not end\n");
            return ended;
        };
        if (!refusedPass("refused")) return 1;
        // Then a pass with all three of the market's kept requests refused (the demands, the market, the
        // bids), every time they are asked in it. A pass whose demands and market are refused has no open
        // demand to ask bids for: the journal tells how many of them went out.
        const QList<const char*> kept = {"/quarnApi/demand-aggregate-filter",
                                         "/quarnApi/demand-aggregate-market-filter",
                                         "/quarnApi/search/demand-market-bids"};
        ProgramRun::pause(3000);
        if (!queueRefusals(kept, message, "market_closed", 10) ||
            simControl("POST", QStringLiteral("journal/clear")).is_null()) {
            std::fprintf(stderr, "the market's refusals were not queued\n");
            return 1;
        }
        if (!refusedPass("refused3")) return 1;
        std::fprintf(benchout::figures(), "refused3asked %d\n", askedOf(kept));
        std::fflush(benchout::figures());
    }
    return 0;
}

struct Row {
    QString what;
    QString data;
    QString values;  // "longest blocked over50 span [UI thread's CPU]"
};

void print(const Row& r) {
    const QStringList v = r.values.split(' ');
    if (v.size() < 4) {
        std::fprintf(benchout::figures(), "  %-30s %-26s (no figures: the run failed)\n", qPrintable(r.what),
                     qPrintable(r.data));
        return;
    }
    std::fprintf(benchout::figures(), "  %-30s %-26s %9s ms %9s ms %5s %9.1f s", qPrintable(r.what),
                 qPrintable(r.data), qPrintable(v[0]), qPrintable(v[1]), qPrintable(v[2]),
                 v[3].toDouble() / 1000.0);
    if (v.size() > 4) std::fprintf(benchout::figures(), " %9s ms", qPrintable(v[4]));
    std::fprintf(benchout::figures(), "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList scenario = childArguments(args);
    if (scenario.size() >= 2) return child(scenario[0], scenario[1].toInt());

    struct Scenario {
        QString name;
        int n;
        QString data;
    };
    const QList<Scenario> scenarios = {
        {QStringLiteral("dashboard"), 0, QStringLiteral("demo data")},
        {QStringLiteral("dashboard"), 10000, QStringLiteral("10,000 queued marks")},
        {QStringLiteral("market"), 0, QStringLiteral("demo data (10 demands)")},
        {QStringLiteral("market"), 1000, QStringLiteral("+1,000 demands")},
        {QStringLiteral("market"), 10000, QStringLiteral("+10,000 demands")},
        {QStringLiteral("calendar"), 0, QStringLiteral("demo data (7 shifts)")},
        {QStringLiteral("calendar"), 5000, QStringLiteral("+5,000 shifts")},
        {QStringLiteral("texts"), 40, QStringLiteral("texts of 40 characters")},
        {QStringLiteral("texts"), 600000, QStringLiteral("texts of 600,000 characters")}};
    const QString only = args.size() > 1 ? args[1] : QString();
    std::vector<Row> rows;
    QString queueNote;
    for (const Scenario& s : scenarios) {
        if (!only.isEmpty() && s.name != only) continue;
        Json data = sim::SimState::builtInData();
        if (s.name == QLatin1String("market")) addMarketDemands(data, s.n);
        if (s.name == QLatin1String("calendar")) addOwnShifts(data, s.n);
        if (s.name == QLatin1String("texts")) addTextsDocument(data, s.n);
        SimProcess sim;
        QString out;
        if (sim.start(data))
            out = runChild({QStringLiteral("--child"), s.name, QString::number(s.n)}, sim.host());
        const auto r = resultsOf(out);
        if (s.name == QLatin1String("dashboard")) {
            rows.push_back(
                {QStringLiteral("window and QML to 1st frame"), s.data, r.value(QStringLiteral("window"))});
            rows.push_back(
                {QStringLiteral("then open the dashboard"), s.data, r.value(QStringLiteral("open"))});
            if (s.n > 0) queueNote = r.value(QStringLiteral("queue"), QStringLiteral("?"));
        } else if (s.name == QLatin1String("texts")) {
            rows.push_back({QStringLiteral("open a document"), s.data, r.value(QStringLiteral("document"))});
            rows.push_back(
                {QStringLiteral("then a refusal's toast"), s.data, r.value(QStringLiteral("toast"))});
            const QString refusal = s.n > 1000 ? QStringLiteral("message of 4 MB")
                                               : QStringLiteral("message of %1 characters").arg(s.n);
            rows.push_back(
                {QStringLiteral("then the market refused"), refusal, r.value(QStringLiteral("refused"))});
            rows.push_back({QStringLiteral("then all 3 refused (%1 asked)")
                                .arg(r.value(QStringLiteral("refused3asked"), QStringLiteral("?"))),
                            refusal, r.value(QStringLiteral("refused3"))});
        } else {
            rows.push_back({s.name == QLatin1String("market") ? QStringLiteral("load the market")
                                                              : QStringLiteral("open the calendar"),
                            s.data, r.value(s.name)});
            if (s.name == QLatin1String("market") && s.n > 0)
                rows.push_back({QStringLiteral("then a push changes a demand"), s.data,
                                r.value(QStringLiteral("push"))});
            if (s.name == QLatin1String("calendar"))
                rows.push_back({QStringLiteral("then turn 2 months and back"), s.data,
                                r.value(QStringLiteral("pages"))});
        }
    }
    std::fprintf(
        benchout::figures(),
        "UI-thread stalls: a 10 ms timer on the UI thread; a stall is a tick later than 10 ms + 5 ms,\n"
        "counted by its excess. The simulator runs in its own process; each scenario is a fresh program,\n"
        "started as it starts itself (the user signed in before: splash, then the start-up gate opens the\n"
        "dashboard) and, from there, taken to the market, the calendar, or a document, the sign-in page and\n"
        "the market.\n"
        "Reference: the same stretch with the demo data set (texts: of 40 characters). Aim: no stall over\n"
        "50 ms. The market's passes of the texts also give the CPU time the UI thread used in the stretch "
        "(the\n"
        "pass and 2 s after it; clock_gettime CLOCK_THREAD_CPUTIME_ID): aim within twice the reference's.\n"
        "\"All three refused\": the demands, the market and the bids requests refused each time they are "
        "asked;\n"
        "a pass whose demands and market are refused asks no bids (\"asked\": those requests that went "
        "out).\n");
    std::fprintf(benchout::figures(), "  %-30s %-26s %12s %12s %5s %11s %12s\n", "stretch", "data", "longest",
                 "blocked", ">50ms", "stretch", "UI CPU");
    for (const Row& r : rows) print(r);
    if (!queueNote.isNull())
        std::fprintf(benchout::figures(),
                     "  (marks still queued in marks.json at the end of the stretch with 10,000: %s)\n",
                     qPrintable(queueNote));
    return 0;
}
