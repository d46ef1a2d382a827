/*
 * Keeps secrets in the platform's credential store through QtKeychain and switches to memory for
 * the rest of the run when no such store is found. The security helpers share one SecureKeys:
 * securityGet and securityRead go through _answer, which tries the memo, then the store, then an
 * old plain preference, while securitySet and securityRemove call the store directly and deal with
 * the plain copy afterwards. A call to the store may suspend and let other calls run in between,
 * so code after a wait compares the installed store and the memo's change count with what it saw
 * before.
 */
#include "storage/secure_store.h"

#include "platform/console.h"
#include "storage/preferences_store.h"

#include <qt6keychain/keychain.h>
#include <QCoro/QCoroSignal>

#include <memory>

#include "common/bounded_wait.h"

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
    // The job belongs to the unique_ptr in runJob, which reads its error and text after it ends;
    // with auto-delete on, the job would also delete itself.
    job.setAutoDelete(false);
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
}

KeychainSecureStore::JobAnswer::Kind _kindOf(QKeychain::Error error) {
    using Kind = KeychainSecureStore::JobAnswer::Kind;
    switch (error) {
        case QKeychain::NoError:
            return Kind::DONE;
        case QKeychain::EntryNotFound:
            return Kind::NOT_FOUND;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            return Kind::NO_STORE;
        case QKeychain::OtherError:
            return Kind::SERVICE_ERROR;
        // Such as AccessDeniedByUser: a store exists but said no, so the call fails and nothing
        // moves to memory.
        default:
            return Kind::REFUSED;
    }
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : _service(std::move(service)) {}

QCoro::Task<KeychainSecureStore::JobAnswer> KeychainSecureStore::runJob(Job kind, QString key,
                                                                        QString value) {
    std::unique_ptr<QKeychain::Job> job;
    switch (kind) {
        case Job::READ:
            job = std::make_unique<QKeychain::ReadPasswordJob>(_service);
            break;
        case Job::WRITE: {
            auto write = std::make_unique<QKeychain::WritePasswordJob>(_service);
            write->setTextData(value);
            job = std::move(write);
            break;
        }
        case Job::REMOVE:
            job = std::make_unique<QKeychain::DeletePasswordJob>(_service);
            break;
    }
    job->setKey(key);
    co_await _run(*job);
    JobAnswer answer;
    answer.kind = _kindOf(job->error());
    if (answer.kind != JobAnswer::DONE) answer.error = job->errorString();
    // Only the READ branch made a ReadPasswordJob, so the cast holds just under this test.
    if (kind == Job::READ && answer.kind == JobAnswer::DONE)
        answer.text = static_cast<QKeychain::ReadPasswordJob&>(*job).textData();
    co_return answer;
}

// A first call that ends in SERVICE_ERROR switches to memory for good. If a NOT_FOUND came before
// it, _answered is true: the same error returns false, the caller reports FAILED, and the next
// call asks the keychain again.
bool KeychainSecureStore::_toMemory(const JobAnswer& answer) {
    switch (answer.kind) {
        case JobAnswer::DONE:
        case JobAnswer::NOT_FOUND:
        case JobAnswer::REFUSED:
            _answered = true;
            return false;
        case JobAnswer::NO_STORE:
            _fallBack(answer.error);
            return true;
        case JobAnswer::SERVICE_ERROR:
            // Before any answer such an error means that no service provides the store; after one it is a
            // passing fault of the service, which fails this call only.
            if (_answered) {
                consoleLine(QStringLiteral("The secure credential store failed a call (") + answer.error +
                            QStringLiteral("); the next call asks it again"));
                return false;
            }
            _fallBack(answer.error);
            return true;
    }
    return false;
}

void KeychainSecureStore::_fallBack(const QString& reason) {
    // Several calls may be waiting on the keychain when the first one falls back; later ones can
    // come here too and must not print the line again.
    if (_inMemory) return;
    _inMemory = true;
    consoleLine(QStringLiteral("No secure credential store on this machine (") + reason +
                QStringLiteral("): secrets are kept in memory for this run only"));
}

QCoro::Task<SecureRead> KeychainSecureStore::read(QString key) {
    if (!_inMemory) {
        auto job = runJob(Job::READ, key, {});
        const JobAnswer answer = co_await job;
        if (!_toMemory(answer)) {
            if (answer.kind == JobAnswer::DONE) co_return SecureRead{SecureStatus::OK, answer.text, {}};
            if (answer.kind == JobAnswer::NOT_FOUND) co_return SecureRead{SecureStatus::NOT_FOUND, {}, {}};
            co_return SecureRead{SecureStatus::FAILED, {}, answer.error};
        }
    }
    // Reached also by the call that has just fallen back, so a key not written in this run ends as
    // NOT_FOUND rather than FAILED.
    auto inMemory = _memory.read(key);
    const SecureRead answer = co_await inMemory;
    co_return answer;
}

QCoro::Task<SecureWrite> KeychainSecureStore::write(QString key, QString value) {
    if (!_inMemory) {
        auto job = runJob(Job::WRITE, key, value);
        const JobAnswer answer = co_await job;
        if (!_toMemory(answer)) {
            if (answer.kind == JobAnswer::DONE) co_return SecureWrite{};
            co_return SecureWrite{SecureStatus::FAILED, answer.error};
        }
    }
    auto inMemory = _memory.write(key, value);
    const SecureWrite answer = co_await inMemory;
    co_return answer;
}

QCoro::Task<SecureWrite> KeychainSecureStore::remove(QString key) {
    if (!_inMemory) {
        auto job = runJob(Job::REMOVE, key, {});
        const JobAnswer answer = co_await job;
        if (!_toMemory(answer)) {
            if (answer.kind == JobAnswer::DONE || answer.kind == JobAnswer::NOT_FOUND)
                co_return SecureWrite{};
            co_return SecureWrite{SecureStatus::FAILED, answer.error};
        }
    }
    auto inMemory = _memory.remove(key);
    const SecureWrite answer = co_await inMemory;
    co_return answer;
}

// ---- the run's secrets and the helpers

SecureKeys::SecureKeys(std::function<PreferencesStore&()> plain) : _plain(std::move(plain)) {}

SecureKeys::~SecureKeys() = default;

SecureStore& SecureKeys::store() {
    if (!_store) _store = std::make_unique<KeychainSecureStore>();
    return *_store;
}

void SecureKeys::setStore(std::unique_ptr<SecureStore> store) {
    _store = std::move(store);
    _memo.values.clear();
    ++_memo.changes;
}

QCoro::Task<SecureRead> SecureKeys::_answer(QString key) {
    Remembered& memo = _memo;
    const bool remember = Remembered::covers(key);
    if (remember) {
        // A known absence is remembered as well: an entry holding nullopt answers NOT_FOUND
        // without asking the store.
        const auto it = memo.values.constFind(key);
        if (it != memo.values.cend())
            co_return *it ? SecureRead{SecureStatus::OK, **it, {}}
                          : SecureRead{SecureStatus::NOT_FOUND, {}, {}};
    }
    const quint64 changes = memo.changes;
    SecureStore& secure = store();
    auto reading = secure.read(key);
    SecureRead read = co_await reading;
    // A store replaced meanwhile is gone: its answer is given as it is, and nothing more is asked of it.
    const bool current = _store.get() == &secure;
    PreferencesStore& prefs = _plain();
    // A refusal does not prove that the key has no entry, so the plain copy is neither used nor
    // moved: it could overwrite a newer secret. Nothing is remembered either, and the next call
    // asks again.
    if (read.status == SecureStatus::FAILED) {
        consoleException(QStringLiteral("secure store refused to read \"") + key + QStringLiteral("\": ") +
                         read.error);
        co_return read;
    }
    if (read.status == SecureStatus::OK) {
        // A plain copy that an interrupted migration left behind goes once a durable store holds the value.
        if (current && secure.isDurable() && prefs.contains(key)) prefs.remove(key);
    } else if (current) {
        const QString plain = prefsGet(prefs, key);
        if (!plain.isEmpty()) {
            // An earlier build kept the value in the clear. Move it; keep the plain copy only while no
            // durable store holds it, so that the value is not lost at the end of the run.
            auto moving = secure.write(key, plain);
            const SecureWrite written = co_await moving;
            // Durability is asked after the write, because the write itself may have switched the
            // store to memory; the store may also have been replaced during this second wait. In
            // both cases the plain copy stays for a later run.
            if (written.ok() && _store.get() == &secure && secure.isDurable()) prefs.remove(key);
            read = SecureRead{SecureStatus::OK, plain, {}};
        }
    }
    // current dates from before the move's wait, but setStore also raises the count, so the last
    // test catches a later replacement. Example: the read starts at 4, a securitySet raises the
    // count to 5 and 6 meanwhile, and the older answer is returned but not remembered.
    if (remember && current && memo.changes == changes)
        memo.values.insert(
            key, read.status == SecureStatus::OK ? std::optional<QString>(read.value) : std::nullopt);
    co_return read;
}

QCoro::Task<bool> securitySet(SecureKeys& keys, QString key, QString value) {
    SecureStore& store = keys.store();
    SecureKeys::Remembered& memo = keys._memo;
    const bool remember = SecureKeys::Remembered::covers(key);
    if (remember) memo.change(key);
    auto writing = store.write(key, value);
    const SecureWrite written = co_await writing;
    // The second change is for reads that began during the write and may hold the old text. With
    // the count at 7, the first change makes it 8, such a read notes 8, and this one makes it 9,
    // so its answer is not remembered; one already in the memo is dropped.
    if (remember) memo.change(key);
    if (!written.ok()) {
        consoleException(QStringLiteral("secure store refused to write \"") + key + QStringLiteral("\": ") +
                         written.error);
        co_return false;
    }
    if (remember && keys._store.get() == &store) memo.values.insert(key, value);
    // The plain copy of an earlier build is outdated now; drop it whatever kind of store holds the new value.
    PreferencesStore& prefs = keys._plain();
    if (prefs.contains(key)) prefs.remove(key);
    co_return true;
}

QCoro::Task<std::optional<QString>> securityGet(SecureKeys& keys, QString key) {
    auto reading = keys._answer(key);
    const SecureRead read = co_await reading;
    // NOT_FOUND and FAILED look the same to this caller; securityRead tells them apart.
    if (read.status != SecureStatus::OK) co_return std::nullopt;
    co_return read.value;
}

QCoro::Task<SecureRead> securityRead(SecureKeys& keys, QString key, int waitMs) {
    // The read keeps using keys after the time is up, so keys must outlive it. Ending late, it can
    // still move a plain value and fill the memo, though this caller already has its FAILED.
    auto reading = within(keys._answer(key), waitMs, keys._time);
    std::optional<SecureRead> read = co_await reading;
    if (read) co_return *read;
    const QString why = QStringLiteral("no answer within %1 ms").arg(waitMs);
    consoleException(QStringLiteral("secure store gave no answer for \"") + key + QStringLiteral("\": ") +
                     why);
    co_return SecureRead{SecureStatus::FAILED, {}, why};
}

QCoro::Task<bool> securityRemove(SecureKeys& keys, QString key) {
    SecureStore& store = keys.store();
    SecureKeys::Remembered& memo = keys._memo;
    const bool remember = SecureKeys::Remembered::covers(key);
    if (remember) memo.change(key);
    auto removing = store.remove(key);
    const SecureWrite removed = co_await removing;
    if (remember) memo.change(key);
    PreferencesStore& prefs = keys._plain();
    // Dropped even when the store refused, unlike in securitySet: a plain copy left here would be
    // moved back into the store by the next _answer that finds no entry.
    if (prefs.contains(key)) prefs.remove(key);
    if (!removed.ok()) {
        consoleException(QStringLiteral("secure store refused to remove \"") + key + QStringLiteral("\": ") +
                         removed.error);
        co_return false;
    }
    if (remember && keys._store.get() == &store) memo.values.insert(key, std::nullopt);
    co_return true;
}

bool prefsSet(PreferencesStore& store, const QString& key, const QString& value) {
    return store.setString(key, value);
}

QString prefsGet(const PreferencesStore& store, const QString& key) {
    // An absent key and a value that is no text both give an empty string, which _answer takes as
    // nothing to move.
    return store.getString(key).value_or(QString());
}

}  // namespace darnovi
