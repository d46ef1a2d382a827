#pragma once
// The preferences store: a key-value file of texts and booleans (QSettings, INI format) in the data dir
// (storage/app_paths.h). The storage root (storage/local_storage.h) opens the program's one, which holds the
// file's content in memory; every write is synced to disk before it returns (QSettings replaces the file
// atomically). A damaged file is read as far as it can
// be, and a copy of it is kept as "<file>.corrupt-<time>" before anything rewrites it.
//
// A store opened with Syncing::OnClose does not sync its writes: they are kept in memory and written when it
// closes (or when QSettings gets to it from the event loop). It is for a reader of many texts in a row (the
// fuzz target of the cached records), where a sync per write would cost more than the reading; the program's
// store syncs each write.
//
// Only UserPreferences and the plain-preference helpers prefsGet/prefsSet use it. Secrets never go here.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace darnovi {

class PreferencesStore {
public:
    enum class Syncing { EachWrite, OnClose };
    explicit PreferencesStore(const QString& path, Syncing syncing = Syncing::EachWrite);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    QString path() const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    // A value of the other kind counts as absent.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;

    // False when nothing was written: a null text (the store refuses null), or the file could not be written.
    bool setString(const QString& key, const QString& value);
    // The texts together, in one write of the file. False when any text is null (the others are written) or
    // the file could not be written.
    bool setStrings(const QList<QPair<QString, QString>>& values);
    bool setBool(const QString& key, bool value);
    bool remove(const QString& key);

private:
    bool _sync(const QString& what);
    bool _write(const QString& what);
    std::unique_ptr<QSettings> _settings;
    Syncing _syncing;
};

}  // namespace darnovi
