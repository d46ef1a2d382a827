#pragma once
// The string table: every text the screens show, looked up by key. Three columns: "ru" (shown; the locale is
// fixed to Russian), "en" (the same Russian texts) and "de" (German, addressing the user with "du"; it has
// the key "du" in place of "you"). Texts may hold placeholders "${name}", filled by position from a list of
// values. (Not named locale.h: app/ is on the include path and would hide the C library's <locale.h>.)
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace darnovi {

class DvLocalizations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString locale READ locale CONSTANT)
    Q_PROPERTY(QString phoneCode READ getPhoneCode CONSTANT)

public:
    // Also the QML singleton's constructor: each engine makes a table of the application's locale (Russian)
    // of its own, and owns it.
    explicit DvLocalizations(QString locale = QStringLiteral("ru"), QObject* parent = nullptr);

    // getValue in the application's locale (Russian), for code outside QML: a plain lookup, no object. The
    // screens' C++ side reads its texts through trText (shell/shell_services.h), which stands on this; the
    // layers below the shell call it directly.
    static std::optional<QString> appValue(const QString& key, const QStringList& values = {});

    // "ru", "en", "de".
    static QStringList languages();
    // The keys of one language in table order; empty for an unknown language.
    static QStringList keys(const QString& language);
    // The raw text of a key in a language, placeholders unfilled; none when the language lacks the key.
    static std::optional<QString> lookup(const QString& language, const QString& key);
    // Fills the k-th "${...}" with the k-th value, left to right; placeholders without a value become empty,
    // surplus values are ignored, inserted text is not looked at again. No values: the text as it is.
    static QString localize(const QString& text, const QStringList& values);

    QString locale() const { return _locale; }
    // The language code of the locale ("ru" for "ru_RU").
    QString languageCode() const;
    // The text for the key in this locale's language with its placeholders filled; none for a key the
    // language lacks (no fallback to another language or to the key).
    std::optional<QString> getValue(const QString& key, const QStringList& values = {}) const;
    // "+49" for German, else "+7".
    QString getPhoneCode() const;

    // For QML: getValue with values of any kind (numbers are written as text); the empty text for an unknown
    // key.
    Q_INVOKABLE QString text(const QString& key, const QVariantList& values = {}) const;

private:
    QString _locale;
};

}  // namespace darnovi
