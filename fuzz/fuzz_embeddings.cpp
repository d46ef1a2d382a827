// The reference embeddings ("emb.json"): whatever the bytes, both readers (the text reader and the stored
// file the matching reads) never crash and agree whenever the file loads; a finite, non-zero embedding
// always finds a match among references that hold it; and a saved embedding is read back last.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "face/face_net_service.h"
#include "face/reference_embeddings.h"
#include "fuzz_common.h"
#include "storage/local_stores.h"

using namespace darnovi;

namespace {

bool same(const std::vector<ReferenceEmbedding>& a, const std::vector<ReferenceEmbedding>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].uuid != b[i].uuid || a[i].values != b[i].values) return false;
    return true;
}

bool usable(const std::vector<float>& values) {
    double sum = 0;
    for (float v : values) {
        if (!std::isfinite(v)) return false;
        sum += double(v) * double(v);
    }
    return sum > 0 && std::isfinite(sum);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::quietConsole();
    static const std::unique_ptr<QTemporaryDir> root = fuzzing::memoryFolder();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const std::vector<ReferenceEmbedding> parsed = parseEmbeddingsJson(bytes);

    for (const ReferenceEmbedding& e : parsed) {
        if (!usable(e.values)) continue;
        if (!FaceNetService::verifyResult(e.values, {e})) __builtin_trap();
        break;
    }

    const QString folder = root->filePath(QStringLiteral("emb"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    {
        QFile f(QDir(folder).filePath(QStringLiteral("emb.json")));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 0;
    }
    DataBaseService store(folder);
    const bool loaded = store.loadDB().ok;
    StoredEmbeddings stored(store);
    if (loaded && !same(stored.embeddings(), parsed)) __builtin_trap();
    stored.saveEmbedding(QStringLiteral("fuzz-saved"), {0.5f, -0.25f});
    const std::vector<ReferenceEmbedding> after = stored.embeddings();
    if (after.empty() || after.back().uuid != QLatin1String("fuzz-saved")) __builtin_trap();
    return 0;
}
