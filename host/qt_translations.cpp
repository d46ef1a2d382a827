#include "qt_translations.h"

#include "pelwick/engine.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pelwick::host {

namespace {

// The texts of Qt Quick's own file dialog (QtQuick.Dialogs) that Qt 6.4's catalogues hold in no language: the
// labels of its filter and file-name rows. A catalogue that has them (a later Qt's) is asked first.
struct Text {
    const char* context;
    const char* source;
    const char* translation;
};
constexpr Text kRussianDialogTexts[] = {
    {"FileDialog", "Filter", "Фильтр"},
    {"FileDialog", "File name", "Имя файла"},
};

class DialogTexts : public QTranslator {
public:
    explicit DialogTexts(QObject* parent) : QTranslator(parent) {}
    QString translate(const char* context, const char* source, const char*, int) const override {
        for (const Text& text : kRussianDialogTexts)
            if (qstrcmp(context, text.context) == 0 && qstrcmp(source, text.source) == 0)
                return QString::fromUtf8(text.translation);
        return {};
    }
    bool isEmpty() const override { return false; }
};

QString translatorName(const char* catalogue) {
    return QStringLiteral("pelwick_qt_translations_") + QLatin1String(catalogue);
}

bool installed(const QCoreApplication& app, const QString& name) {
    return app.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace

QLocale ProgramLocale() {
    return pelwick::EngineProject().locale;
}

QStringList InstallQtTranslations(QCoreApplication& app, const QLocale& locale, const QString& folder) {
    QStringList missing;
    QList<QTranslator*> found;
    for (const char* catalogue : {"qtbase", "qtdeclarative"}) {
        const QString name = translatorName(catalogue);
        if (installed(app, name)) continue;
        auto* translator = new QTranslator(&app);
        translator->setObjectName(name);
        if (translator->load(locale, QLatin1String(catalogue), QStringLiteral("_"), folder)) {
            found << translator;
            continue;
        }
        delete translator;
        missing << QStringLiteral(
                       "Qt's texts in %1 (%2_%3.qm) are not in %4, Qt's own dialogs show them in "
                       "English (Debian: qt6-translations-l10n)")
                       .arg(QLocale::languageToString(locale.language()), QLatin1String(catalogue),
                            QLocale::languageToCode(locale.language()), folder);
    }
    // The texts that Qt's catalogues lack go with them, not without them (a dialog half in English), and are
    // asked last: installed first.
    if (!found.isEmpty() && locale.language() == QLocale::Russian &&
        !installed(app, translatorName("dialogs"))) {
        auto* texts = new DialogTexts(&app);
        texts->setObjectName(translatorName("dialogs"));
        QCoreApplication::installTranslator(texts);
    }
    for (QTranslator* translator : found) QCoreApplication::installTranslator(translator);
    return missing;
}

QStringList InstallQtTranslations(QCoreApplication& app, const QLocale& locale) {
    return InstallQtTranslations(app, locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

}  // namespace pelwick::host
