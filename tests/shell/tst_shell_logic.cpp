// The sign-in area's logic that needs no server: the hidden tap series, the password rules and generator, the
// phone text, the reading of a refused sign-in, and the PIN pad over an in-memory secure store, with its
// limit of wrong PINs.
#include "common/ext.h"
#include "common/locale_table.h"
#include "manual_clock.h"
#include "own_services.h"
#include "shell/navigator.h"
#include "shell/server_gesture.h"
#include "shell/widgets/toast_utils.h"
#include "signin/login_screen_state.h"
#include "signin/passcode_screen_state.h"
#include "signin/password_rules.h"
#include "storage/app_paths.h"
#include "storage/secure_store.h"
#include "storage/user_preferences.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace darnovi;
using namespace darnovi::test;

namespace {
// An unknown key comes out as an empty string, which rules() reads as "passes", so a row that
// expects a refusal needs a key the table really has.
QString tx(const char* key, const QStringList& values = {}) {
    return DvLocalizations::appValue(QString::fromLatin1(key), values).value_or(QString());
}

// A credential store whose writes fail, and whose reads can be held back until released.
class SlowSecureStore final : public SecureStore {
public:
    // write() looks at this before it touches `pin`, so a refused write leaves the earlier hash,
    // or the empty string, in place.
    bool refuseWrites = false;
    // Holds each read back by 300 ms, long enough for a test to press keys while the hash is still
    // on its way.
    bool holdReads = false;
    // The value under "pi": the MD5 text of the PIN, not its digits. Empty stands for "no PIN
    // stored" and is read as NOT_FOUND.
    QString pin;
    // The key is taken by value because the coroutine may be suspended in the sleep before it
    // looks at it; a reference could outlive the caller's string.
    QCoro::Task<SecureRead> read(QString key) override {
        if (holdReads) co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        if (key == QLatin1String("pi") && !pin.isEmpty()) co_return SecureRead{SecureStatus::OK, pin, {}};
        co_return SecureRead{SecureStatus::NOT_FOUND, {}, {}};
    }
    // A write to a key other than "pi" reports success but keeps nothing, and a later read of it
    // says NOT_FOUND. A test that needs the token or the password to stay has to use another
    // store, as wrongPinsEndTheSessionAtTheFifth does.
    QCoro::Task<SecureWrite> write(QString key, QString value) override {
        if (refuseWrites) co_return SecureWrite{SecureStatus::FAILED, "locked"};
        if (key == QLatin1String("pi")) pin = value;
        co_return SecureWrite{};
    }
    // Reports success and leaves `pin` as it was, so this store cannot show that a PIN was
    // removed.
    QCoro::Task<SecureWrite> remove(QString) override { co_return SecureWrite{}; }
    bool isDurable() const override { return true; }
};
}  // namespace

// Each PIN test builds its own services and secure store, but the settings directory is one for
// the whole run. The count of wrong PINs can therefore pass from one function to the next, and a
// test that depends on an exact count sets it first.
class TestShellLogic : public QObject {
    Q_OBJECT
    QTemporaryDir _dataDir;  // the settings (the PIN count among them) the test's services read

    // Takes a zero-terminated text of ASCII digits, since each press is the character less '0'.
    // The presses follow one another without a turn of the event loop.
    static void enter(PasscodeScreenState& pin, const char* digits) {
        for (const char* d = digits; *d; ++d) pin.press(*d - '0');
    }
    // Needed after a wrong PIN: its four digits stay in the pad, and further digits are ignored
    // until one is deleted. The loop ends because each deleteLast() takes one digit away.
    static void clear(PasscodeScreenState& pin) {
        while (pin.length() > 0) pin.deleteLast();
    }

private slots:
    // Qt Test runs this before the first test function, so the variable is set before any services
    // are built. Services made earlier would not see the temporary directory.
    void initTestCase() {
        QVERIFY(_dataDir.isValid());
        qputenv("PELWICK_DATA_DIR", _dataDir.path().toUtf8());
    }

