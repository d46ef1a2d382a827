/*
 * Sets up the stores of one run; a view made from another LocalStorage passes preference requests
 * on to it and opens no preferences file of its own.
 */
#include "storage/local_storage.h"

#include "storage/app_paths.h"

namespace darnovi {

// The lambda opens no file here; it asks for the store when called.
LocalStorage::LocalStorage(QObject* parent)
    : QObject(parent),
      _secure(std::make_unique<SecureKeys>([this]() -> PreferencesStore& { return preferencesStore(); })),
      _session(std::make_unique<Session>(*this)) {}

LocalStorage::LocalStorage(LocalStorage& device, QObject* parent)
    : QObject(parent), _device(&device), _session(std::make_unique<Session>(*this)) {}

LocalStorage::~LocalStorage() = default;

PreferencesStore& LocalStorage::preferencesStore() {
    if (_device) return _device->preferencesStore();
    if (!_preferences) _preferences = std::make_unique<PreferencesStore>(settingsFilePath());
    return *_preferences;
}

}  // namespace darnovi
