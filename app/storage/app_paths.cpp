/*
 * Derives the settings and documents paths from dataDir() at every call, so both move together
 * when it changes; no folder is created here.
 */
#include "storage/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace darnovi {

QString dataDir() {
    const QString fromEnv = qEnvironmentVariable("PELWICK_DATA_DIR");
    if (!fromEnv.isEmpty()) return QDir::cleanPath(fromEnv);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Darnovi");
}

QString documentsDir() {
    return dataDir() + QStringLiteral("/documents");
}

QString settingsFilePath() {
    return dataDir() + QStringLiteral("/settings.ini");
}

}  // namespace darnovi