    // --- hidden gestures
    void tapSeries_data() {
        QTest::addColumn<int>("threshold");
        // One gap for each tap, and one entry in "fired" for each gap; the two lists are compared
        // whole, so their lengths have to match.
        QTest::addColumn<QList<qint64>>("gaps");  // ms between taps; the first from the element's making
        QTest::addColumn<QList<bool>>("fired");
        const QList<qint64> quick10(10, 100);
        // Threshold 8 fires on the 10th tap: the first comes 1000 ms after the making and starts
        // the series at nought, the next nine are quick, and the ninth quick one is the first
        // above 8.
        QList<bool> tenth(10, false);
        tenth[9] = true;
        QTest::newRow("server: the 10th quick tap")
            << 8 << (QList<qint64>{1000} + QList<qint64>(9, 100)) << tenth;
        QList<bool> eleventh = tenth;
        eleventh << true;
        QTest::newRow("server: an 11th quick tap fires again")
            << 8 << (QList<qint64>{1000} + QList<qint64>(10, 100)) << eleventh;
        QTest::newRow("server: nine do nothing")
            << 8 << (QList<qint64>{1000} + QList<qint64>(8, 100)) << QList<bool>(9, false);
        // The same count with threshold 4: one slow tap, then five quick ones, and the fifth is
        // above 4. The gaps of 299 ms are the longest that still count as quick, as the next row
        // shows with 300.
        QList<bool> sixth(6, false);
        sixth[5] = true;
        QTest::newRow("inspector: the 6th") << 4 << (QList<qint64>{1000} + QList<qint64>(5, 299)) << sixth;
        // The quick taps count 0, 1, 2, then 0 again at the 300 ms gap, then 1, 2, 3. Were 300 ms
        // still quick, the sixth tap would reach 5 and fire.
        QTest::newRow("inspector: a 300 ms pause starts again")
            << 4 << QList<qint64>{1000, 100, 100, 300, 100, 100, 100} << QList<bool>(7, false);
        // With 50 ms from the making to the first tap, that tap is a quick one itself, so the
        // count reaches 5 on the fifth tap and not on the sixth.
        QList<bool> early(5, false);
        early[4] = true;
        QTest::newRow("inspector: a first tap right after making counts")
            << 4 << QList<qint64>(5, 50) << early;
        Q_UNUSED(quick10);
    }
    void tapSeries() {
        QFETCH(int, threshold);
        QFETCH(QList<qint64>, gaps);
        QFETCH(QList<bool>, fired);
        // Any start will do, as the series is given its times and reads no clock here; what
        // matters is that the series is made at the same moment the first gap is measured from.
        qint64 now = 1'000'000;
        TapSeries series(threshold, now);
        QList<bool> got;
        // The gap is added before the call, so the taps land on running sums: gaps of 1000 and 100
        // give 1,001,000 and 1,001,100.
        for (qint64 gap : gaps) got << series.tap(now += gap);
        QCOMPARE(got, fired);
    }

