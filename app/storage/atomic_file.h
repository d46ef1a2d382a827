#pragma once
// Whole-file replacement that never leaves a partial file behind: the bytes go to a temporary file in the
// same folder, which is flushed, synced to disk and then renamed over the target. A reader sees either the
// old content or the new one.
//
// The application's files are private to the account that runs it: folders are made 0700 and files written
// here 0600, whatever the umask.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace darnovi {

struct FileResult {
    bool ok = true;
    QString error;  // what went wrong, for the console and the caller
};

FileResult writeFileAtomically(const QString& path, const QByteArray& bytes);

// Moves an unreadable file out of the way under "<path>.corrupt-<yyyyMMdd-HHmmss-zzz>" (a counter is added
// when that name is taken) so that nothing overwrites it. Returns the new path, or an empty text when it
// could not be moved.
QString moveAside(const QString& path);

// A free name beside `path` for something set aside from it: "<path>.<tag>-<yyyyMMdd-HHmmss-zzz>" (UTC, by
// a device clock of the system's, which the run-time settings move), with "-<n>" added when that name is
// taken.
QString sidePath(const QString& path, const QString& tag);

// Creates the folder and any missing parent with the owner's permissions only (0700). True when it exists.
bool makePrivateFolder(const QString& path);
// Takes the group's and others' permissions away from a file or folder (a folder keeps rwx for the owner).
// Symbolic links are left alone. False when the permissions could not be changed.
bool makePrivate(const QString& path);

// Whether `fileName` is the name of a temporary file that a write of `targetName` leaves behind when the
// process dies before the rename: "<targetName>.XXXXXX", six letters or digits (the temporary-file template
// of QSaveFile, used where the file system cannot make unnamed temporary files).
bool isLeftoverTemporary(const QString& fileName, const QString& targetName);
// Removes from `folder` the leftover temporary files of the given targets; answers the names removed.
QStringList removeLeftoverTemporaries(const QString& folder, const QStringList& targetNames);

}  // namespace darnovi
