#pragma once
// Secrets that must survive a restart but never lie in the plain preferences: the password ("secret"), the
// PIN hash ("pi") and the access token ("token").
//
// SecureStore is the interface; KeychainSecureStore keeps the values in the platform's credential store
// through QtKeychain (libsecret / the Secret Service on Linux; never QtKeychain's plaintext fallback). When
// the machine has no credential store (QtKeychain answers NoBackendAvailable or NotImplemented, or OtherError
// before the store has answered any call of the run), the secrets of this run are kept in memory only, one
// console line says so, and nothing is written in the clear; the user signs in again at the next start. Once
// the store has answered, an OtherError (a D-Bus or Secret Service error) fails that call only: the next call
// asks the store again. MemorySecureStore is the in-memory store that tests install with
// SecureKeys::setStore().
//
// securitySet/securityGet/securityRemove and prefsSet/prefsGet are the helpers the rest of the app uses, over
// the storage root's SecureKeys and preferences. The access token ("token"), which every server call sends,
// is kept in memory once read or written: later reads are answered from there, a write or removal of the key
// updates it, and installing another store forgets it.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "common/time_source.h"

namespace darnovi {

class PreferencesStore;

enum class SecureStatus { OK, NOT_FOUND, FAILED };

struct SecureRead {
    SecureStatus status = SecureStatus::NOT_FOUND;
    QString value;
    QString error;
};

struct SecureWrite {
    SecureStatus status = SecureStatus::OK;
    QString error;
    bool ok() const { return status == SecureStatus::OK; }
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<SecureRead> read(QString key) = 0;
    virtual QCoro::Task<SecureWrite> write(QString key, QString value) = 0;
    // Removing a key without an entry succeeds.
    virtual QCoro::Task<SecureWrite> remove(QString key) = 0;
    // False while values live only in memory for this run.
    virtual bool isDurable() const = 0;
};

class MemorySecureStore final : public SecureStore {
public:
    // durable: whether the store stands for a real credential store (tests) or the run-only fallback.
    explicit MemorySecureStore(bool durable = true) : _durable(durable) {}
    QCoro::Task<SecureRead> read(QString key) override;
    QCoro::Task<SecureWrite> write(QString key, QString value) override;
    QCoro::Task<SecureWrite> remove(QString key) override;
    bool isDurable() const override { return _durable; }

    bool contains(const QString& key) const { return _values.contains(key); }

private:
    bool _durable;
    QHash<QString, QString> _values;
};

class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Darnovi"));
    QCoro::Task<SecureRead> read(QString key) override;
    QCoro::Task<SecureWrite> write(QString key, QString value) override;
    QCoro::Task<SecureWrite> remove(QString key) override;
    bool isDurable() const override { return !_inMemory; }

    enum class Job { READ, WRITE, REMOVE };
    // What one QtKeychain job answered: done, no entry, no credential store on the machine
    // (NoBackendAvailable, NotImplemented), an error of the store's service (OtherError: D-Bus and Secret
    // Service errors, which may pass), or a refusal of any other kind.
    struct JobAnswer {
        enum Kind { DONE, NOT_FOUND, NO_STORE, SERVICE_ERROR, REFUSED };
        Kind kind = DONE;
        QString text;   // the value a read gave
        QString error;  // the job's error text
    };

protected:
    // Runs one job of the credential store (tests script the answers in a subclass).
    virtual QCoro::Task<JobAnswer> runJob(Job job, QString key, QString value);

private:
    // Whether the call goes to the in-memory store: true once the machine is known to have no credential
    // store. Any answer of the store proves that it exists.
    bool _toMemory(const JobAnswer& answer);
    void _fallBack(const QString& reason);
    QString _service;
    bool _answered = false;  // the credential store has answered a call of this run
    bool _inMemory = false;
    MemorySecureStore _memory{false};
};

// The run's secrets, owned by the storage root (storage/local_storage.h): the secure store (a
// KeychainSecureStore, made on first use, unless a test installs another one) and its memo of the remembered
// keys. `plain` gives the preferences where earlier builds kept secrets in the clear (opened when first
// needed). The helpers below take it.
class SecureKeys {
public:
    explicit SecureKeys(std::function<PreferencesStore&()> plain);
    ~SecureKeys();
    SecureKeys(const SecureKeys&) = delete;
    SecureKeys& operator=(const SecureKeys&) = delete;

    SecureStore& store();
    // Replaces the store; the memo forgets what it remembered.
    void setStore(std::unique_ptr<SecureStore> store);

private:
    friend QCoro::Task<bool> securitySet(SecureKeys& keys, QString key, QString value);
    friend QCoro::Task<bool> securityRemove(SecureKeys& keys, QString key);
    friend QCoro::Task<std::optional<QString>> securityGet(SecureKeys& keys, QString key);
    friend QCoro::Task<SecureRead> securityRead(SecureKeys& keys, QString key, int waitMs);

    // The values of the remembered keys as the store last gave or took them (none: no entry), and a count of
    // the changes: a write or removal of a remembered key and a new store each move it, so that a read that
    // started before does not put its older answer in place.
    struct Remembered {
        QHash<QString, std::optional<QString>> values;
        quint64 changes = 0;

        static bool covers(const QString& key) { return key == QLatin1String("token"); }
        void change(const QString& key) {
            values.remove(key);
            ++changes;
        }
    };

    // The store's answer for the key, with the legacy plain value moved in; remembered keys come from memory
    // once known.
    QCoro::Task<SecureRead> _answer(QString key);

    std::function<PreferencesStore&()> _plain;
    std::unique_ptr<SecureStore> _store;
    Remembered _memo;
    SystemTimeSource _time;  // the bound of a read's wait
};

// The keys of the signed-in user's secrets: the password and the hash of the PIN.
inline constexpr QLatin1String kSecretKey("secret");
inline constexpr QLatin1String kPinKey("pi");

// Writes the value; on success removes a plain preference of the same key left by earlier builds.
// False when the store refused (the reason is printed, never the value).
QCoro::Task<bool> securitySet(SecureKeys& keys, QString key, QString value);
// The stored text, or none when the key has no entry. Earlier builds kept "secret" and "pi" as plain
// preferences: a key without an entry whose plain preference holds a non-empty text gets that text moved into
// the secure store; the plain copy is removed once a durable store holds it.
QCoro::Task<std::optional<QString>> securityGet(SecureKeys& keys, QString key);
// How long a bounded read waits for the store (a locked or stalled keychain must not hold a request or a
// screen).
inline constexpr int kSecureReadWaitMs = 2000;
// securityGet with the reason when there is no value, waiting at most `waitMs`: FAILED when the store refused
// or did not answer in time (the read then goes on detached, and a late answer is dropped).
QCoro::Task<SecureRead> securityRead(SecureKeys& keys, QString key, int waitMs = kSecureReadWaitMs);
// Removes the entry and any plain preference of the key.
QCoro::Task<bool> securityRemove(SecureKeys& keys, QString key);

// Plain preference texts for keys outside UserPreferences' table; prefsGet gives "" for an absent key.
bool prefsSet(PreferencesStore& store, const QString& key, const QString& value);
QString prefsGet(const PreferencesStore& store, const QString& key);

}  // namespace darnovi
