// The sign-in screens' state classes against the simulator over real HTTPS: the login and each refusal row,
// the recovery by SMS code ending in the automatic sign-in, the temporary password, and the password rules.
#include "app_test_env.h"

#include "common/locale_table.h"
#include "shell/server_menu_state.h"
#include "signin/forgot_password_screen_state.h"
#include "signin/login_screen_state.h"
#include "signin/new_password_screen_state.h"

#include <QScopeGuard>
#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;

namespace {
// The key must exist in the table: a missing one gives an empty string instead of an error, and
// refusalRows() takes an empty expected text as "no exact text to compare".
QString tx(const char* key, const QStringList& values = {}) {
    return DvLocalizations::appValue(QString::fromLatin1(key), values).value_or(QString());
}

// Runs one sign-in press and waits for its end; the route opened, or empty.
QString press(LoginScreenState& login) {
    // The spy is connected before signIn() so that it misses nothing. Its wait() counts only
    // signals that arrive while it runs, so this helper relies on the sign-in ending from the
    // event loop and not inside signIn().
    QSignalSpy finished(&login, &LoginScreenState::signInFinished);
    // The two texts in angle brackets cannot be mistaken for a route. A test that compares the
    // result with an empty string therefore proves that a request was sent, that it ended and that
    // no route was opened.
    if (!login.signIn()) return QStringLiteral("<not sent>");
    if (!finished.wait(scaledMs(20000))) return QStringLiteral("<no answer>");
    return finished.at(0).at(0).toString();
}

// waitFor() runs the event loop until the coroutine is done, so a test can read the stored state
// as a plain bool.
bool tokenStored(AppTestEnv& env) {
    return QCoro::waitFor(env.prefs().getToken()).has_value();
}

// A credential store that takes everything but the access token.
class TokenRefusingStore final : public SecureStore {
public:
    QCoro::Task<SecureRead> read(QString key) override { return _memory.read(key); }
    // The parameters come by value, so they live in the coroutine's own frame and stay valid while
    // the memory store's write is awaited.
    QCoro::Task<SecureWrite> write(QString key, QString value) override {
        // Just this one key is refused, and by a returned status, not an exception. Other entries
        // are written as usual, so a sign-in that fails with this store fails because of the token
        // alone.
        if (key == QLatin1String("token"))
            co_return SecureWrite{SecureStatus::FAILED, "the collection is locked"};
        co_return co_await _memory.write(key, value);
    }
    QCoro::Task<SecureWrite> remove(QString key) override { return _memory.remove(key); }
    // Reports itself durable although its entries live in memory, so the refused token is the one
    // sign of trouble a caller gets from it.
    bool isDurable() const override { return true; }

private:
    MemorySecureStore _memory;
};

// The least a countdown of `seconds` can show when a check reads it: a second may pass on the way, more in a
// slower build.
int countdownAtLeast(int seconds) {
    // With scaledMs(1000) at 1000 a countdown of 60 may read 59; at 3000 it may read 57. The qMax
    // keeps one second of slack even when the scaled value is below 1000 and the division gives 0.
    return seconds - qMax(1, scaledMs(1000) / 1000);
}

// A countdown's "mm:ss" as the sign-in page shows it.
QString minutesSeconds(int seconds) {
    // Both parts are padded to two digits: 598 gives "09:58" and 600 gives "10:00". There is no
    // hours part, so 3600 would give "60:00".
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. All tests share _env: it is started once, and
// init() calls fresh() before every test and every data row. The order matters for the ban test at
// the end, and tests that change the repository's timeouts put them back themselves.
class TestShellSim : public QObject {
    Q_OBJECT
    AppTestEnv _env;

private slots:
    // A failure here stops the run before the first test, so a simulator that does not start is
    // reported once, with its own error text.
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }
    void init() { _env.fresh(); }

    void signInOpensTheDashboardAndKeepsNoSecretInTheClear() {
        LoginScreenState login(_env.services());
        login.setPhone("+7 (999) 000-00-01");
        login.setPassword(kDemoPassword);
        QCOMPARE(press(login), QStringLiteral("/dashboard"));
        QCOMPARE(_env.services().navigator().currentRoute(), QStringLiteral("/dashboard"));
        UserPreferences prefs = _env.prefs();
        // The number is stored in its bare form: the spaces, brackets and dashes typed above are
        // gone, and the plus sign stays.
        QCOMPARE(prefs.getPhone().value_or(""), QStringLiteral("+79990000001"));
        QVERIFY(tokenStored(_env));
        // The password is expected in one place, the secure store under "secret". The two checks
        // after this one make sure that neither the console nor the stored user JSON holds a copy.
        QCOMPARE(QCoro::waitFor(securityGet(_env.secure(), "secret")).value_or(""), QString(kDemoPassword));
        QVERIFY(_env.consoleHides(kDemoPassword));
        QVERIFY(prefs.getUserJson()->dump().find(kDemoPassword) == std::string::npos);
    }

    // Each row spoils one field and keeps the other good, so the refusal can be put down to that
    // field. "+7 (999) 0000" has eight digits, which is under ten with or without its plus sign.
    void tooShortInputSendsNothing_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("password");
        QTest::newRow("8 characters of phone") << "+7 (999) 0000" << kDemoPassword;
        QTest::newRow("4 characters of password") << kDemoPhone << "Demo";
        QTest::newRow("letters only") << "телефон" << kDemoPassword;
    }
    void tooShortInputSendsNothing() {
        QFETCH(QString, phone);
        QFETCH(QString, password);
        LoginScreenState login(_env.services());
        login.setPhone(phone);
        login.setPassword(password);
        // A false result means that no request was started, so the journal can be checked at once
        // without waiting.
        QVERIFY(!login.signIn());
        QVERIFY(_env.sent("POST", "/quarnApi/auth").isEmpty());
        // The recovery link says what is missing instead.
        if (normalizePhone(phone).size() < 10) {
            login.forgotPassword();
            QCOMPARE(_env.services().toast().text(), tx("enterPhoneNum"));
        }
    }

