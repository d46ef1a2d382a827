/*
 * Replaces files so that a reader finds either the old content or the new, and keeps them open to
 * their owner only. A write creates the missing folders, fills a temporary file, renames it over
 * the target and then syncs the folder. A file can also be moved aside under a free name, and
 * temporaries left by interrupted writes are recognised by their name and removed.
 */
#include "storage/atomic_file.h"

#include "platform/device_clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace darnovi {

namespace {
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The rename is durable only once the folder entry is on disk too.
void _syncFolder([[maybe_unused]] const QString& folder) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the rename has already happened, so a folder that cannot be opened is not
    // reported to the caller.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#endif
}
}  // namespace

FileResult writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    if (!makePrivateFolder(info.absolutePath()))
        return {false, QStringLiteral("cannot create the folder %1").arg(info.absolutePath())};
    // QSaveFile writes a temporary file beside the target; commit() flushes it, syncs it to disk and renames
    // it over the target. Without commit() the temporary file is removed and the target stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    // Before any byte is written; the rename carries the permissions over to the target.
    if (!file.setPermissions(kOwnerFile)) {
        // Read before cancelWriting(), which puts its own error text in place of the cause.
        const QString error = file.errorString();
        file.cancelWriting();
        return {false, QStringLiteral("cannot make %1 private: %2").arg(path, error)};
    }
    // Catches a short write as well as the -1 of a failed one.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return {false, QStringLiteral("cannot write %1: %2").arg(path, error)};
    }
    if (!file.commit()) return {false, QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    _syncFolder(info.absolutePath());
    return {};
}

// Builds a name in the same folder, such as marks.json.corrupt- and the stamp, then tries -1, -2
// and so on while the name is taken. UTC keeps the stamps in order across clock changes. The name
// is only checked, not reserved.
QString sidePath(const QString& path, const QString& tag) {
    const QString stamp = DeviceClock().now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString base = path + QLatin1Char('.') + tag + QLatin1Char('-') + stamp;
    QString target = base;
    for (int n = 1; QFileInfo::exists(target); ++n) target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

QString moveAside(const QString& path) {
    const QString target = sidePath(path, QStringLiteral("corrupt"));
    // An empty result means the file is still at its old path; QFile::rename does not overwrite an
    // existing target.
    if (!QFile::rename(path, target)) return {};
    _syncFolder(QFileInfo(path).absolutePath());
    return target;
}

bool makePrivateFolder(const QString& path) {
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    const QFileInfo info(folder);
    // An existing folder, or a link to one, is accepted with the permissions it has.
    if (info.isDir()) return true;
    // exists() follows links and is false for a dangling one, hence the separate link test.
    if (info.exists() || info.isSymLink()) return false;
    const QString parent = info.absolutePath();
    // The root is its own parent, which ends the recursion. With only /a present, /a/b/c makes b
    // and then c, both for the owner only.
    if (parent != folder && !makePrivateFolder(parent)) return false;
    // A folder made meanwhile by someone else counts too.
    return QDir().mkdir(folder, kOwnerFolder) || QFileInfo(folder).isDir();
}

bool makePrivate(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) != 0) return false;
    // chmod follows links and would change the target instead, so a link is left alone and counts
    // as done.
    if (S_ISLNK(st.st_mode)) return true;
    // A folder gets full owner access; a file keeps just the owner bits it has: 0644 becomes 0600,
    // 0755 becomes 0700 and 0400 stays.
    const mode_t wanted = S_ISDIR(st.st_mode) ? mode_t(S_IRWXU) : mode_t(st.st_mode & S_IRWXU);
    if ((st.st_mode & 07777) == wanted) return true;
    return ::chmod(name.constData(), wanted) == 0;
#else
    const QFileInfo info(path);
    if (info.isSymLink()) return true;
    return QFile::setPermissions(path, info.isDir() ? kOwnerFolder : (info.permissions() & kOwnerFolder));
#endif
}

// Matches the target name, a dot and six ASCII letters or digits: emb.json.aB3xY9 fits emb.json at
// 8 + 1 + 6 = 15 characters. emb.json.backup fits too, so a file to be kept must not be named that
// way. The length test comes first and keeps at() in range.
bool isLeftoverTemporary(const QString& fileName, const QString& targetName) {
    constexpr int kRandomPart = 6;
    if (fileName.size() != targetName.size() + 1 + kRandomPart) return false;
    if (!fileName.startsWith(targetName) || fileName.at(targetName.size()) != QLatin1Char('.')) return false;
    for (qsizetype i = targetName.size() + 1; i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        const bool letterOrDigit = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                   (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                   (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!letterOrDigit) return false;
    }
    return true;
}

// Must not run beside a write to the same targets, whose live temporary has such a name too.
// Subfolders are not searched, and a file that could not be removed is missing from the result.
QStringList removeLeftoverTemporaries(const QString& folder, const QStringList& targetNames) {
    QStringList removed;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const bool leftover = std::any_of(targetNames.begin(), targetNames.end(), [&](const QString& target) {
            return isLeftoverTemporary(name, target);
        });
        if (leftover && QFile::remove(dir.filePath(name))) removed << name;
    }
    return removed;
}

}  // namespace darnovi
