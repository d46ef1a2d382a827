/*
 * Keeps face embeddings by employee uuid, either in a plain list or through the application's JSON
 * store, and reads them out of JSON text. Both JSON routes, the parsed text and the store's own
 * object, pass through embeddingsOf, so the same members are left out on each. The store is read
 * on demand: reading or saving embeddings loads it only if it is not loaded yet, while load reads
 * it every time.
 */
#include "face/reference_embeddings.h"

#include "face/face_log.h"
#include "models/decode.h"
#include "storage/local_stores.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace darnovi {

void EmbeddingList::saveEmbedding(const QString& uuid, const std::vector<float>& values) {
    // Erasing before appending keeps one entry per uuid and moves a re-saved one to the end: A, B
    // with A saved again becomes B, A.
    std::erase_if(_entries, [&](const ReferenceEmbedding& e) { return e.uuid == uuid; });
    _entries.push_back({uuid, values});
}

namespace {
std::vector<ReferenceEmbedding> embeddingsOf(const nlohmann::ordered_json& root) {
    std::vector<ReferenceEmbedding> out;
    for (const auto& [key, value] : root.items()) {
        const QString uuid = QString::fromStdString(key);
        // One non-number drops the whole member, not just that value. An empty list passes, as
        // all_of holds for no elements, and gives an entry without values.
        if (!value.is_array() ||
            !std::all_of(value.begin(), value.end(), [](const auto& v) { return v.is_number(); })) {
            faceLog(QStringLiteral("emb.json: the embedding of %1 is not a list of numbers").arg(uuid));
            continue;
        }
        ReferenceEmbedding entry{uuid, {}};
        entry.values.reserve(value.size());
        for (const auto& v : value) entry.values.push_back(v.get<float>());
        out.push_back(std::move(entry));
    }
    return out;
}
}  // namespace

std::vector<ReferenceEmbedding> parseEmbeddingsJson(const QByteArray& text, QString* error) {
    // With the decoders' depth limit: deeper nesting would take the parser's recursive copies past the stack.
    const Decoded<Json> root = parseJson(text);
    if (!root || !root.value->is_object()) {
        if (error) *error = QStringLiteral("emb.json is not a JSON object");
        return {};
    }
    return embeddingsOf(*root.value);
}

QString StoredEmbeddings::load() {
    const StoreResult loaded = _store.loadDB();
    if (loaded.ok) return QString();
    return loaded.error.isEmpty() ? QStringLiteral("emb.json cannot be read") : loaded.error;
}

std::vector<ReferenceEmbedding> StoredEmbeddings::embeddings() const {
    if (!_store.isLoaded()) _store.loadDB();
    return embeddingsOf(_store.embeddings());
}

void StoredEmbeddings::saveEmbedding(const QString& uuid, const std::vector<float>& values) {
    if (!_store.isLoaded()) _store.loadDB();
    // The floats widen to double without loss, so narrowing them again in embeddingsOf restores
    // the same values.
    const StoreResult saved = _store.saveData(uuid, std::vector<double>(values.begin(), values.end()));
    if (!saved.ok) faceLog(QStringLiteral("emb.json: ") + saved.error);
}

}  // namespace darnovi
