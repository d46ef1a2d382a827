#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace pelwick::host {

// The language of the program's texts: the locale of the application's project (pelwick::EngineProject).
QLocale ProgramLocale();

// Qt's own texts in `locale`'s language: the buttons and labels of Qt's dialogs (the file dialog of Qt Quick,
// and the buttons Qt gives GTK's dialog), Qt's messages. Installs on `app` a translator for each of Qt's
// catalogues "qtbase" and "qtdeclarative" that `folder` (Qt's translations folder, QLibraryInfo) holds for
// the language, and beneath them the few texts of Qt Quick's file dialog that Qt 6.4 has no catalogue entry
// for (with Qt's catalogues only). Returns one line for each catalogue that is not there, whose texts stay
// English. A catalogue installed before is not installed again.
QStringList InstallQtTranslations(QCoreApplication& app, const QLocale& locale, const QString& folder);
QStringList InstallQtTranslations(QCoreApplication& app, const QLocale& locale);

}  // namespace pelwick::host