    // --- password rules
    void rules_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        // The text of the first rule broken, as several rows break more than one. Together they
        // fix the order: repeat, length, capitals, then digits and specials.
        QTest::addColumn<QString>("failure");  // empty: passes
        const PasswordRules d = PasswordRules::defaults();
        QTest::newRow("3 caps, 3 lower, 3 digits, 1 special") << "ABCdef123!"
                                                              << "ABCdef123!"
                                                              << "";
        // "Ab1!" is too short as well, yet the mismatch is what gets reported.
        QTest::newRow("repeat checked first") << "Ab1!"
                                              << "Ab1?" << tx("passwordsDontMatch");
        QTest::newRow("too short") << "AB"
                                   << "AB" << tx("minPasswordLength", {"10"});
        QTest::newRow("no special") << "ABCdef1234"
                                    << "ABCdef1234" << tx("minPasswordSpecChars", {"1", d.specChars});
        // Ten characters with 3 capitals, 3 lower-case letters and 2 specials, so the digits are
        // the one count that falls short, 2 against 3. A surplus special does not make up for a
        // missing digit.
        QTest::newRow("two digits, two specials") << "ABCdef12!!"
                                                  << "ABCdef12!!" << tx("minPasswordDigits", {"3"});
        // Eight characters and two capitals break two rules, and the length comes first. The next
        // row has the same two capitals in ten characters, which brings the capitals' message out.
        QTest::newRow("two capitals first") << "ABcdef12"
                                            << "ABcdef12" << tx("minPasswordLength", {"10"});
        QTest::newRow("two capitals, long") << "ABcdefgh12"
                                            << "ABcdefgh12" << tx("minPasswordCapLetters", {"3"});
        // All the counts are met here, 3, 3, 3 and 1 in eleven characters, so the refusal can come
        // from the excluded backslash alone.
        QTest::newRow("backslash excluded") << "ABCdef123!\\"
                                            << "ABCdef123!\\" << tx("passwordSpecCharsExclude", {"\\"});
        // Three upper-case and three lower-case Cyrillic letters bring the text to ten characters,
        // enough for the length, but add nothing to the capitals: 0 against 3.
        QTest::newRow("cyrillic letters count as neither case")
            << "ЖЖЖжжж123!"
            << "ЖЖЖжжж123!" << tx("minPasswordCapLetters", {"3"});
        // Six emoji are twelve UTF-16 units, and a QString's length counts units. That is above
        // the minimum of 10, so the message is about capitals and not about length.
        QTest::newRow("emoji only") << "😀😀😀😀😀😀"
                                    << "😀😀😀😀😀😀" << tx("minPasswordCapLetters", {"3"});
        QTest::newRow("a pasted 10 kB text")
            << QString(10240, 'a') << QString(10240, 'a') << tx("minPasswordCapLetters", {"3"});
    }
    void rules() {
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, failure);
        QCOMPARE(PasswordRules::defaults().check(password, repeat).value_or(QString()), failure);
    }

    // Both passwords have eleven characters and meet the other rules, so the special count alone
    // decides: two "!" make 2 and pass, one makes 1 and is refused. A count of different
    // characters would refuse both.
    void twoEqualSpecialsCountTwice() {
        PasswordRules rules = PasswordRules::defaults();
        rules.minSpecials = 2;
        QVERIFY(!rules.check("ABCdef123!!", "ABCdef123!!"));
        QVERIFY(rules.check("ABCdef1234!", "ABCdef1234!"));
    }

    void serverRulesFillGapsFromTheDefaults() {
        PasswordComplexity c;
        c.min_password_length = 6;
        // A negative count stands for a value the server cannot mean. It is replaced by the
        // default and not cut to 0, which would switch the digit rule off.
        c.min_digits_qty = -4;
        c.spec_chars = "#";
        const PasswordRules r = PasswordRules::fromComplexity(c);
        QCOMPARE(r.minLength, 6);
        QCOMPARE(r.minDigits, 3);    // negative: the default
        QCOMPARE(r.minCapitals, 3);  // absent: the default
        QCOMPARE(r.specChars, QStringLiteral("#"));
        QCOMPARE(r.excludingChars, QStringLiteral("\\"));
        // The line break in the comparison makes the length rule, with the server's 6 and not the
        // default 10, the whole of the first line.
        QVERIFY(r.balloonText().startsWith(tx("minPasswordLength", {"6"}) + "\n"));
        QCOMPARE(r.balloonText().count('\n'), 6);
    }

    // The default minimums add up to 3 + 3 + 3 + 1 = 10, exactly the default length, so there is
    // no room for filling characters and each count can be compared for equality.
    void generatedPasswordHasTheCountsInARandomOrder() {
        const PasswordRules rules = PasswordRules::defaults();
        QSet<QString> seen;
        for (int i = 0; i < 20; ++i) {
            const QString p = rules.generate();
            QCOMPARE(p.size(), 10);
            QCOMPARE(capNumber(p), 3);
            QCOMPARE(lowNumber(p), 3);
            QCOMPARE(digitsNumber(p), 3);
            QCOMPARE(containsSomeOf(p, rules.specChars), 1);
            // check() gives the text of a failure or nothing, so "not" here means the password
            // passed.
            QVERIFY(!rules.check(p, p));
            seen.insert(p);
        }
        // More than 15 different ones out of 20 leaves room for up to four repeats, while a
        // generator that gave a fixed text would end with a single entry.
        QVERIFY(seen.size() > 15);
    }

    // Whatever the rules, a generated password passes the check the screen runs on "save".
    void generatedPasswordPassesItsRules_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("capitals");
        QTest::addColumn<int>("lowercase");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("specials");
        QTest::addColumn<QString>("specChars");
        QTest::addColumn<QString>("excluded");
        // The greater of the asked length and the sum of the four minimums, as the last row shows.
        QTest::addColumn<int>("expectedLength");
        const PasswordRules d = PasswordRules::defaults();
        QTest::newRow("defaults") << 10 << 3 << 3 << 3 << 1 << d.specChars << d.excludingChars << 10;
        // The minimums take four places of the eight, so the generator has to fill the other four
        // with characters that break no rule.
        QTest::newRow("8 long, one of each") << 8 << 1 << 1 << 1 << 1 << d.specChars << d.excludingChars << 8;
        QTest::newRow("excluded characters in the special set and the letters")
            << 12 << 2 << 2 << 2 << 4 << QStringLiteral("\\!#") << QStringLiteral("\\#IlO0") << 12;
        QTest::newRow("every minimum 0, length 8") << 8 << 0 << 0 << 0 << 0 << d.specChars << QString() << 8;
        // Four minimums of 2 need 8 places, more than the asked 4, and the counts win over the
        // length.
        QTest::newRow("minimums above the length") << 4 << 2 << 2 << 2 << 2 << d.specChars << QString() << 8;
    }
    void generatedPasswordPassesItsRules() {
        // Each value the row names is set below, so the row and not the built-in defaults decides
        // what is generated and checked.
        PasswordRules rules;
        QFETCH(int, length);
        QFETCH(int, capitals);
        QFETCH(int, lowercase);
        QFETCH(int, digits);
        QFETCH(int, specials);
        QFETCH(int, expectedLength);
        rules.minLength = length;
        rules.minCapitals = capitals;
        rules.minLowercase = lowercase;
        rules.minDigits = digits;
        rules.minSpecials = specials;
        QFETCH(QString, specChars);
        QFETCH(QString, excluded);
        rules.specChars = specChars;
        rules.excludingChars = excluded;
        // The choice of characters is random, so a mistake that shows in few passwords needs many
        // rounds to come up.
        for (int i = 0; i < 1000; ++i) {
            const QString p = rules.generate();
            const std::optional<QString> failed = rules.check(p, p);
            // The message names the password and the broken rule, since a random failure could not
            // be repeated from the row's name. value_or() lets the text be built even when nothing
            // failed.
            QVERIFY2(!failed, qPrintable(p + QStringLiteral(": ") + failed.value_or(QString())));
            QCOMPARE(p.size(), expectedLength);
        }
    }

    // Rules no password can meet, or one longer than the fields take, end at once with a password the
    // check refuses or one of the fields' length.
    void generatorEndsOnRulesItCannotMeet() {
        // No kind of character has one left to use: the special set is "!" alone, and the
        // exclusion names it together with all Latin letters and the ten digits.
        PasswordRules none = PasswordRules::defaults();
        none.specChars = QStringLiteral("!");
        none.excludingChars =
            QStringLiteral("!ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890");
        const QString empty = none.generate();
        QVERIFY(empty.isEmpty());
        // The repeat is the same empty text, so the refusal comes from the rules and not from a
        // mismatch.
        QVERIFY(none.check(empty, empty));
        PasswordRules huge = PasswordRules::defaults();
        // A length far above the fields' limit. generate() stops at kMaxLength, and the check,
        // which still asks for the full million, then refuses the result for its length.
        huge.minLength = 1'000'000;
        const QString p = huge.generate();
        QCOMPARE(p.size(), PasswordRules::kMaxLength);
        QCOMPARE(huge.check(p, p).value_or(QString()), tx("minPasswordLength", {"1000000"}));
    }

    // --- phone text and refusals
    void phone_data() {
        QTest::addColumn<QString>("typed");
        // What is left for sending: the ASCII digits and a plus in front of them. The third column
        // is the same number grouped for reading.
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("brackets and dashes") << "+7 (999) 000-00-01"
                                             << "+79990000001"
                                             << "+7 (999) 000-00-01";
        QTest::newRow("letters and spaces") << "tel: +7 999 abc 0000001"
                                            << "+79990000001"
                                            << "+7 (999) 000-00-01";
        // These are digits to Unicode, so a test by character class would keep them. The plus is
        // all that remains, and the formatted text is the bare plus too.
        QTest::newRow("arabic-indic digits dropped") << "+٧٩٩٩"
                                                     << "+"
                                                     << "+";
        // Grouping works on an unfinished number: the bracket is closed after three digits and no
        // empty groups follow.
        QTest::newRow("short") << "+7 999"
                               << "+7999"
                               << "+7 (999)";
        // The country code is split off by its own length, here two digits, and the remaining nine
        // go in threes. The next row does the same after a code of three.
        QTest::newRow("two-digit country code") << "+49 30 1234567"
                                                << "+49301234567"
                                                << "+49 301 234 567";
        QTest::newRow("three-digit country code") << "+375 (29) 123-45-67"
                                                  << "+375291234567"
                                                  << "+375 291 234 567";
        QTest::newRow("North America") << "+1 202 555 0123"
                                       << "+12025550123"
                                       << "+1 (202) 555-0123";
        QTest::newRow("Russian from its 8") << "8 999 000 00 01"
                                            << "89990000001"
                                            << "8 (999) 000-00-01";
        // With no plus, the first digits are not taken for a country code, and the twelve digits
        // go in threes from the start.
        QTest::newRow("without a code") << "998901234567"
                                        << "998901234567"
                                        << "998 901 234 567";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "";
    }
    void phone() {
        QFETCH(QString, typed);
        QFETCH(QString, normalised);
        QFETCH(QString, formatted);
        QCOMPARE(normalizePhone(typed), normalised);
        // formatPhone() gets the typed text and not the normalised one, so it has to drop letters
        // and old punctuation by itself.
        QCOMPARE(formatPhone(typed), formatted);
    }

    // The phone field edit by edit, from the field holding the given "+7": each step is the field's text
    // after the user's edit; what the field then shows.
    void phoneFieldEdits_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("shown");
        const QString code("+7");
        // Typed key by key after the given code, each edit one character more.
        const auto keyByKey = [&code](const QString& keys) {
            // Grows by one key each time: for the keys "899" the steps are "+78", "+789" and
            // "+7899".
            QStringList out;
            for (int i = 1; i <= keys.size(); ++i) out << code + keys.left(i);
            return out;
        };
        // The 8 is shown while the number grows, through ten keys, and goes at the eleventh, when
        // it can be told from the first digit of a ten-digit number: "+789990000001" becomes
        // "+79990000001".
        QTest::newRow("8 and ten digits typed") << keyByKey("89990000001") << [] {
            QStringList shown;
            for (int i = 1; i < 11; ++i)
                shown << QStringLiteral("+7") + QStringLiteral("89990000001").left(i);
            return shown << "+79990000001";
        }();
        // The doubled 7 is dropped and the number comes out without its brackets and dashes. The
        // same digits stay as they are when the second 7 is typed inside a whole number, a few
        // rows below.
        QTest::newRow("7 and ten digits pasted")
            << QStringList{"+77 (999) 000-00-01"} << QStringList{"+79990000001"};
        // A number with its own plus after the given code replaces that code. Its spaces and
        // dashes stay, unlike those of a number that loses a doubled 7.
        QTest::newRow("+375 pasted") << QStringList{"+7+375 29 123-45-67"}
                                     << QStringList{"+375 29 123-45-67"};
        QTest::newRow("a plus typed begins a number")
            << QStringList{"+7+", "+3", "+37"} << QStringList{"+", "+3", "+37"};
        // After "+7" stand eleven digits that begin with 8, the same shape as in the first row,
        // yet nothing is dropped. The number was whole before the last digit, so its 8 belongs to
        // 800, and the answer depends on the edits before and not on the digits alone.
        QTest::newRow("a digit more after a whole number")
            << QStringList{"+7 (800) 555-35-35", "+7 (800) 555-35-351"}
            << QStringList{"+7 (800) 555-35-35", "+7 (800) 555-35-351"};
        QTest::newRow("a digit more after ten typed")
            << QStringList{"+7 (701) 234-56-78", "+7 (701) 234-56-789"}
            << QStringList{"+7 (701) 234-56-78", "+7 (701) 234-56-789"};
        // The extra 8 lands in a number that was already whole, so it stays for the user to see
        // and is not taken for a prefix.
        QTest::newRow("an 8 typed inside a number")
            << QStringList{"+7 (999) 000-00-01", "+7 (8999) 000-00-01"}
            << QStringList{"+7 (999) 000-00-01", "+7 (8999) 000-00-01"};
        QTest::newRow("a 7 typed inside a number")
            << QStringList{"+79990000001", "+779990000001"} << QStringList{"+79990000001", "+779990000001"};
        QTest::newRow("letters typed")
            << QStringList{"+7a", "+7ab", "+7ab9"} << QStringList{"+7", "+7", "+79"};
        QTest::newRow("a plus inside a number") << QStringList{"+7999+"} << QStringList{"+7999"};
        QTest::newRow("tel: pasted over the code")
            << QStringList{"tel:+7 (999) 000-00-01"} << QStringList{"+7 (999) 000-00-01"};
        QTest::newRow("a number with a line break pasted")
            << QStringList{"+79990000001\n"} << QStringList{"+79990000001"};
        // An emptied field gets the given code back, and a letter typed after that leaves it
        // standing.
        QTest::newRow("emptied") << QStringList{"+79", "", "+7a"} << QStringList{"+79", "+7", "+7"};
        // Text that replaces the code as well stands as typed: an 8 at the start is neither put
        // behind "+7" nor turned into it.
        QTest::newRow("over a selection, as typed")
            << QStringList{"8", "89990000001"} << QStringList{"8", "89990000001"};
        QTest::newRow("the code erased, a number typed")
            << QStringList{"+", "+3", "+375291234567"} << QStringList{"+", "+3", "+375291234567"};
        // The first step drops the extra 8. The second again has eleven digits that begin with 8,
        // and dropping once more would leave "+70055535351", which is not what the user typed.
        QTest::newRow("a digit more after a number taken")
            << QStringList{"+788005553535", "+780055535351"} << QStringList{"+78005553535", "+780055535351"};
    }
    void phoneFieldEdits() {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, shown);
        // Checked before the loop, which reads both lists by the same index.
        QCOMPARE(typed.size(), shown.size());
        QString before = QStringLiteral("+7");
        // Belongs to the field's state along with the text: each edit hands back a new value, and
        // the next edit has to be given it, or the steps would be judged as if each were the
        // first.
        bool overCode = true;
        for (int i = 0; i < typed.size(); ++i) {
            const PhoneFieldEdit edit = phoneFieldEdit(before, typed.at(i), QStringLiteral("+7"), overCode);
            QVERIFY2(edit.text == shown.at(i), qPrintable(typed.at(i) + " -> " + edit.text));
            // The next step starts from what the field showed and not from what was typed, as it
            // would on the screen.
            before = edit.text;
            overCode = edit.overCode;
        }
    }

    void refusal_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        // -1 stands for "the answer did not say", while 0 means that no attempt is left. For the
        // ban, 0 seconds covers an answer without a time.
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("ban");
        // The kind follows the error code, but the ban's 600 seconds are still read and kept
        // beside it.
        QTest::newRow("update wins over a ban")
            << 403 << QByteArray(R"({"message":"m","error":"need_to_update_app","login_ban_time":600})")
            << int(LoginRefusal::UPDATE_NEEDED) << -1 << 600;
        QTest::newRow("ban time without a code")
            << 429 << QByteArray(R"({"message":"m","login_ban_time":600})") << int(LoginRefusal::BAN) << -1
            << 600;
        // The code alone is enough for a ban, just as the time alone is in the row above. The
        // seconds then stay 0.
        QTest::newRow("too many without a time")
            << 429 << QByteArray(R"({"message":"m","error":"too_many_unsuccessful_login_attempts"})")
            << int(LoginRefusal::BAN) << -1 << 0;
        QTest::newRow("temporary password expired")
            << 401 << QByteArray(R"({"message":"m","error":"temp_password_expired"})")
            << int(LoginRefusal::TEMP_PASSWORD_EXPIRED) << -1 << 0;
        QTest::newRow("attempts left") << 401 << QByteArray(R"({"message":"m","login_attempts_left":2})")
                                       << int(LoginRefusal::ATTEMPTS_LEFT) << 2 << 0;
        // With 0 left there is nothing to count down, so the kind is the plain message, although
        // attemptsLeft keeps the 0.
        QTest::newRow("no attempts left") << 401 << QByteArray(R"({"message":"m","login_attempts_left":0})")
                                          << int(LoginRefusal::TOAST) << 0 << 0;
        QTest::newRow("an HTML page") << 502 << QByteArray("<html><body>Bad gateway</body></html>")
                                      << int(LoginRefusal::TOAST) << -1 << 0;
        // Both values are JSON strings, so they are treated as absent: -1 and 0, and neither a ban
        // nor a count is reported.
        QTest::newRow("numbers as text are ignored")
            << 401 << QByteArray(R"({"login_attempts_left":"2","login_ban_time":"600"})")
            << int(LoginRefusal::TOAST) << -1 << 0;
    }
    void refusal() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(int, attempts);
        QFETCH(int, ban);
        ServerError error = ServerError::fromHttp(status, body);
        error._handleError();
        const LoginRefusal r = classifyLoginRefusal(error);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.attemptsLeft, attempts);
        QCOMPARE(r.banSeconds, ban);
    }

    // --- PIN pad
    void pinCheck() {
        // The services take ownership of the store below. The bare pointer is kept to reach its
        // fields and holds no longer than they do.
        auto* store = new SlowSecureStore;
        store->pin = generateMd5("1234");
        OwnServices own;
        own.storage.secure().setStore(std::unique_ptr<SecureStore>(store));
        PasscodeScreenState pin(own);
        pin.start();
        // The hash is read asynchronously. Once it is there, the check runs inside the fourth
        // press itself, which is why the counts below are compared without waiting.
        QTRY_VERIFY(pin.hashLoaded());
        QSignalSpy result(&pin, &PasscodeScreenState::result);
        QSignalSpy wrong(&pin, &PasscodeScreenState::wrongEntry);
        // Three digits, delete, two more: the check runs on the fourth.
        for (int d : {1, 2, 9}) pin.press(d);
        pin.deleteLast();
        pin.press(3);
        QCOMPARE(result.size(), 0);
        // The pad held 1, 2, 9, lost the 9 and took a 3, so the fourth digit makes 1235 against
        // the stored 1234: a wrong entry, and no result yet.
        pin.press(5);
        QCOMPARE(wrong.size(), 1);
        QCOMPARE(own.toast.text(), tx("incorrectCode"));
        // A fifth digit after a wrong PIN changes nothing; delete and a new fourth digit checks again.
        pin.press(4);
        QCOMPARE(pin.length(), 4);
        QCOMPARE(wrong.size(), 1);
        pin.deleteLast();
        // The fourth digit was deleted and 123 stayed, so one key completes 1234. The key path
        // returns true for a key it has used.
        QVERIFY(pin.handleKey(Qt::Key_4, "4"));
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.at(0).at(0).toInt(), 1);
        // Delete with nothing entered, then the close control.
        PasscodeScreenState other(own);
        // This pad was never started and has no hash, yet deleting and closing have to work on it.
        other.deleteLast();
        QCOMPARE(other.length(), 0);
        QSignalSpy closed(&other, &PasscodeScreenState::result);
        QVERIFY(other.handleKey(Qt::Key_Escape, QString()));
        // The result's values as these tests see them: 1 for a PIN accepted or stored, 0 for a new
        // PIN that could not be stored, -1 for a pad closed or locked out.
        QCOMPARE(closed.at(0).at(0).toInt(), -1);
    }

    void pinTypedBeforeTheHashIsReadIsCheckedWhenItArrives() {
        auto* store = new SlowSecureStore;
        store->pin = generateMd5("0000");
        store->holdReads = true;
        OwnServices own;
        own.storage.secure().setStore(std::unique_ptr<SecureStore>(store));
        PasscodeScreenState pin(own);
        pin.start();
        QSignalSpy result(&pin, &PasscodeScreenState::result);
        // Two keys more than a PIN has. The loop never goes back to the event loop, so the held
        // read cannot finish in the middle of it.
        for (int i = 0; i < 6; ++i) pin.handleKey(Qt::Key_0, "0");  // faster than the store answers
        QVERIFY(!pin.hashLoaded());
        // Four digits without a hash to compare them with: the pad reports that it is at work, and
        // neither accepts nor refuses them until the read is over.
        QVERIFY(pin.busy());
        QTRY_COMPARE(result.size(), 1);
        QCOMPARE(result.at(0).at(0).toInt(), 1);
    }

    // Wrong PINs in a row are counted across pads and restarts; a right PIN starts the count again, the fifth
    // wrong one ends the session and opens the login, and from then on not even the right PIN is taken.
    void wrongPinsEndTheSessionAtTheFifth() {
        auto* store = new MemorySecureStore(true);
        OwnServices own;
        own.storage.secure().setStore(std::unique_ptr<SecureStore>(store));
        QVERIFY(QCoro::waitFor(securitySet(own.storage.secure(), "pi", generateMd5("1234"))));
        QVERIFY(QCoro::waitFor(securitySet(own.storage.secure(), "secret", "Пароль-1")));
        QVERIFY(QCoro::waitFor(own.storage.preferences().saveToken("tok-1")));
        // Starts from a known count, since the settings directory is shared with the other tests.
        own.storage.preferences().savePinFailures(0);
        own.navigator.pushAndClear("/dashboard");
        {
            PasscodeScreenState pin(own);
            pin.start();
            QTRY_VERIFY(pin.hashLoaded());
            QSignalSpy result(&pin, &PasscodeScreenState::result);
            // One short of the limit, so the right PIN that follows is still taken and sets the
            // count back to 0.
            for (int i = 0; i < 4; ++i) {
                enter(pin, "0000");
                clear(pin);
            }
            QCOMPARE(own.storage.preferences().getPinFailures(), 4);
            enter(pin, "1234");
            QCOMPARE(result.size(), 1);
            QCOMPARE(result.at(0).at(0).toInt(), 1);
            QCOMPARE(own.storage.preferences().getPinFailures(), 0);
        }
        {
            // A second pad, gone at the end of its block, leaves three wrong entries in the
            // settings and not in an object.
            PasscodeScreenState pin(own);
            pin.start();
            QTRY_VERIFY(pin.hashLoaded());
            for (int i = 0; i < 3; ++i) {
                enter(pin, "9999");
                clear(pin);
            }
        }
        // A new pad (a restart) goes on from three.
        PasscodeScreenState pin(own);
        pin.start();
        QTRY_VERIFY(pin.hashLoaded());
        QSignalSpy result(&pin, &PasscodeScreenState::result);
        QSignalSpy lockedOut(&pin, &PasscodeScreenState::lockedOut);
        // The fourth in a row over two pads. The session has to survive it, which the unchanged
        // route shows; the next entry is the fifth.
        enter(pin, "1111");
        clear(pin);
        QCOMPARE(own.navigator.currentRoute(), QStringLiteral("/dashboard"));
        enter(pin, "2222");
        QTRY_COMPARE(result.size(), 1);
        // The caller gets the same -1 as for a closed pad, and lockedOut is what tells the two
        // apart.
        QCOMPARE(result.at(0).at(0).toInt(), -1);
        QCOMPARE(lockedOut.size(), 1);
        // The login is the whole stack: with the dashboard still under it, going back would lead
        // into the ended session.
        QCOMPARE(own.navigator.routes(), QStringList({"/auth"}));
        // A soft logout: the token is gone, the password stays for the sign-in.
        QVERIFY(!store->contains("token"));
        QCOMPARE(QCoro::waitFor(securityGet(own.storage.secure(), "secret")), QString("Пароль-1"));
        QTRY_COMPARE_WITH_TIMEOUT(own.toast.text(), tx("pinAttemptsExceeded"), scaledMs(5000));

        PasscodeScreenState again(own);
        again.start();
        QTRY_VERIFY(again.hashLoaded());
        QSignalSpy refused(&again, &PasscodeScreenState::result);
        enter(again, "1234");
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toInt(), -1);
        // The right PIN neither resets the count nor raises it: at the limit the entry is turned
        // away without being counted.
        QCOMPARE(own.storage.preferences().getPinFailures(), UserPreferences::kPinAttempts);

        // A new PIN, set after a sign-in with the password, starts with a clean count.
        PasscodeScreenState setUp(own);
        // Create mode has to work with the count at its limit, as setting a new PIN is the way out
        // of the lock-out.
        setUp.setCreateMode(true);
        setUp.start();
        QSignalSpy stored(&setUp, &PasscodeScreenState::result);
        enter(setUp, "4321");
        QTRY_COMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).at(0).toInt(), 1);
        QCOMPARE(own.storage.preferences().getPinFailures(), 0);
        while (own.navigator.pop()) {
        }
        // The second lock-out's message waits for the first to go, then shows for its own time.
        QTRY_VERIFY_WITH_TIMEOUT(!own.toast.showing(), scaledMs(3 * ToastUtils::kDurationMs));
    }

    // The fifth wrong PIN while the fourth's toast is up: the lock-out's message takes the toast the moment
    // that toast goes, not at a time of its own (which may fall due a moment before that end and have the
    // message dropped as a second toast), and shows for its full time, once. The toast runs on a clock of
    // the test's, stopped on either side of the fourth toast's end.
    void lockOutMessageFollowsTheFourthWrongPinsToast() {
        auto* store = new MemorySecureStore(true);
        OwnServices own;
        own.storage.secure().setStore(std::unique_ptr<SecureStore>(store));
        QVERIFY(QCoro::waitFor(securitySet(own.storage.secure(), "pi", generateMd5("1234"))));
        QVERIFY(QCoro::waitFor(own.storage.preferences().saveToken("tok-1")));
        // Two below the limit of five, that is three, so the first entry below is the fourth wrong
        // one and the second is the fifth.
        own.storage.preferences().savePinFailures(UserPreferences::kPinAttempts - 2);
        // Declared before the toast, which is given it by reference, so that it is destroyed after
        // it.
        ManualClock time;
        ToastUtils toast(nullptr, time);
        // The same services with one part exchanged: the pad has to be built from these, or it
        // would show its messages on the toast of `own`, which this clock does not move.
        const auto services =
            withParts(own.services, [&](AppServices::Parts& parts) { parts.toast = &toast; });
        PasscodeScreenState pin(*services);
        pin.start();
        QTRY_VERIFY(pin.hashLoaded());
        QSignalSpy lockedOut(&pin, &PasscodeScreenState::lockedOut);
        QSignalSpy shown(&toast, &ToastUtils::serialChanged);
        enter(pin, "0000");
        QCOMPARE(toast.text(), tx("incorrectCode"));
        clear(pin);
        // Puts the fifth wrong PIN at 1 ms, so that a full showing counted from it would end 1 ms
        // after the fourth's toast and the two moments can be told apart.
        time.advance(1);
        enter(pin, "0000");
        QTRY_COMPARE(lockedOut.size(), 1);
        QCOMPARE(services->navigator().routes(), QStringList({"/auth"}));
        // With D for kDurationMs the clock is now at 1 + D - 2 = D - 1, the last millisecond of
        // the fourth's toast. The next step reaches D, where the lock-out's message takes over.
        time.advance(ToastUtils::kDurationMs - 2);
        QCOMPARE(toast.text(), tx("incorrectCode"));
        time.advance(1);
        QCOMPARE(toast.text(), tx("pinAttemptsExceeded"));
        // The message began at D, so it is still up at 2D - 1 and gone at 2D: its full time, not
        // shortened by the wait.
        time.advance(ToastUtils::kDurationMs - 1);
        QCOMPARE(toast.text(), tx("pinAttemptsExceeded"));
        time.advance(1);
        QVERIFY(!toast.showing());
        // The fourth's toast and the lock-out's message. The fifth wrong PIN shows no "incorrect"
        // toast of its own.
        QCOMPARE(shown.size(), 2);
    }

    void pinSetUp_data() {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("expected");
        QTest::newRow("stored") << false << 1;
        QTest::newRow("store fails") << true << 0;
    }
    void pinSetUp() {
        QFETCH(bool, refuse);
        QFETCH(int, expected);
        auto* store = new SlowSecureStore;
        store->refuseWrites = refuse;
        OwnServices own;
        own.storage.secure().setStore(std::unique_ptr<SecureStore>(store));
        PasscodeScreenState pin(own);
        // Set before start(), so that the pad opens for a new PIN and does not set out to check a
        // stored one.
        pin.setCreateMode(true);
        pin.start();
        QSignalSpy result(&pin, &PasscodeScreenState::result);
        for (int d : {4, 3, 2, 1}) pin.press(d);
        // The write is a coroutine, so the result may come after the fourth press has returned.
        // One entry of four digits is enough; the pad asks for no repeat.
        QTRY_COMPARE(result.size(), 1);
        QCOMPARE(result.at(0).at(0).toInt(), expected);
        // Only the hash is kept, never the digits.
        QCOMPARE(store->pin, refuse ? QString() : generateMd5("4321"));
    }
};

// Runs the private slots as tests, with the "_data" ones supplying rows to their namesakes. The
// class has Q_OBJECT in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestShellLogic)
#include "tst_shell_logic.moc"
