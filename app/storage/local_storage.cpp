#include "storage/local_storage.h"

#include "storage/session.h"

namespace darnovi {

LocalStorage::LocalStorage(QObject* parent)
    : QObject(parent), _session(std::make_unique<Session>(_embeddings)) {}

LocalStorage::~LocalStorage() = default;

}  // namespace darnovi
