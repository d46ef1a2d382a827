// Runs every fuzz entry over its seeds (fuzz/seeds.h, from the fixtures under tests/data) and over seeded
// mutations of them for a short while (PELWICK_FUZZ_SMOKE_MS per entry, 1000 by default), then over its deep
// seeds (nested far past every depth limit). A crash or a trap fails the test.
#include <QElapsedTimer>
#include <QtTest>

#include <cstdio>
#include <random>

#include "seeds.h"

using Entry = int (*)(const std::uint8_t*, std::size_t);

// fuzz_entries.inc names each target of fuzz/targets.cmake as FUZZ_ENTRY(name).
#define FUZZ_ENTRY(name) extern "C" int fuzzEntry_##name(const std::uint8_t*, std::size_t);
#include "fuzz_entries.inc"
#undef FUZZ_ENTRY

// The data tables store the entry as a function pointer, and QTest passes table values through the
// meta-type system, so addColumn and QFETCH would not compile for this type without the
// declaration.
Q_DECLARE_METATYPE(Entry)

namespace {

// The hand-written extras reach shapes of interest directly instead of leaving them to chance: a
// radius sent as text for "objects", a null list element and an empty "fields" object for
// "documents". Other targets get what seedsFor returns, unchanged.
std::vector<std::string> seeds(const char* target) {
    std::vector<std::string> out = darnovi::fuzzing::seedsFor(target, QStringLiteral(FUZZ_FIXTURE_DIR));
    if (std::string_view(target) == "objects") {
        out.push_back(R"([{"uuid":"o1","track_areas":[{"data":{"radius":"150"}}]}])");
    } else if (std::string_view(target) == "documents") {
        out.push_back(R"([{"uuid":"doc","attaches":[null],"fields":{}}])");
    }
    return out;
}

// The entry's result is ignored, since the test is about surviving the call. The length is passed
// separately, so zero bytes inside the input reach the entry.
void run(Entry entry, const std::string& s) {
    entry(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

const char* const kTokens[] = {"null",  "true", "false", "[",       "]",
                               "{",     "}",    "\"",    ",",       ":",
                               "1.5",   "-1",   "0",     "1e400",   "18446744073709551616",
                               "\"x\"", "[]",   "{}",    "\\u0000", "\xff"};

// Works on a copy of one pool entry and applies one to four random edits, each on the result of
// the one before. Edits start at or after the first "keep" bytes, which therefore survive in any
// input that has them. The pool must not be empty, because its size is used as a divisor.
std::string mutate(const std::vector<std::string>& pool, std::size_t keep, std::mt19937& rng) {
    std::string s = pool[rng() % pool.size()];
    const int steps = 1 + int(rng() % 4);
    for (int i = 0; i < steps; ++i) {
        // With 10 bytes and keep 2 the offset is 0 to 8, so pos runs from 2 to 10, where 10 means
        // the end. An input no longer than keep gets its own size. The insert, erase and substr
        // calls below throw for a position past the end, so this bound must hold.
        const std::size_t pos =
            std::min(s.size(), keep + (s.size() > keep ? rng() % (s.size() - keep + 1) : 0));
        switch (rng() % 6) {
            case 0:  // flip a byte
                if (pos < s.size()) s[pos] = char(rng() % 256);
                break;
            case 1:  // cut
                s.erase(pos, rng() % 16);
                break;
            case 2:  // insert a JSON token
                s.insert(pos, kTokens[rng() % std::size(kTokens)]);
                break;
            case 3:  // duplicate a piece
                // An empty string would mean a division by zero in the choice of the source
                // offset. substr returns a copy, so inserting a string into itself is no problem.
                if (!s.empty()) s.insert(pos, s.substr(rng() % s.size(), rng() % 32));
                break;
            case 4: {  // splice another input
                const std::string& other = pool[rng() % pool.size()];
                // Skips the other input's leading bytes too, so they don't land in the middle of
                // this one. The + 1 keeps the divisor above zero for an empty input, and min turns
                // an overshoot into an empty tail.
                const std::size_t from = std::min(other.size(), keep + rng() % (other.size() + 1));
                s = s.substr(0, pos) + other.substr(from);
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
    void deepInputs_data();
    void deepInputs();
};

void TstFuzzSmoke::entries_data() {
    QTest::addColumn<Entry>("entry");
// A second expansion of the list, this time into table rows. The row's tag is the target's name,
// which entries() reads back to find the seeds, so a new target in the list gets its row without a
// change here.
#define FUZZ_ENTRY(name) QTest::newRow(#name) << Entry(&fuzzEntry_##name);
#include "fuzz_entries.inc"
#undef FUZZ_ENTRY
}

void TstFuzzSmoke::entries() {
    QFETCH(Entry, entry);
    const char* target = QTest::currentDataTag();
    const auto pool = seeds(target);
    // Besides catching a wrong fixture directory, this guarantees mutate() a pool it can draw
    // from.
    QVERIFY2(pool.size() > 10, "the fixtures under tests/data were not found");
    for (const auto& s : pool) run(entry, s);

    // A value that is set but is not a number reads as 0, which leaves the plain seeds and no
    // mutations.
    const qint64 budget = qEnvironmentVariableIsSet("PELWICK_FUZZ_SMOKE_MS")
                              ? qEnvironmentVariableIntValue("PELWICK_FUZZ_SMOKE_MS")
                              : 1000;
    // A fixed seed, set afresh for each entry, repeats the same sequence of mutations from run to
    // run of one build; the time budget only decides how far along it the run gets.
    std::mt19937 rng(20241214);
    QElapsedTimer timer;
    timer.start();
    long runs = 0;
    while (timer.elapsed() < budget) {
        run(entry, mutate(pool, darnovi::fuzzing::selectorBytes(target), rng));
        ++runs;
    }
    std::fprintf(stderr, "%s: %zu seeds, %ld mutations\n", target, pool.size(), runs);
}

// Nesting far deeper than any reader accepts: refused or read, never a crash (the stack would not hold a
// recursion through it).
void TstFuzzSmoke::deepInputs_data() {
    QTest::addColumn<Entry>("entry");
    // These rows are written by hand, unlike those of entries_data(), so a new target needs its
    // own line. The tag has to be the name that deepSeedsFor knows.
    QTest::newRow("demand") << Entry(&fuzzEntry_demand);
    QTest::newRow("mark") << Entry(&fuzzEntry_mark);
    QTest::newRow("user") << Entry(&fuzzEntry_user);
    QTest::newRow("objects") << Entry(&fuzzEntry_objects);
    QTest::newRow("documents") << Entry(&fuzzEntry_documents);
    QTest::newRow("reference") << Entry(&fuzzEntry_reference);
    QTest::newRow("server_error") << Entry(&fuzzEntry_server_error);
    QTest::newRow("preferences") << Entry(&fuzzEntry_preferences);
    QTest::newRow("login_refusal") << Entry(&fuzzEntry_login_refusal);
    QTest::newRow("contracts") << Entry(&fuzzEntry_contracts);
    QTest::newRow("channel_frames") << Entry(&fuzzEntry_channel_frames);
    QTest::newRow("masking") << Entry(&fuzzEntry_masking);
    QTest::newRow("local_files") << Entry(&fuzzEntry_local_files);
    QTest::newRow("embeddings") << Entry(&fuzzEntry_embeddings);
}

void TstFuzzSmoke::deepInputs() {
    QFETCH(Entry, entry);
    const auto deep =
        darnovi::fuzzing::deepSeedsFor(QTest::currentDataTag(), QStringLiteral(FUZZ_FIXTURE_DIR));
    // With no inputs the loop below would do nothing and the test would pass without having
    // checked anything.
    QVERIFY(!deep.empty());
    for (const std::string& s : deep) run(entry, s);
}

QTEST_GUILESS_MAIN(TstFuzzSmoke)
#include "tst_fuzz_smoke.moc"
