/*
 * Keeps texts and booleans in one INI file through QSettings, whose in-memory values answer the
 * getters. The constructor creates the folder and an owner-only file before QSettings opens the
 * path, then copies the file aside if it could not be parsed. Each setter changes the in-memory
 * values first and goes through _sync, which either writes at once or, with Syncing::OnClose,
 * reports success and leaves the write to the destructor.
 */
#include "storage/preferences_store.h"

#include "platform/console.h"
#include "storage/app_paths.h"
#include "storage/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace darnovi {

PreferencesStore::PreferencesStore(const QString& path, Syncing syncing) : _syncing(syncing) {
    makePrivateFolder(QFileInfo(path).absolutePath());
    // QSettings keeps the permissions of the file it replaces: a new file starts as the owner's only.
    if (!QFileInfo::exists(path)) {
        QFile created(path);
        // NewOnly makes the open fail instead of emptying a file that appeared after the check. A
        // failure is only printed; QSettings still gets the path.
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            consoleLine(QStringLiteral("The preferences file cannot be created: ") + created.errorString());
    }
    _settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (_settings->status() == QSettings::FormatError) {
        // The next write rewrites the file from what could be read; keep the damaged original beside it.
        const QString copy = sidePath(path, QStringLiteral("corrupt"));
        const bool kept = QFile::copy(path, copy) && makePrivate(copy);
        consoleLine(QStringLiteral("The preferences file is damaged, unreadable entries are ignored; ") +
                    (kept ? QStringLiteral("the original is kept as ") + copy
                          : QStringLiteral("no copy could be kept of ") + path));
    }
}

PreferencesStore::~PreferencesStore() {
    // The setters skipped their sync in this mode, so a failed write gets its console line here.
    if (_syncing == Syncing::OnClose) _write(QStringLiteral("the writes kept until closing"));
}

QString PreferencesStore::path() const {
    return _settings->fileName();
}

bool PreferencesStore::contains(const QString& key) const {
    return _settings->contains(key);
}

QStringList PreferencesStore::keys() const {
    return _settings->allKeys();
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    const QVariant value = _settings->value(key);
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::QString) return value.toString();
    if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
    // Reached for a value of another type, such as a hand-written a, b without quotes, which
    // QSettings reads as a list.
    return std::nullopt;
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
    const QVariant value = _settings->value(key);
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // The INI file gives back the text it holds.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
    }
    // Other texts are no boolean: "1" or "True" gives none.
    return std::nullopt;
}

bool PreferencesStore::setString(const QString& key, const QString& value) {
    if (value.isNull()) return false;
    _settings->setValue(key, value);
    return _sync(key);
}

bool PreferencesStore::setStrings(const QList<QPair<QString, QString>>& values) {
    bool all = true;
    QStringList keys;
    for (const auto& [key, value] : values) {
        if (value.isNull()) {
            all = false;
            continue;
        }
        _settings->setValue(key, value);
        keys << key;
    }
    // _sync stands first so that the good texts are written even when all is false. With a = "1",
    // b = null and c = "3", a and c are set, one sync names "a, c", and the result is false.
    return _sync(keys.join(QStringLiteral(", "))) && all;
}

bool PreferencesStore::setBool(const QString& key, bool value) {
    _settings->setValue(key, value);
    return _sync(key);
}

bool PreferencesStore::remove(const QString& key) {
    // QSettings drops the keys below this one too (a/b with a), and an empty key would clear all
    // settings.
    _settings->remove(key);
    return _sync(key);
}

bool PreferencesStore::_sync(const QString& what) {
    return _syncing == Syncing::OnClose || _write(what);
}

bool PreferencesStore::_write(const QString& what) {
    _settings->sync();
    if (_settings->status() == QSettings::AccessError) {
        consoleLine(QStringLiteral("The preferences file cannot be written (") + what +
                    QStringLiteral("): ") + _settings->fileName());
        return false;
    }
    return true;
}

}  // namespace darnovi
