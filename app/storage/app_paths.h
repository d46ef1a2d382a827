#pragma once
// Where the application keeps its state on the desktop.
//
//   <data dir>/settings.ini     the preferences (UserPreferences)
//   <data dir>/documents/       the application documents folder: emb.json, marks.json, recent_marks.json,
//                               seen_demands.json and the cached images
//
// The data dir is "Darnovi" under the user's generic data location (~/.local/share/Darnovi on Linux).
// Run-time setting: the environment variable PELWICK_DATA_DIR replaces it (tests and the demo use this). It
// is read when a path is asked for: stores opened before keep their paths.
#include <QString>

namespace darnovi {

QString dataDir();
QString documentsDir();
QString settingsFilePath();

}  // namespace darnovi
