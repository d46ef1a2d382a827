#include "storage/secure_store.h"

#include "platform/console.h"
#include "storage/preferences_store.h"

#include <qt6keychain/keychain.h>
#include <QCoro/QCoroSignal>

namespace darnovi {

// ---- MemorySecureStore

QCoro::Task<SecureRead> MemorySecureStore::read(QString key) {
    const auto it = _values.constFind(key);
    if (it == _values.cend()) co_return SecureRead{SecureStatus::NOT_FOUND, {}, {}};
    co_return SecureRead{SecureStatus::OK, *it, {}};
}

QCoro::Task<SecureWrite> MemorySecureStore::write(QString key, QString value) {
    _values.insert(key, value);
    co_return SecureWrite{};
}

QCoro::Task<SecureWrite> MemorySecureStore::remove(QString key) {
    _values.remove(key);
    co_return SecureWrite{};
}

// ---- KeychainSecureStore

namespace {

// Starts the job and waits for its end. The signal is connected before the job starts, so a job that ends at
// once is not missed.
QCoro::Task<> _run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
}

bool _noCredentialStore(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : _service(std::move(service)) {}

void KeychainSecureStore::_fallBack(const QString& reason) {
    if (_inMemory) return;
    _inMemory = true;
    consoleLine(QStringLiteral("No secure credential store on this machine (") + reason +
                QStringLiteral("): secrets are kept in memory for this run only"));
}

QCoro::Task<SecureRead> KeychainSecureStore::read(QString key) {
    if (!_inMemory) {
        QKeychain::ReadPasswordJob job(_service);
        job.setKey(key);
        co_await _run(job);
        if (job.error() == QKeychain::NoError) co_return SecureRead{SecureStatus::OK, job.textData(), {}};
        if (job.error() == QKeychain::EntryNotFound) co_return SecureRead{SecureStatus::NOT_FOUND, {}, {}};
        if (!_noCredentialStore(job.error()))
            co_return SecureRead{SecureStatus::FAILED, {}, job.errorString()};
        _fallBack(job.errorString());
    }
    auto inMemory = _memory.read(key);
    const SecureRead answer = co_await inMemory;
    co_return answer;
}

QCoro::Task<SecureWrite> KeychainSecureStore::write(QString key, QString value) {
    if (!_inMemory) {
        QKeychain::WritePasswordJob job(_service);
        job.setKey(key);
        job.setTextData(value);
        co_await _run(job);
        if (job.error() == QKeychain::NoError) co_return SecureWrite{};
        if (!_noCredentialStore(job.error())) co_return SecureWrite{SecureStatus::FAILED, job.errorString()};
        _fallBack(job.errorString());
    }
    auto inMemory = _memory.write(key, value);
    const SecureWrite answer = co_await inMemory;
    co_return answer;
}

QCoro::Task<SecureWrite> KeychainSecureStore::remove(QString key) {
    if (!_inMemory) {
        QKeychain::DeletePasswordJob job(_service);
        job.setKey(key);
        co_await _run(job);
        if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
            co_return SecureWrite{};
        if (!_noCredentialStore(job.error())) co_return SecureWrite{SecureStatus::FAILED, job.errorString()};
        _fallBack(job.errorString());
    }
    auto inMemory = _memory.remove(key);
    const SecureWrite answer = co_await inMemory;
    co_return answer;
}

// ---- the process's store and the helpers

namespace {
std::unique_ptr<SecureStore>& _store() {
    static std::unique_ptr<SecureStore> store;
    return store;
}
}  // namespace

SecureStore& secureStore() {
    if (!_store()) _store() = std::make_unique<KeychainSecureStore>();
    return *_store();
}

void setSecureStore(std::unique_ptr<SecureStore> store) {
    _store() = std::move(store);
}

QCoro::Task<bool> securitySet(QString key, QString value) {
    SecureStore& store = secureStore();
    auto writing = store.write(key, value);
    const SecureWrite written = co_await writing;
    if (!written.ok()) {
        consoleException(QStringLiteral("secure store refused to write \"") + key + QStringLiteral("\": ") +
                         written.error);
        co_return false;
    }
    // The plain copy of an earlier build is outdated now; drop it whatever kind of store holds the new value.
    PreferencesStore& prefs = PreferencesStore::instance();
    if (prefs.contains(key)) prefs.remove(key);
    co_return true;
}

QCoro::Task<std::optional<QString>> securityGet(QString key) {
    SecureStore& store = secureStore();
    auto reading = store.read(key);
    const SecureRead read = co_await reading;
    PreferencesStore& prefs = PreferencesStore::instance();
    if (read.status == SecureStatus::OK) {
        // A plain copy that an interrupted migration left behind goes once a durable store holds the value.
        if (store.isDurable() && prefs.contains(key)) prefs.remove(key);
        co_return read.value;
    }
    if (read.status == SecureStatus::FAILED) {
        consoleException(QStringLiteral("secure store refused to read \"") + key + QStringLiteral("\": ") +
                         read.error);
        co_return std::nullopt;
    }
    const QString plain = prefsGet(key);
    if (plain.isEmpty()) co_return std::nullopt;
    // An earlier build kept the value in the clear. Move it; keep the plain copy only while no durable store
    // holds it, so that the value is not lost at the end of the run.
    auto moving = store.write(key, plain);
    const SecureWrite written = co_await moving;
    if (written.ok() && store.isDurable()) prefs.remove(key);
    co_return plain;
}

QCoro::Task<bool> securityRemove(QString key) {
    auto removing = secureStore().remove(key);
    const SecureWrite removed = co_await removing;
    PreferencesStore& prefs = PreferencesStore::instance();
    if (prefs.contains(key)) prefs.remove(key);
    if (!removed.ok()) {
        consoleException(QStringLiteral("secure store refused to remove \"") + key + QStringLiteral("\": ") +
                         removed.error);
        co_return false;
    }
    co_return true;
}

bool prefsSet(const QString& key, const QString& value) {
    return PreferencesStore::instance().setString(key, value);
}

QString prefsGet(const QString& key) {
    return PreferencesStore::instance().getString(key).value_or(QString());
}

}  // namespace darnovi