    void wrongPasswordShowsTheAttemptsUntilTheNextEdit() {
        LoginScreenState login(_env.services());
        login.setPhone(kDemoPhone);
        login.setPassword("Wrong-password");
        QCOMPARE(press(login), QString());
        // Nothing is queued, so this is the simulator's own refusal: one wrong password leaves
        // four attempts. After the edit the count is -1, which means "nothing to show" and stays
        // distinct from zero attempts left.
        QCOMPARE(login.attemptsLeft(), 4);
        login.setPassword("Wrong-password2");
        QCOMPARE(login.attemptsLeft(), -1);
        QVERIFY(!tokenStored(_env));
        QVERIFY(_env.consoleHides("Wrong-password"));
    }

    // Refusals the seed data does not produce, and servers that answer garbage or nothing.
    void refusalRows_data() {
        QTest::addColumn<QByteArray>("answer");  // the queued answer as JSON
        QTest::addColumn<QString>("toast");
        // The body carries a ban time of 600, yet refusalRows() expects no ban dialog and a
        // countdown of 0: with this error the ban field must have no effect.
        QTest::newRow("update needed, with a ban time: only the toast")
            << QByteArray(
                   R"({"status":426,"body":{"message":"Обновите приложение","error":"need_to_update_app","login_ban_time":600}})")
            << tx("loginError", {"Обновите приложение"});
        QTest::newRow("no attempts left")
            << QByteArray(R"({"status":401,"body":{"message":"Неверный пароль","login_attempts_left":0}})")
            << tx("loginError", {"Неверный пароль"});
        // An answer that is not JSON has no message of its own: the fixed "Error" stands in.
        QTest::newRow("an HTML error page")
            << QByteArray(
                   R"({"status":502,"body":"<html><body><h1>502 Bad Gateway</h1></body></html>","headers":{"Content-Type":"text/html"}})")
            << tx("loginError", {"Error"});
        // An empty expected text means that the wording is left open. The row still has to end in
        // some message, and one without any HTML in it.
        QTest::newRow("an HTML page with 200")
            << QByteArray(
                   R"({"status":200,"body":"<html>hello</html>","headers":{"Content-Type":"text/html"}})")
            << QString();
        // The cut-off JSON is itself a string inside the answer, so the row is built with dump(),
        // which escapes the inner quotes. QByteArray copies the characters before the temporary
        // string is gone.
        QTest::newRow("truncated JSON")
            << QByteArray(Json{{"status", 200}, {"body", "{\"access_token\":\"abc"}}.dump().c_str())
            << QString();
        // No answer at all: said in Russian, not the transport's English word.
        QTest::newRow("never answers") << QByteArray(R"({"drop":true})") << tx("serverUnreachable");
        QTest::newRow("connection closed") << QByteArray(R"({"drop":"close"})") << tx("serverUnreachable");
    }
    void refusalRows() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        Json cannedAnswer = Json::parse(answer.toStdString());
        // The rows hold just the answer; the request it belongs to is added here, since it is the
        // same for all of them.
        cannedAnswer["method"] = "POST";
        cannedAnswer["path"] = "/quarnApi/auth";
        _env.queue(cannedAnswer);
        // The short timeout lets the row that never answers end well within the 20 seconds press()
        // waits. The client is created again after each change of the timeouts, and before the
        // login state that uses it.
        _env.repo().setTimeoutsForTesting(scaledMs(1500), 0);
        _env.repo().createRestClient();
        LoginScreenState login(_env.services());
        QSignalSpy ban(&login, &LoginScreenState::banDialogRequested);
        login.setPhone(kDemoPhone);
        login.setPassword(kDemoPassword);
        QCOMPARE(press(login), QString());
        // The usual timeouts are put back before the checks below, because a failed QCOMPARE or
        // QVERIFY leaves the function at once.
        _env.repo().setTimeoutsForTesting(0, 0);
        _env.repo().createRestClient();
        // A clear message: the server's own inside "loginError", or that the server was not reached.
        const QString shown = _env.services().toast().text();
        if (!toast.isEmpty()) QCOMPARE(shown, toast);
        QVERIFY2(!shown.isEmpty(), "no message");
        QVERIFY(!shown.contains("<html"));
        // From here on the checks are about traces: a refusal may leave no ban, no countdown, no
        // token, no user and no opened route.
        QCOMPARE(ban.size(), 0);
        QCOMPARE(login.loginSeconds(), 0);
        QVERIFY(!tokenStored(_env));
        QVERIFY(!_env.prefs().getUserJson());
        QCOMPARE(_env.services().navigator().depth(), 0);
    }

    // A sign-in the server accepts but that leaves no token to send: no answer token, or a secure store that
    // refuses it. The sign-in fails with a message and stores nothing, also when the account request would
    // answer with a user.
    void signInWithoutAUsableToken_data() {
        QTest::addColumn<QByteArray>("signInAnswer");  // empty: the simulator's own
        QTest::addColumn<bool>("storeRefuses");
        QTest::newRow("no token in the answer") << QByteArray(R"({"user":{}})") << false;
        QTest::newRow("an empty token")
            << QByteArray(R"({"access_token":"","need_password_renewal":false})") << false;
        QTest::newRow("the secure store refuses the token") << QByteArray() << true;
    }
    void signInWithoutAUsableToken() {
        QFETCH(QByteArray, signInAnswer);
        QFETCH(bool, storeRefuses);
        if (!signInAnswer.isEmpty()) {
            _env.queue(Json{{"method", "POST"},
                            {"path", "/quarnApi/auth"},
                            {"status", 200},
                            {"body", Json::parse(signInAnswer.toStdString())}});
            // The simulator's real account answer is fetched with a valid token and then queued
            // for the account request. That request would thus succeed if it were made, so the
            // failure expected below can only come from the missing sign-in token.
            const QString token = _env.sim.tokenFor(kDemoPhone);
            const auto account =
                _env.sim.request("GET", "/quarnApi/auth", {}, {{"X-Access-Token", token.toUtf8()}});
            QCOMPARE(account.status, 200);
            _env.queue(Json{
                {"method", "GET"}, {"path", "/quarnApi/auth"}, {"status", 200}, {"body", account.json()}});
        }
        // In this row nothing is queued, so the simulator's own answer brings a usable token and
        // the store is the sole reason to fail. The store is swapped before the sign-in starts.
        if (storeRefuses) _env.secure().setStore(std::make_unique<TokenRefusingStore>());
        LoginScreenState login(_env.services());
        login.setPhone(kDemoPhone);
        login.setPassword(kDemoPassword);
        QCOMPARE(press(login), QString());
        QVERIFY(!_env.services().toast().text().isEmpty());
        // The sign-in must not stop halfway: besides the message, the repository reports failure,
        // and token, user, phone and route are all as if nobody had signed in.
        QVERIFY(_env.repo().status() == Status::Unsuccessful);
        QVERIFY(!tokenStored(_env));
        QVERIFY(!_env.prefs().getUserJson());
        QVERIFY(!_env.prefs().getPhone());
        QCOMPARE(_env.services().navigator().depth(), 0);
    }

    void expiredTemporaryPasswordLeadsToItsRecovery() {
        // Two answers are queued because one press makes two requests: the sign-in is refused with
        // "temp_password_expired", and the login state then asks for a new temporary password
        // before it opens the recovery screen.
        _env.queue(Json{{"method", "POST"},
                        {"path", "/quarnApi/auth"},
                        {"status", 401},
                        {"body", Json{{"message", "expired"}, {"error", "temp_password_expired"}}}});
        _env.queue(Json{{"method", "POST"},
                        {"path", "/quarnApi/password-recovery/send-temporary-password"},
                        {"status", 200},
                        {"body", Json::object()}});
        LoginScreenState login(_env.services());
        login.setPhone(kDemoPhone);
        login.setPassword("Temp-0001");
        QCOMPARE(press(login), QStringLiteral("/forgot_password"));
        QCOMPARE(_env.services().toast().text(), tx("passwordResent2"));
        const ForgotPasswordData data =
            ForgotPasswordData::fromVariant(_env.services().navigator().currentArgument());
        QCOMPARE(data.phone, QString(kDemoPhone));
        QVERIFY(data.isTemporary);
        // The countdown is kept by the repository, not by a screen. That is why the recovery state
        // created below already shows it without having sent a request of its own.
        QTRY_VERIFY(_env.repo().codeSeconds() >= countdownAtLeast(60));

        // Temporary mode sends nothing on opening; the temporary password signs in (typed with a space).
        _env.sim.clearJournal();
        ForgotPasswordScreenState forgot(_env.services());
        forgot.open(_env.services().navigator().currentArgument());
        QVERIFY(_env.sim.journal().empty());
        QVERIFY(forgot.codeSeconds() > 0);
        const QString token = _env.sim.tokenFor(kDemoPhone);
        // The token comes from the simulator, so requests that follow the queued sign-in answer
        // can carry one it knows.
        _env.queue(Json{{"method", "POST"},
                        {"path", "/quarnApi/auth"},
                        {"status", 200},
                        {"body", Json{{"access_token", token.toStdString()}, {"expires_in", 60}}}});
        forgot.setCode("12 34");
        QSignalSpy next(&forgot, &ForgotPasswordScreenState::nextFinished);
        QVERIFY(forgot.next());
        QVERIFY(next.wait(scaledMs(10000)));
        QCOMPARE(next.at(0).at(0).toString(), QStringLiteral("/new_password"));
        // The half-finished state is saved in the preferences: the user is signed in with a
        // temporary password and still has to set a real one.
        QVERIFY(_env.prefs().getIntermediateSetPasswordState());
        const auto request = resetRequestFromVariant(_env.services().navigator().currentArgument());
        QVERIFY(request && request->isTemporary);
        // The temporary password travels in the same field as an SMS code, with the typed space
        // removed: "12 34" becomes "1234". The isTemporary flag tells the two apart.
        QCOMPARE(request->short_code.value_or(""), QStringLiteral("1234"));
        QVERIFY(_env.consoleHides("Temp-0001"));
    }

    void temporarySignInRefusals_data() {
        QTest::addColumn<QByteArray>("answer");  // the queued answer as JSON
        QTest::addColumn<QString>("toast");
        QTest::newRow("expired")
            << QByteArray(R"({"status":401,"body":{"message":"m","error":"temp_password_expired"}})")
            << tx("passwordResent1");
        // The text is built from two entries on two lines; the ban of 600 seconds is shown as 10
        // minutes.
        QTest::newRow("banned")
            << QByteArray(
                   R"({"status":401,"body":{"message":"m","error":"too_many_unsuccessful_login_attempts","login_ban_time":600}})")
            << tx("tooManyTries") + "\n" + tx("tryAgainIn10mins", {"10"});
        QTest::newRow("no attempts key")
            << QByteArray(R"({"status":401,"body":{"message":"Ошибка сервера"}})")
            << tx("loginError", {"Ошибка сервера"});
        // Here zero attempts left gives a fixed text, while the same field on the login screen, in
        // refusalRows(), leads to the server's own message.
        QTest::newRow("no attempts left")
            << QByteArray(R"({"status":401,"body":{"message":"m","login_attempts_left":0}})")
            << tx("loginPasswordError");
        QTest::newRow("connection closed") << QByteArray(R"({"drop":"close"})") << tx("serverUnreachable");
    }
    void temporarySignInRefusals() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        Json cannedAnswer = Json::parse(answer.toStdString());
        cannedAnswer["method"] = "POST";
        cannedAnswer["path"] = "/quarnApi/auth";
        _env.queue(cannedAnswer);
        ForgotPasswordScreenState forgot(_env.services());
        forgot.open(ForgotPasswordData{kDemoPhone, true}.toVariant());
        forgot.setCode("9876");
        QSignalSpy next(&forgot, &ForgotPasswordScreenState::nextFinished);
        QVERIFY(forgot.next());
        QVERIFY(next.wait(scaledMs(10000)));
        QCOMPARE(next.at(0).at(0).toString(), QString());
        QCOMPARE(_env.services().toast().text(), toast);
        // Even the "banned" row must not store an end time: the ban is told to the user here but
        // not kept. A missing value counts the same as "0".
        QCOMPARE(_env.prefs().getFailLoginTime().value_or("0"), QStringLiteral("0"));
    }

    // A number of another country goes to the code's request as it came and shows grouped for its code.
    void recoveryTakesAForeignNumber() {
        const QString path = "/quarnApi/password-recovery/send-reset-short-code";
        ForgotPasswordScreenState forgot(_env.services());
        forgot.open(ForgotPasswordData{"+12025550123", false}.toVariant());
        // Opening with the temporary flag off sends the request for a code by itself, without a
        // press.
        QTRY_COMPARE(_env.sent("POST", path).size(), 1);
        const Json body = Json::parse(_env.sent("POST", path).at(0).value("body", "{}"));
        QCOMPARE(QString::fromStdString(body.value("mobile_number", "")), QStringLiteral("+12025550123"));
        QCOMPARE(forgot.hint(), tx("recoveryPasswordHint", {"+1 (202) 555-0123"}));
        // Waits for the answer, so that no request is still under way when the screen state is
        // destroyed and the next test begins.
        QTRY_VERIFY(!_env.services().repository().isRequesting());
    }

    void recoveryBySmsCodeEndsInTheAutomaticSignIn() {
        const QString recovery = "/quarnApi/password-recovery/";
        _env.queue(Json{{"method", "POST"},
                        {"path", (recovery + "send-reset-short-code").toStdString()},
                        {"status", 200},
                        {"body", Json::object()}});
        // The server's rules: "Demo-2026!" passes them, not the defaults.
        _env.queue(Json{{"method", "GET"},
                        {"path", "/quarnApi/password-complexity"},
                        {"status", 200},
                        {"body", Json{{"min_password_length", 10},
                                      {"min_capital_letters_qty", 1},
                                      {"min_lowercase_letters_qty", 3},
                                      {"min_digits_qty", 4},
                                      {"min_spec_chars_qty", 1},
                                      {"spec_chars", "-!"},
                                      {"excluding_chars", "\\"}}}});
        _env.queue(Json{{"method", "POST"},
                        {"path", (recovery + "reset-via-short-code").toStdString()},
                        {"status", 200},
                        {"body", Json::object()}});
        QCoro::waitFor(_env.prefs().saveToken("stale-token"));  // recovery requests carry no token even so

        ForgotPasswordScreenState forgot(_env.services());
        forgot.open(ForgotPasswordData{"+79990000001", false}.toVariant());
        QTRY_COMPARE(_env.sent("POST", recovery + "send-reset-short-code").size(), 1);
        QTRY_VERIFY(forgot.codeSeconds() >= countdownAtLeast(60));
        // The number is kept in the session from the moment the code is requested; the automatic
        // sign-in at the end of this test depends on it.
        QCOMPARE(_env.storage.session().phoneTemp, QStringLiteral("+79990000001"));
        forgot.setCode("55 55");
        // The code's request is answered before the next step (which waits for no request under way).
        QTRY_VERIFY(!_env.services().repository().isRequesting());
        // With an SMS code next() opens the route before it returns, so there is no signal to wait
        // for. In temporary mode it has to sign in first and reports through nextFinished.
        QVERIFY(forgot.next());
        QCOMPARE(_env.services().navigator().currentRoute(), QStringLiteral("/new_password"));

        NewPasswordScreenState screen(_env.services());
        screen.setKind(NewPasswordScreenState::CODE);
        screen.open(_env.services().navigator().currentArgument());
        QVERIFY(!screen.showOldPassword());
        // The server's rules must be in place before submit(). As the next check shows, the
        // default rules refuse this password: check() returns a value when a rule is broken and
        // nothing when all are met.
        QTRY_VERIFY(screen.context()->hasServerRules());
        QVERIFY(PasswordRules::defaults().check(kDemoPassword, kDemoPassword).has_value());
        screen.setNewPassword(kDemoPassword);
        screen.setRepeat(kDemoPassword);
        QSignalSpy submitted(&screen, &NewPasswordScreenState::submitted);
        screen.submit();
        QVERIFY(submitted.wait(scaledMs(10000)));
        QCOMPARE(submitted.at(0).at(0).toInt(), int(PasswordChangeOutcome::RESET));
        QCOMPARE(_env.services().toast().text(), tx("passwordChangedSucc"));
        // The recovery screens are gone from the stack and the login is its one entry, so going
        // back cannot reopen a form whose code is used up.
        QCOMPARE(_env.services().navigator().routes(), QStringList{"/auth"});

        const QList<Json> reset = _env.sent("POST", recovery + "reset-via-short-code");
        QCOMPARE(reset.size(), 1);
        const Json body = Json::parse(reset.at(0).value("body", "{}"));
        QCOMPARE(QString::fromStdString(body.value("short_code", "")), QStringLiteral("5555"));
        QCOMPARE(QString::fromStdString(body.value("new_password", "")), QString(kDemoPassword));
        for (const Json& e : _env.sent("POST", recovery + "send-reset-short-code") + reset)
            QVERIFY(!e["headers"].contains("X-Access-Token"));

        // The login screen signs in by itself with the hand-over, once.
        LoginScreenState login(_env.services());
        QSignalSpy finished(&login, &LoginScreenState::signInFinished);
        // build() finds the phone and the new password in the session, signs in with them and
        // clears both. With nothing left there, the second build() below has to stay silent.
        login.build();
        QVERIFY(finished.wait(scaledMs(10000)));
        QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("/dashboard"));
        QVERIFY(_env.storage.session().passTemp.isEmpty());
        QVERIFY(_env.storage.session().phoneTemp.isEmpty());
        const int signIns = _env.sent("POST", "/quarnApi/auth").size();
        login.build();
        // An unwanted second sign-in would be sent a little later, so the count is read after a
        // short wait.
        QTest::qWait(scaledMs(200));
        QCOMPARE(_env.sent("POST", "/quarnApi/auth").size(), signIns);
        QVERIFY(_env.consoleHides(kDemoPassword));
        QVERIFY(_env.consoleHides("5555"));
    }

    void defaultRulesWhenTheServerRulesFail_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("500") << QByteArray(R"({"status":500,"body":{"message":"boom"}})");
        QTest::newRow("HTML") << QByteArray(
            R"({"status":200,"body":"<html/>","headers":{"Content-Type":"text/html"}})");
        QTest::newRow("a rule of the wrong type")
            << QByteArray(R"({"status":200,"body":{"min_password_length":"ten"}})");
    }
    void defaultRulesWhenTheServerRulesFail() {
        QFETCH(QByteArray, answer);
        Json cannedAnswer = Json::parse(answer.toStdString());
        cannedAnswer["method"] = "GET";
        cannedAnswer["path"] = "/quarnApi/password-complexity";
        _env.queue(cannedAnswer);
        NewPasswordScreenState screen(_env.services());
        screen.setKind(NewPasswordScreenState::PROFILE);
        screen.open({});
        QTRY_COMPARE(_env.sent("GET", "/quarnApi/password-complexity").size(), 1);
        // hasServerRules() is also false while the answer is still on its way. The wait gives the
        // bad answer time to arrive and be turned down, so that the check below is about the
        // outcome.
        QTest::qWait(scaledMs(100));
        QVERIFY(!screen.context()->hasServerRules());
        QCOMPARE(screen.balloonText(), PasswordRules::defaults().balloonText());
        QVERIFY(screen.showOldPassword());
        // Ten characters with three capitals, three lowercase letters and four digits, but no
        // special character, so the special character rule is the one reported.
        screen.setNewPassword("ABCdef1234");
        screen.setRepeat("ABCdef1234");
        QSignalSpy submitted(&screen, &NewPasswordScreenState::submitted);
        screen.submit();
        // The rule is checked locally and the signal may be out before submit() returns.
        // QTRY_COMPARE accepts that, while the spy's wait() would look for a further signal.
        QTRY_COMPARE(submitted.size(), 1);
        QCOMPARE(submitted.at(0).at(0).toInt(), int(PasswordChangeOutcome::RULE_FAILED));
        QCOMPARE(submitted.at(0).at(1).toString(),
                 tx("minPasswordSpecChars", {"1", PasswordRules::defaults().specChars}));
        QVERIFY(_env.sent("PUT", "/quarnApi/users/5b2e7c10-0000-4000-8000-200000000001").isEmpty());
    }

    void refusedChangeTexts_data() {
        QTest::addColumn<QByteArray>("answer");  // the queued answer as JSON
        QTest::addColumn<QString>("toast");
        QTest::newRow("http_403") << QByteArray(R"({"status":403,"body":{"message":"http_403"}})")
                                  << tx("passwordResent1");
        QTest::newRow("history")
            << QByteArray(R"({"status":400,"body":{"message":"x","error":"password_matches_with_history"}})")
            << tx("passwordResent3");
        QTest::newRow("a message") << QByteArray(R"({"status":400,"body":{"message":"Слабый пароль"}})")
                                   << tx("error") + ": Слабый пароль";
        // With an empty message there is nothing to put after the "error" prefix, so a fixed text
        // is shown instead.
        QTest::newRow("nothing to say")
            << QByteArray(R"({"status":400,"body":{"message":""}})") << tx("passwordChangeError");
        // A PUT whose connection closes is sent again: the server that never answers it is the case here.
        QTest::newRow("never answers") << QByteArray(R"({"drop":true})") << tx("serverUnreachable");
    }
    void refusedChangeTexts() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        QVERIFY(_env.signInDemo());
        Json cannedAnswer = Json::parse(answer.toStdString());
        cannedAnswer["method"] = "PUT";
        cannedAnswer["path"] = "/quarnApi/users/5b2e7c10-0000-4000-8000-200000000001";
        _env.queue(cannedAnswer);
        _env.repo().setTimeoutsForTesting(scaledMs(1500), 0);
        _env.repo().createRestClient();
        // The guard puts the timeouts back on every way out of the function, including a failed
        // check, which returns early.
        const auto timeoutsBack = qScopeGuard([this] {
            _env.repo().setTimeoutsForTesting(0, 0);
            _env.repo().createRestClient();
        });
        NewPasswordScreenState screen(_env.services());
        screen.setKind(NewPasswordScreenState::RECOVERY);
        screen.open(QString(kDemoPassword));  // the renewal right after a sign-in: no old-password field
        QVERIFY(!screen.showOldPassword());
        screen.setNewPassword("XYZabc987#");
        screen.setRepeat("XYZabc987#");
        QSignalSpy submitted(&screen, &NewPasswordScreenState::submitted);
        screen.submit();
        QVERIFY(submitted.wait(scaledMs(10000)));
        QCOMPARE(submitted.at(0).at(1).toString(), toast);
        const QList<Json> puts = _env.sent("PUT", "/quarnApi/users/5b2e7c10-0000-4000-8000-200000000001");
        // One PUT in each row: neither a refusal nor silence may make the client send the change
        // again.
        QCOMPARE(puts.size(), 1);
        const Json sentBody = Json::parse(puts.at(0).value("body", "{}"));
        // The password handed to open() comes back as the current one in the request, which is why
        // the screen can do without the old-password field.
        QCOMPARE(QString::fromStdString(sentBody.value("current_password", "")), QString(kDemoPassword));
        // The stored password stays the old one.
        QCOMPARE(QCoro::waitFor(securityGet(_env.secure(), "secret")).value_or(""), QString(kDemoPassword));
        QVERIFY(_env.consoleHides("XYZabc987#"));
    }

    void serverMenuSwitchesTheRestBase() {
        const QString prod = BackendPathwayExtension::baseUrl(BackendPathway::PROD);
        const QString test = BackendPathwayExtension::baseUrl(BackendPathway::TEST);
        ServerMenuState menu(_env.services());
        QCOMPARE(menu.currentServer(), prod);
        QVERIFY(!menu.canSwitchToProd());
        QVERIFY(menu.canSwitchToTest());
        QCOMPARE(menu.testServerName(), QStringLiteral("test"));
        menu.switchToTest();
        QCOMPARE(menu.currentServer(), test);
        QCOMPARE(menu.currentDocsServer(), BackendPathwayExtension::docUrl(BackendPathway::TEST));
        // The switch must reach the repository's client at once, not just the menu's own text, or
        // requests would go on to the former server.
        QCOMPARE(_env.repo().restClient().baseUrl(), test);
        QVERIFY(menu.canSwitchToProd());
        QVERIFY(!menu.canSwitchToTest());
        // "OK" on the custom dialog with empty fields: both fall back to the build's set.
        menu.setCustom(QString(), QString());
        QCOMPARE(menu.currentServer(), prod);
        QCOMPARE(_env.repo().restClient().baseUrl(), prod);
        _env.prefs().saveCurrentDocsServer(QStringLiteral(""));

        // Handed its services late (as QML may), the menu knows nothing and offers no switch until then.
        ServerMenuState late;
        QCOMPARE(late.currentServer(), QString());
        QCOMPARE(late.testServerName(), QString());
        QVERIFY(!late.canSwitchToProd() && !late.canSwitchToTest());
        QSignalSpy changed(&late, &ServerMenuState::changed);
        // The single signal is out by the time setServices() returns; it is what makes QML
        // bindings read the menu's values again.
        late.setServices(&_env.services());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(late.currentServer(), prod);
        QCOMPARE(late.testServerName(), QStringLiteral("test"));
        QVERIFY(late.canSwitchToTest());
    }

    // Last: the app-wide repository keeps counting this ban down for the rest of the run.
    void banCountsDownAndSurvivesARestart() {
        _env.queue(Json{{"method", "POST"},
                        {"path", "/quarnApi/auth"},
                        {"status", 429},
                        {"body", Json{{"message", "Слишком много попыток"}, {"login_ban_time", 600}}}});
        LoginScreenState login(_env.services());
        QSignalSpy ban(&login, &LoginScreenState::banDialogRequested);
        login.setPhone(kDemoPhone);
        login.setPassword(kDemoPassword);
        QCOMPARE(press(login), QString());
        QCOMPARE(ban.size(), 1);
        // The second argument of the signal is the text for the dialog, with the 600 seconds given
        // as 10 minutes.
        QCOMPARE(ban.at(0).at(1).toString(), tx("tryAgainIn10mins", {"10"}));
        QTRY_VERIFY(login.loginSeconds() >= countdownAtLeast(600));
        const int signIns = _env.sent("POST", "/quarnApi/auth").size();
        QVERIFY(!login.signIn());  // Enter in the password field during the ban sends nothing
        QCOMPARE(_env.sent("POST", "/quarnApi/auth").size(), signIns);
        // The countdown may tick between this reading and the text read below, so two texts are
        // accepted: for 598 either "09:58" or "09:57".
        const int left = login.loginSeconds();
        QVERIFY(login.loginAfterText() == tx("loginAfter", {minutesSeconds(left)}) ||
                login.loginAfterText() == tx("loginAfter", {minutesSeconds(left - 1)}));
        // A restart: a new repository finds the stored end and counts on from it.
        ApiRepoProvider restarted(_env.storage, _env.clocks);
        QCoro::waitFor(restarted.checkLoginTimer());
        QVERIFY(restarted.loginSeconds() >= 598 && restarted.loginSeconds() <= 600);
        QVERIFY(restarted.loginTimerActive());
        // Clear the ban for the tests after this one.
        _env.prefs().saveFailLoginTime(0);
    }
};

// Supplies main() with the application object and runs the slots of the class. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestShellSim)
#include "tst_shell_sim.moc"
