#pragma once
// Whole-file replacement that never leaves a partial file behind: the bytes go to a temporary file in the
// same folder, which is flushed, synced to disk and then renamed over the target. A reader sees either the
// old content or the new one.
#include <QByteArray>
#include <QString>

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

}  // namespace darnovi
