// The string table: its columns, the texts the other screens quote, placeholder filling, and its reach from
// QML.
#include "common/locale_table.h"
#include "shell/shell_services.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>

using namespace darnovi;

// Checks DvLocalizations from the raw columns up: keys and texts per language, the filling of
// placeholders, lookup through an instance made for a locale, and the same lookups from QML. The
// Russian column is the yardstick: English must equal it, and German must have the same number of
// placeholders and differ in text except for the listed keys. The registration function declared
// here is called by the QML case before its engine loads the module.
void qml_register_types_Darnovi();

namespace {
// The list is checked in both directions: a key in it must have the same text in both columns, and
// a key outside it must not. Translating one of these into German therefore means removing it
// here.
const QStringList kRussianInGerman = {"minDatesRange",
                                      "noMoreApplicable",
                                      "zoomIn",
                                      "onlyMyObjects",
                                      "accept",
                                      "myqr",
                                      "notificationSettings",
                                      "passwordSpecCharsExclude",
                                      "demandNumbers",
                                      "passwordResent1",
                                      "passwordResent3",
                                      "passwordResent2",
                                      "updateTime",
                                      "newVersionAvailable",
                                      "update",
                                      "notNow"};

// Returns each whole placeholder, braces included, in the order of the text. The lazy match stops
// at the first closing brace, so two placeholders in one text are found separately.
QStringList placeholders(const QString& text) {
    QStringList found;
    for (auto it = QRegularExpression(QStringLiteral("\\$\\{(.*?)\\}")).globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    return found;
}
}  // namespace

class TestStringTable : public QObject {
    Q_OBJECT

private slots:
    void columns() {
        QCOMPARE(DvLocalizations::languages(), QStringList({"ru", "en", "de"}));
        const QStringList ru = DvLocalizations::keys("ru");
        QCOMPARE(ru.size(), 249);
        // A set drops repeats, so an equal size proves that no key occurs twice.
        QCOMPARE(QSet<QString>(ru.begin(), ru.end()).size(), 249);
        QCOMPARE(ru.first(), QStringLiteral("cancel"));
        QCOMPARE(ru.last(), QStringLiteral("chooseMarkType"));
        // Lists are compared element by element, so the English keys must also stand in the same
        // order.
        QCOMPARE(DvLocalizations::keys("en"), ru);
        QStringList de = DvLocalizations::keys("de");
        QCOMPARE(de.size(), 249);
        // German has the key "du" where Russian has "you", which is why the sizes agree although
        // the keys do not.
        QVERIFY(!de.contains("you"));
        QCOMPARE(DvLocalizations::lookup("de", "du"), QString("du"));

        static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
        for (const QString& key : ru) {
            const QString russian = *DvLocalizations::lookup("ru", key);
            QVERIFY2(russian.contains(cyrillic), qPrintable(key));
            // The English column repeats the Russian texts.
            QCOMPARE(DvLocalizations::lookup("en", key), russian);
            // This key has no German entry, and dereferencing the empty lookup result below would
            // be undefined.
            if (key == "you") continue;
            const QString german = *DvLocalizations::lookup("de", key);
            // Sixteen keys keep the Russian text; every other key has its own German one.
            QVERIFY2((german == russian) == kRussianInGerman.contains(key), qPrintable(key));
            // A translation must take the same values in the same order.
            QVERIFY2(placeholders(german).size() == placeholders(russian).size(), qPrintable(key));
        }
    }

    void germanSaysDu() {
        for (const QString& key : DvLocalizations::keys("de")) {
            const QString german = *DvLocalizations::lookup("de", key);
            // The match is case-sensitive and takes whole words, so the capitalised polite forms
            // are caught while a small "sie" or a longer word that begins with these letters
            // passes.
            QVERIFY2(!german.contains(QRegularExpression("\\b(Sie|Ihr|Ihre|Ihnen)\\b")), qPrintable(key));
        }
        QCOMPARE(*DvLocalizations::lookup("de", "youAccepted"), QStringLiteral("Du hast zugesagt"));
    }

