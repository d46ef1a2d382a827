#include "storage/local_storage.h"

namespace darnovi {

LocalStorage::LocalStorage(QObject* parent) : QObject(parent) {}

}  // namespace darnovi
