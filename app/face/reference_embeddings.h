#pragma once
// The stored reference embeddings ("emb.json"): employee uuid → face embedding, in stored order. The matching
// reads them through this interface; the local store of the application satisfies it.
#include <QByteArray>
#include <QString>

#include <vector>

namespace darnovi {

struct ReferenceEmbedding {
    QString uuid;
    std::vector<float> values;
};

class ReferenceEmbeddings {
public:
    virtual ~ReferenceEmbeddings() = default;
    // Reads the stored embeddings where they are kept; the reason when they cannot be read, else empty.
    virtual QString load() { return QString(); }
    // In stored order: the order of the members of "emb.json", a re-saved uuid last.
    virtual std::vector<ReferenceEmbedding> embeddings() const = 0;
    // Replaces any earlier embedding of the uuid and puts it last.
    virtual void saveEmbedding(const QString& uuid, const std::vector<float>& values) = 0;
};

// Held in memory only.
class EmbeddingList : public ReferenceEmbeddings {
public:
    EmbeddingList() = default;
    explicit EmbeddingList(std::vector<ReferenceEmbedding> entries) : _entries(std::move(entries)) {}
    std::vector<ReferenceEmbedding> embeddings() const override { return _entries; }
    void saveEmbedding(const QString& uuid, const std::vector<float>& values) override;

private:
    std::vector<ReferenceEmbedding> _entries;
};

class DataBaseService;

// The application's "emb.json" (DataBaseService, read on first use) as the store the matching reads and the
// avatar's embedding is saved to. The process's FaceNetService uses the process's store.
class StoredEmbeddings : public ReferenceEmbeddings {
public:
    explicit StoredEmbeddings(DataBaseService& store) : _store(store) {}
    QString load() override;
    std::vector<ReferenceEmbedding> embeddings() const override;
    void saveEmbedding(const QString& uuid, const std::vector<float>& values) override;

private:
    DataBaseService& _store;
};

// The members of an "emb.json" text in file order. A root that is not an object is an error; a member whose
// value is not a list of numbers is left out.
std::vector<ReferenceEmbedding> parseEmbeddingsJson(const QByteArray& text, QString* error = nullptr);

}  // namespace darnovi