    // Texts that other screens quote.
    void quotedRussianTexts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("you") << "you"
                             << "Вы";
        QTest::newRow("cancel") << "cancel"
                                << "Отмена";
        QTest::newRow("ok") << "ok"
                            << "Ок";
        QTest::newRow("someError") << "someError"
                                   << "Возникла непредвиденная ошибка";
        QTest::newRow("serverUnreachable") << "serverUnreachable"
                                           << "Не удалось связаться с сервером";
        QTest::newRow("markPluralFew") << "markPluralFew"
                                       << "отметки";
        QTest::newRow("markShort") << "markShort"
                                   << "отм";
        // The lookup passes no values, so the placeholder is expected to come back unfilled.
        QTest::newRow("itemsNew") << "itemsNew"
                                  << "${count} новых";
        QTest::newRow("minPasswordSpecChars") << "minPasswordSpecChars"
                                              << "Минимум ${specChars} символ из набора ${specs}";
        QTest::newRow("tryAgainIn10mins") << "tryAgainIn10mins"
                                          << "Вы снова сможете ввести пароль для входа через ${value} минуты";
        QTest::newRow("liveCheckFailed") << "liveCheckFailed"
                                         << "Проверка на живость\nне пройдена";
        QTest::newRow("makeMark") << "makeMark"
                                  << "CДЕЛАТЬ ОТМЕТКУ";
        QTest::newRow("needInternetToSync") << "needInternetToSync"
                                            << "Необходимо подключение к интернету для синхронизации";
        QTest::newRow("january") << "january"
                                 << "Январь";
        QTest::newRow("december") << "december"
                                  << "Декабрь";
        // The trailing blank is part of the text; trimming it in the table would fail this row.
        QTest::newRow("reportsInQueue ends in a blank") << "reportsInQueue"
                                                        << "Отметки в очереди ";
    }
    void quotedRussianTexts() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(DvLocalizations::appValue(key), text);
    }

    void localize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        // An empty list means that nothing is filled in, which differs from a list that is too
        // short.
        QTest::newRow("no values keeps placeholders")
            << "Осталось попыток: ${value}" << QStringList() << "Осталось попыток: ${value}";
        QTest::newRow("one value") << "Осталось попыток: ${value}" << QStringList{"3"}
                                   << "Осталось попыток: 3";
        // The first placeholder takes "1"; none is left for the second, which is replaced by
        // nothing, so the text ends in a blank.
        QTest::newRow("missing value becomes empty") << "Минимум ${specChars} символ из набора ${specs}"
                                                     << QStringList{"1"} << "Минимум 1 символ из набора ";
        QTest::newRow("surplus values ignored") << "${a} и ${b}" << QStringList{"1", "2", "3"} << "1 и 2";
        // The first placeholder met takes the first value: ${b} becomes x and ${a} becomes y,
        // whatever they are called.
        QTest::newRow("by position, not by name") << "${b}-${a}" << QStringList{"x", "y"} << "x-y";
        // The inserted text is not scanned again. If it were, "z" would land in the brackets
        // instead of in ${next}.
        QTest::newRow("inserted placeholder stays")
            << "[${value}] ${next}" << QStringList{"${value}", "z"} << "[${value}] z";
        // The first placeholder ends at the nearest brace, so the second brace stays as plain text
        // between 1 and 2.
        QTest::newRow("shortest match") << "${a}}${b}" << QStringList{"1", "2"} << "1}2";
        // A placeholder with no name still uses up a value.
        QTest::newRow("empty name") << "<${}>" << QStringList{"v"} << "<v>";
        QTest::newRow("no closing brace") << "${open" << QStringList{"v"} << "${open";
        // A name cannot span lines, so the broken placeholder stays as it is and uses up no value;
        // "v" goes to ${c}.
        QTest::newRow("line break ends a name") << "${a\nb} ${c}" << QStringList{"v"} << "${a\nb} v";
        // A dollar sign with no brace after it is ordinary text.
        QTest::newRow("dollar alone") << "$5 ${x}" << QStringList{"v"} << "$5 v";
        QTest::newRow("cyrillic value") << "${x}!" << QStringList{"Привет"} << "Привет!";
    }
    void localize() {
        QFETCH(QString, text);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        QCOMPARE(DvLocalizations::localize(text, values), expected);
    }

    void lookupByLocale() {
        // With no locale given, the instance reads the Russian column.
        const DvLocalizations ru;
        QCOMPARE(ru.getValue("attemptsLeft", {"3"}), QString("Осталось попыток: 3"));
        QCOMPARE(DvLocalizations::appValue("attemptsLeft", {"3"}), ru.getValue("attemptsLeft", {"3"}));
        QCOMPARE(trText("attemptsLeft", {"3"}), QString("Осталось попыток: 3"));
        // trText turns an unknown key into an empty string, while getValue below reports it as no
        // value, so a caller who must tell the two apart needs getValue.
        QCOMPARE(trText("noSuchKey"), QString());
        QCOMPARE(ru.getValue("attemptsLeft"), QString("Осталось попыток: ${value}"));
        QVERIFY(!ru.getValue("noSuchKey").has_value());
        // "du" exists in the German column alone, and a lookup does not fall back to another
        // language; the check of "you" on the German instance shows the same the other way round.
        QVERIFY(!ru.getValue("du").has_value());
        QCOMPARE(ru.getPhoneCode(), QStringLiteral("+7"));

        // A full locale name with a country part selects the German column and the phone code +49.
        const DvLocalizations de(QStringLiteral("de_DE"));
        QCOMPARE(de.getPhoneCode(), QStringLiteral("+49"));
        QCOMPARE(de.getValue("cancel"), QString("Abbrechen"));
        QCOMPARE(de.getValue("zoomIn"), ru.getValue("zoomIn"));
        QVERIFY(!de.getValue("you").has_value());

        const DvLocalizations en(QStringLiteral("en_US"));
        // English shares the phone code with Russian as well as the texts.
        QCOMPARE(en.getPhoneCode(), QStringLiteral("+7"));
        QCOMPARE(en.getValue("cancel"), QString("Отмена"));
    }

    void reachableFromQml() {
        // The module's types must be registered before the component below resolves its import.
        qml_register_types_Darnovi();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The value is passed as a number, not a string, and must still fill the placeholder as
        // "3".
        component.setData(
            "import QtQml\nimport Darnovi\nQtObject {\n"
            "  property string filled: DvLocalizations.text(\"attemptsLeft\", [3])\n"
            "  property string missing: DvLocalizations.text(\"noSuchKey\")\n"
            "  property string code: DvLocalizations.phoneCode\n}",
            QUrl());
        // create() returns null when the QML does not load, and the caller owns the result
        // otherwise. Being declared after the engine, the object is destroyed before it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("filled").toString(), QStringLiteral("Осталось попыток: 3"));
        QCOMPARE(object->property("missing").toString(), QString());
        QCOMPARE(object->property("code").toString(), QStringLiteral("+7"));
    }
};

// The QML case uses QtQml without any visual items, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestStringTable)
#include "tst_string_table.moc"
