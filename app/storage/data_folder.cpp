/*
 * Makes the data and documents folders private and sweeps the documents folder at start. Both
 * folders have to exist before anything else runs; after that a failed permission change costs one
 * console line and the work goes on.
 */
#include "storage/data_folder.h"

#include "platform/console.h"
#include "storage/app_paths.h"
#include "storage/atomic_file.h"
#include "storage/local_stores.h"

#include <QDir>
#include <QFileInfo>

namespace darnovi {

namespace {
void _tighten(const QString& path) {
    if (!makePrivate(path)) consoleLine(QStringLiteral("Cannot make private: ") + path);
}
}  // namespace

void prepareDataFolder() {
    const QString data = dataDir();
    const QString documents = documentsDir();
    for (const QString& folder : {data, documents}) {
        if (!makePrivateFolder(folder)) {
            consoleLine(QStringLiteral("Cannot create the folder ") + folder);
            return;
        }
        _tighten(folder);
    }
    // The data folder may be one the user named (PELWICK_DATA_DIR): only the preferences' files in it are
    // ours. The documents folder is ours whole.
    const QFileInfo settings(settingsFilePath());
    // The pattern also takes in names that merely begin with the settings file's name, such as a
    // copy or lock file beside it.
    const QDir dataFolder(data);
    for (const QString& name : dataFolder.entryList({settings.fileName() + QLatin1Char('*')},
                                                    QDir::Files | QDir::Hidden | QDir::System))
        _tighten(dataFolder.filePath(name));

    // Removed before the loop below, so that it spends no permission change on files about to go.
    const QStringList removed = removeLeftoverTemporaries(
        documents, localStoreFileNames() << MarksDataBaseService::journalFileName());
    if (!removed.isEmpty())
        consoleLine(QStringLiteral("Removed temporary files of interrupted writes: ") +
                    removed.join(QStringLiteral(", ")));

    const QDir documentsFolder(documents);
    for (const QString& name :
         documentsFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        _tighten(documentsFolder.filePath(name));
}

}  // namespace darnovi
