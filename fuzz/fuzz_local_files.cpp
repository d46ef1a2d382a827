// The four local files: whatever bytes lie in emb.json, marks.json, recent_marks.json or seen_demands.json,
// loading never crashes, an unreadable file is moved aside byte for byte and the store starts empty, and a
// readable one is written back to a file that loads to the same content.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "fuzz_common.h"
#include "storage/local_stores.h"

using namespace darnovi;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts the bytes in a fresh folder as `name` and answers the folder.
QString stage(const QTemporaryDir& root, const char* name, const QByteArray& bytes) {
    static int serial = 0;
    const QString folder = root.filePath(QString::number(++serial));
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return folder;
}

// The mark queue's worker, made once per process: a thread started and ended for every input costs far more
// under the sanitizers than the store's own work.
QThreadPool* markWorker() {
    static QThreadPool worker;
    static const bool ready = [] {
        worker.setMaxThreadCount(1);
        worker.setExpiryTimeout(-1);  // never ends between inputs
        return true;
    }();
    (void)ready;
    return &worker;
}

template <class Store>
Store openStore(const QString& folder) {
    if constexpr (std::is_same_v<Store, MarksDataBaseService>)
        return Store(folder, markWorker());
    else
        return Store(folder);
}

template <class Store, class Content>
void check(const QTemporaryDir& root, const char* name, const QByteArray& bytes, Content content) {
    const QString folder = stage(root, name, bytes);
    {
        Store store = openStore<Store>(folder);
        const StoreResult loaded = store.loadDB();
        if (!loaded.ok) {
            // Moved aside whole, and nothing of it kept in memory.
            if (store.movedAsidePath().isEmpty() || readAll(store.movedAsidePath()) != bytes)
                __builtin_trap();
            if (!content(store).empty() && content(store) != "{}" && content(store) != "[]") __builtin_trap();
        } else {
            const std::string before = content(store);
            Store again = openStore<Store>(folder);
            if (!again.loadDB().ok || content(again) != before) __builtin_trap();
        }
    }
    QDir(folder).removeRecursively();
}

template <class Records>
std::string dumpRecords(const Records& records) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& r : records) out.push_back(r.toJson());
    return out.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;
    static const std::unique_ptr<QTemporaryDir> root = fuzzing::memoryFolder();
    if (size == 0 || !root->isValid()) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
        case 0:
            check<DataBaseService>(*root, "emb.json", bytes,
                                   [](const DataBaseService& s) { return s.embeddings().dump(); });
            break;
        case 1:
            check<MarksDataBaseService>(*root, "marks.json", bytes, [](const MarksDataBaseService& s) {
                return nlohmann::ordered_json(s.requests()).dump();
            });
            break;
        case 2:
            check<RecentMarksDataBaseService>(
                *root, "recent_marks.json", bytes,
                [](const RecentMarksDataBaseService& s) { return dumpRecords(s.records()); });
            break;
        default:
            check<SeenDemandsDataBaseService>(
                *root, "seen_demands.json", bytes,
                [](const SeenDemandsDataBaseService& s) { return dumpRecords(s.records()); });
            break;
    }
    return 0;
}
