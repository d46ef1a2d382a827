// Runs every fuzz entry over the fixtures and over seeded mutations of them for a short while
// (PELWICK_FUZZ_SMOKE_MS per entry, 1000 by default). A crash or a trap fails the test.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <cstdio>
#include <random>

#include "models/json_io.h"

using Entry = int (*)(const std::uint8_t*, std::size_t);

extern "C" {
int fuzzEntry_demand(const std::uint8_t*, std::size_t);
int fuzzEntry_mark(const std::uint8_t*, std::size_t);
int fuzzEntry_user(const std::uint8_t*, std::size_t);
int fuzzEntry_objects(const std::uint8_t*, std::size_t);
int fuzzEntry_documents(const std::uint8_t*, std::size_t);
int fuzzEntry_reference(const std::uint8_t*, std::size_t);
int fuzzEntry_server_error(const std::uint8_t*, std::size_t);
int fuzzEntry_local_files(const std::uint8_t*, std::size_t);
}

Q_DECLARE_METATYPE(Entry)

namespace {

std::vector<std::string> corpus() {
    std::vector<std::string> out;
    const QDir dir(QStringLiteral(MODELS_FIXTURE_DIR));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const auto cases = darnovi::Json::parse(f.readAll().toStdString());
        for (const auto& c : cases) {
            out.push_back(c.at("input").dump());
            if (c.contains("output")) out.push_back(c.at("output").dump());
        }
    }
    out.push_back(R"([{"uuid":"o1","track_areas":[{"data":{"radius":"150"}}]}])");
    out.push_back(R"([{"uuid":"doc","attaches":[null],"fields":{}}])");
    // The local files: a first byte that picks the file, then its content.
    out.push_back(std::string(1, '\0') + R"({"e1":[0.1,0.2,-0.3]})");
    out.push_back(std::string(1, '\1') + R"([{"employee_uuid":"e1","object_uuid":"o1","track_time":1700000000,"track_type":"in"}])");
    out.push_back(std::string(1, '\2') + R"([{"uid":"o1","time":1700000000000}])");
    out.push_back(std::string(1, '\3') + R"([{"uid":"d1","time":1700000000000}])");
    return out;
}

const char* const kTokens[] = {"null",  "true", "false", "[",       "]",
                               "{",     "}",    "\"",    ",",       ":",
                               "1.5",   "-1",   "0",     "1e400",   "18446744073709551616",
                               "\"x\"", "[]",   "{}",    "\\u0000", "\xff"};

std::string mutate(const std::vector<std::string>& pool, std::mt19937& rng) {
    std::string s = pool[rng() % pool.size()];
    const int steps = 1 + int(rng() % 4);
    for (int i = 0; i < steps; ++i) {
        const std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 6) {
            case 0:  // flip a byte
                if (!s.empty()) s[pos % s.size()] = char(rng() % 256);
                break;
            case 1:  // cut
                s.erase(pos, rng() % 16);
                break;
            case 2:  // insert a JSON token
                s.insert(pos, kTokens[rng() % std::size(kTokens)]);
                break;
            case 3:  // duplicate a piece
                if (!s.empty()) s.insert(pos, s.substr(rng() % s.size(), rng() % 32));
                break;
            case 4: {  // splice another input
                const std::string& other = pool[rng() % pool.size()];
                s = s.substr(0, pos) + other.substr(other.empty() ? 0 : rng() % other.size());
                break;
            }
            default:  // truncate
                s.resize(pos);
                break;
        }
    }
    return s;
}

}  // namespace

class TstFuzzSmoke : public QObject {
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
};

void TstFuzzSmoke::entries_data() {
    QTest::addColumn<Entry>("entry");
    QTest::newRow("demand") << Entry(&fuzzEntry_demand);
    QTest::newRow("mark") << Entry(&fuzzEntry_mark);
    QTest::newRow("user") << Entry(&fuzzEntry_user);
    QTest::newRow("objects") << Entry(&fuzzEntry_objects);
    QTest::newRow("documents") << Entry(&fuzzEntry_documents);
    QTest::newRow("reference") << Entry(&fuzzEntry_reference);
    QTest::newRow("server_error") << Entry(&fuzzEntry_server_error);
    QTest::newRow("local_files") << Entry(&fuzzEntry_local_files);
}

void TstFuzzSmoke::entries() {
    QFETCH(Entry, entry);
    const auto pool = corpus();
    QVERIFY(pool.size() > 50);
    auto run = [&](const std::string& s) {
        entry(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    for (const auto& s : pool) run(s);

    const qint64 budget = qEnvironmentVariableIsSet("PELWICK_FUZZ_SMOKE_MS")
                              ? qEnvironmentVariableIntValue("PELWICK_FUZZ_SMOKE_MS")
                              : 1000;
    std::mt19937 rng(20241214);
    QElapsedTimer timer;
    timer.start();
    long runs = 0;
    while (timer.elapsed() < budget) {
        run(mutate(pool, rng));
        ++runs;
    }
    std::fprintf(stderr, "%s: %zu corpus inputs, %ld mutations\n", QTest::currentDataTag(), pool.size(),
                 runs);
}

QTEST_GUILESS_MAIN(TstFuzzSmoke)
#include "tst_fuzz_smoke.moc"
