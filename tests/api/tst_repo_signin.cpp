// Sign-in, permissions, the login-ban countdown and the two logouts, against the simulator.
#include <QSignalSpy>

#include "api/api_repo_provider.h"
#include "api/http_traffic.h"
#include "app_test_env.h"
#include "marks/mark_queue.h"
#include "shell/state_facade.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/local_stores.h"

using namespace darnovi;
using namespace darnovi::test;

// Runs the sign-in repository end to end against a local simulator and checks what reaches the
// caller, the stored preferences, the secure storage, the console and the wire. Qt Test calls the
// private slots in order of declaration, and they share one environment, so users, tokens and
// stored data left by one test are present in the next. A test that needs a known start makes it
// itself, by signing in with the first phone or by a soft logout. Canned answers are queued just
// before the call that is to receive them, and coroutines are run to their end with
// QCoro::waitFor.
class TestRepoSignIn : public QObject {
    Q_OBJECT
    AppTestEnv _env;

    // Blocks until the coroutine has read the key. A missing key comes back as the text
    // "<absent>", so a comparison fails with a readable value instead of dereferencing an empty
    // optional.
    QString secure(const char* key) {
        const std::optional<QString> v = QCoro::waitFor(securityGet(_env.secure(), QString::fromLatin1(key)));
        return v.value_or(QStringLiteral("<absent>"));
    }

    // Everything a signed-in user leaves on the device besides the preferences.
    void fillLocalState() {
        // Puts one entry in each of three stores: the mark queue, the embeddings and the recent
        // marks. Callers later expect the first two to be emptied; the third has to survive a
        // change of user. A failed QVERIFY returns from this helper only, so the calling test
        // still runs on after it.
        MarkQueue& marks = _env.markQueue();
        marks.load();
        QVERIFY(marks
                    .add(MarkRequest::fromJson(
                        Json{{"employee_uuid", "e1"}, {"track_time", 1}, {"track_type", "in"}}))
                    .ok);
        DataBaseService& embeddings = _env.storage.embeddings();
        embeddings.loadDB();
        QVERIFY(embeddings.saveData("e1", {0.5}).ok);
        QVERIFY(_env.storage.recentMarks().addRequest("e1", _env.clocks.device.nowMs()).ok);
    }

private slots:
    // The simulator has to be up before any test. When this check fails Qt Test skips the test
    // functions, and the simulator's own error text is printed as the reason.
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }

    // Runs before each test function and each data row. It empties the captured console and the
    // request journal, so later checks see the current test's output and calls; stored preferences
    // and secrets are left as they are.
    void init() {
        _env.lines.clear();
        _env.sim.clearJournal();
    }

    // Sign-in keeps the user, flags, token, phone, password and last time; nothing secret in the clear.
    void signInStoresWhatItShouldAndNothingInTheClear() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QSignalSpy changed(&repo, &ApiRepoProvider::changed);
        // Taken before the sign-in, so the stored last time can be required to be at or after it
        // without knowing the exact moment.
        const qint64 before = _env.clocks.device.nowMs();
        const BaseModel<AuthData> result = QCoro::waitFor(repo.login(kPhone1, kPassword1));
        QVERIFY(!result.error);
        QVERIFY(result.data && result.data->user);
        QVERIFY(repo.status() == Status::Successful);
        QVERIFY(changed.count() >= 2);  // Requesting, then Successful

        UserPreferences prefs = _env.prefs();
        const std::optional<QString> token = QCoro::waitFor(prefs.getToken());
        QVERIFY(token && !token->isEmpty());
        QCOMPARE(prefs.getUser()->employee_uuid.value_or(""), QString(kEmployee1));
        QCOMPARE(prefs.getPhone().value_or(""), QString(kPhone1));
        QVERIFY(prefs.getCanMakeMarks() && prefs.getHaveMarket() && prefs.getHaveCalendar() &&
                prefs.getHaveFriendRecognition() && prefs.getHaveMarksInProfile() && prefs.getCanShowQr());
        QVERIFY(prefs.getLastTime()->toLongLong() >= before);
        // Compares with a filled optional: a flag that was not stored at all would fail here just
        // as true would.
        QCOMPARE(prefs.getPasswordRenew(), std::optional<bool>(false));
        QCOMPARE(secure("secret"), QString(kPassword1));
        QCOMPARE(secure("pi"), QString(""));

        // The wire: the sign-in carries the version and no token; the account request carries the token.
        const auto calls = _env.calls("/quarnApi/auth");
        // Exactly two requests are expected, in sending order: index 0 is the sign-in itself,
        // index 1 the account request that follows it.
        QCOMPARE(calls.size(), std::size_t(2));
        QCOMPARE(js(calls[0]["method"]), QString("POST"));
        QVERIFY(AppTestEnv::header(calls[0], "X-Mobile-App-Version"));
        QVERIFY(!AppTestEnv::header(calls[0], "X-Access-Token"));
        // The token was checked to be non-empty above, so the "" fallback for a missing header
        // cannot match it.
        QCOMPARE(AppTestEnv::header(calls[1], "X-Access-Token").value_or(""), token->toStdString());

        // Nothing secret in the settings file or on the console.
        const QByteArray settings = AppTestEnv::readFile(settingsFilePath());
        // Guards the two checks below: an unreadable or empty file would contain no secret either,
        // and they would pass without proving anything.
        QVERIFY(!settings.isEmpty());
        QVERIFY(!settings.contains(token->toUtf8()));
        QVERIFY(!settings.contains(kPassword1));
        const QString console = _env.lines.join('\n');
        // Shows that console output was captured at all, which the two negative checks after it
        // depend on.
        QVERIFY(console.contains("SAME USERS"));
        QVERIFY(!console.contains(*token));
        QVERIFY(!console.contains(kPassword1));
    }

    // A refused sign-in hands the refusal fields to the caller; the status ends Unsuccessful.
    void refusalFieldsReachTheCaller() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        BaseModel<AuthData> wrong = QCoro::waitFor(repo.login(kPhone1, "not-the-password"));
        QVERIFY(wrong.error && !wrong.data);
        QCOMPARE(wrong.error->code, 401);
        QCOMPARE(wrong.error->error, QString("invalid_credentials"));
        QVERIFY(wrong.error->causeBody()->contains("login_attempts_left"));
        QVERIFY(repo.status() == Status::Unsuccessful);

        // The credentials used next are the right ones, so the refusal can come only from this
        // queued answer. The ban fields are read back from the raw body kept with the error.
        _env.answer("POST", "/quarnApi/auth", 429,
                    Json{{"message", "Too many attempts"},
                         {"error", "too_many_unsuccessful_login_attempts"},
                         {"login_attempts_left", 0},
                         {"login_ban_time", 600}});
        BaseModel<AuthData> banned = QCoro::waitFor(repo.login(kPhone1, kPassword1));
        QVERIFY(banned.error);
        QCOMPARE(banned.error->code, 429);
        QCOMPARE(banned.error->message, QString("Too many attempts"));
        QVERIFY(LoginResponseErrors::isTooManyUnsuccessfulLoginAttemptsError(banned.error->error));
        const Json body = *banned.error->causeBody();
        QCOMPARE(body["login_attempts_left"].get<int>(), 0);
        QCOMPARE(body["login_ban_time"].get<int>(), 600);
        QVERIFY(!_env.lines.join('\n').contains("not-the-password"));
    }

    // Answers that are not what a sign-in expects: never an exception, never a stored token.
    void malformedSignInAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        // The expected code is the HTTP status, even when that is 200: in the last two rows the
        // request succeeds and the failure lies in reading the body. The truncated row is not
        // valid JSON, while the last one is valid but carries a number where the token text
        // belongs.
        QTest::addColumn<int>("code");
        QTest::newRow("html page") << 502 << "<html><body>Bad gateway</body></html>" << 502;
        QTest::newRow("truncated json") << 200 << "{\"access_token\": \"abc" << 200;
        QTest::newRow("token of the wrong type") << 200 << "{\"access_token\": 5}" << 200;
    }
    void malformedSignInAnswers() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, code);
        // Earlier tests leave a token in the shared storage. Without dropping it, the last check
        // here would find that old token and fail, whatever this sign-in did.
        QCoro::waitFor(_env.prefs().softLogout());
        ApiRepoProvider repo(_env.storage, _env.clocks);
        // Wraps the text as a JSON string value instead of parsing it, since the broken bodies
        // could not be parsed.
        _env.answer("POST", "/quarnApi/auth", status, Json(body.toStdString()));
        const BaseModel<AuthData> result = QCoro::waitFor(repo.login(kPhone1, kPassword1));
        QVERIFY(result.error && !result.data);
        QCOMPARE(result.error->code, code);
        QCOMPARE(result.error->message, QString("Error"));
        QVERIFY(repo.status() == Status::Unsuccessful);
        QVERIFY(!QCoro::waitFor(_env.prefs().getToken()));
    }

    // An answer nested far deeper than any record (200 KB, 100,000 levels): an error for the caller, and the
    // console and the inspector show it as refused instead of parsing it.
    void deeplyNestedAnswer() {
        // 100,000 opening and 100,000 closing brackets give the 200,000 bytes named in the refusal
        // text. The brackets balance, so the depth alone is the reason to refuse it.
        const QByteArray nested = QByteArray(100000, '[') + QByteArray(100000, ']');
        const QByteArray refused = "<refused: nested deeper than 256 levels, 200000 bytes>";
        ApiRepoProvider repo(_env.storage, _env.clocks);
        _env.rawAnswer("POST", "/quarnApi/auth", 200, QString::fromLatin1(nested), false);
        const BaseModel<AuthData> result = QCoro::waitFor(repo.login(kPhone1, kPassword1));
        QVERIFY(result.error && !result.data);
        QVERIFY(result.error->undecodable);
        QVERIFY(repo.status() == Status::Unsuccessful);
        QVERIFY(_env.lines.contains(QString::fromLatin1("body: " + refused)));
        // The last recorded call is the sign-in, because a failed sign-in is not followed by an
        // account request.
        QCOMPARE(_env.storage.session().inspector().calls().back().responseBody, refused);

        // The masking itself: refused past the decoders' limit, whatever the brackets; within it, a secret at
        // any depth is masked.
        QCOMPARE(masking::jsonBody(nested), refused);
        // Two whitespace characters and 300 braces make 302 bytes, so the reported size includes
        // the leading whitespace. The braces are never closed, yet the result is still the depth
        // refusal.
        QCOMPARE(masking::jsonBody(" \n" + QByteArray(300, '{')),
                 QByteArray("<refused: nested deeper than 256 levels, 302 bytes>"));
        // 200 arrays around one object make 201 levels, below the limit of 256, so this text is
        // parsed and its password masked instead of being refused.
        const QByteArray deep =
            QByteArray(200, '[') + "{\"password\":\"in-the-clear\"}" + QByteArray(200, ']');
        const QByteArray masked = masking::jsonBody(deep);
        QVERIFY(masked.contains("\"password\":\"***\""));
        QVERIFY(!masked.contains("in-the-clear"));
    }

    // With the connection closed there is no HTTP status to report, so the code is 0 and the
    // message is the same generic one as for an unreadable body. Five entries are queued so that a
    // repeated attempt would be dropped too; any left over would otherwise hit the sign-ins of
    // later tests.
    void noAnswerGivesCodeZero() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QString error;
        QVERIFY(_env.sim.queueAnswer(
            Json{{"method", "POST"}, {"path", "/quarnApi/auth"}, {"drop", "close"}, {"count", 5}}, &error));
        const BaseModel<AuthData> result = QCoro::waitFor(repo.login(kPhone1, kPassword1));
        QVERIFY(result.error);
        QCOMPARE(result.error->code, 0);
        QCOMPARE(result.error->message, QString("Error"));
        QCOMPARE(result.error->error, QString(""));
        QVERIFY(repo.status() == Status::Unsuccessful);
        QCOMPARE(_env.sim.request("POST", "/__sim/reset").status, 200);  // drops the closing entries left
    }

    // A second sign-in with another phone forgets the previous user first, and keeps what stays.
    void anotherPhoneClearsThePreviousUser() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QVERIFY(QCoro::waitFor(repo.login(kPhone1, kPassword1)).data);
        fillLocalState();
        UserPreferences prefs = _env.prefs();
        prefs.saveLastSentPushToken("push-1");
        prefs.saveCurrentDocsServer(UserPreferences::getCurrentDocsServerSync(_env.storage.session()));
        prefs.saveServerTime(1, 2, 3);
        // Read after the local state was filled, so the bytes include the new entry; an identical
        // file afterwards shows that the change of user left it alone.
        const QByteArray recentBefore = AppTestEnv::readFile(documentsDir() + "/recent_marks.json");
        // The first sign-in may itself have replaced a user from an earlier test. Clearing here
        // ties the logout lines checked below to the second sign-in.
        _env.lines.clear();

        const BaseModel<AuthData> second = QCoro::waitFor(repo.login(kPhone2, kPassword2));
        QVERIFY(second.data && second.data->user);
        QVERIFY(_env.lines.contains("NOT SAME USERS do hard logout"));
        QVERIFY(_env.lines.contains("HARD LOGOUT"));
        QCOMPARE(_env.markQueue().count(), 0);
        QVERIFY(_env.storage.embeddings().embeddings().empty());
        QCOMPARE(AppTestEnv::readFile(documentsDir() + "/recent_marks.json"), recentBefore);
        QCOMPARE(prefs.getLastSentPushToken().value_or(""), QString("push-1"));
        QVERIFY(!prefs.getServerTime());
        QCOMPARE(prefs.getPhone().value_or(""), QString(kPhone2));
        QVERIFY(prefs.isSameUserAsLast(kPhone2) == false);
        QCOMPARE(secure("secret"), QString(kPassword2));
        // The second user has no permissions.
        QVERIFY(!prefs.getCanMakeMarks() && !prefs.getHaveMarket() && !prefs.getCanShowQr());
    }

    // A sign-in as another user in the same run starts from empty holders: no unit, filter, vacation or
    // document of the first user reaches the second one's screens or queries. The same user again keeps them.
    void anotherUserStartsFromEmptyHolders() {
        // The repository and both holders come from the same facade, so a sign-in through this
        // repository can reach the holders. A repository built on its own, as in most tests here,
        // would have no link to them.
        StateFacade facade(_env.storage, _env.clocks);
        ApiRepoProvider& repo = facade.repo();
        DemandsProvider& demands = facade.demandsProvider();
        UserProvider& users = facade.userProvider();
        QVERIFY(QCoro::waitFor(repo.login(kPhone1, kPassword1)).data);
        _env.prefs().saveOnlyMyObjects(false);
        // Reads the choice through the holder while the first user is signed in, so a value it
        // kept past the change of user would show up in the later check.
        QCOMPARE(QCoro::waitFor(demands.getOnlyMyObjects(_env.prefs())), false);
        demands.setOwnerUnitUuid(QString("unit-of-the-first"));
        demands.setAbsense({Absense{}});
        demands.setLastAbsenseKey("2024-03-012024-03-31");
        demands.setOrganizations({Organization{}});
        demands.setShowNightWork(false);
        demands.setDemandsAll({});  // the first user's calendar loaded
        users.setDocs({DocumentSearch{}});

        QVERIFY(QCoro::waitFor(repo.login(kPhone2, kPassword2)).data);
        QVERIFY(!demands.loaded());  // the second user's first calendar loads
        QVERIFY(!demands.ownerUnitUuid());
        QVERIFY(demands.absense().empty());
        QCOMPARE(demands.lastAbsenseKey(), QString(""));
        QVERIFY(demands.organizations().empty());
        QVERIFY(demands.showNightWork());
        QCOMPARE(QCoro::waitFor(demands.getOnlyMyObjects(_env.prefs())),
                 true);  // the second user's (default) choice
        QVERIFY(users.docs().empty());

        // The second half signs in with the same phone again. The unit and the loaded state set
        // here must survive it, which shows that the reset depends on a change of user and not on
        // the sign-in itself. Even an empty list passed to setDemandsAll counts as loaded.
        demands.setOwnerUnitUuid(QString("unit-of-the-second"));
        demands.setDemandsAll({});
        QVERIFY(QCoro::waitFor(repo.login(kPhone2, kPassword2)).data);
        QCOMPARE(demands.ownerUnitUuid().value_or(""), QString("unit-of-the-second"));
        QVERIFY(demands.loaded());
    }

    // "need_password_renewal" follows each sign-in answer; an answer without it asks for no renewal.
    void renewalFlagFollowsEachAnswer() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        // The canned answer replaces only the sign-in. The account request after it still goes to
        // the simulator, so the answer carries a token the simulator gave for this phone.
        const std::string token = _env.sim.tokenFor(kPhone1).toStdString();
        // The order matters: the first round stores true, and the second, whose answer lacks the
        // field, has to overwrite it with false. The other way round, a leftover true could not be
        // noticed.
        for (const std::optional<bool> flag : {std::optional<bool>(true), std::optional<bool>()}) {
            Json answer{{"access_token", token}};
            if (flag) answer["need_password_renewal"] = *flag;
            _env.answer("POST", "/quarnApi/auth", 200, answer);
            QVERIFY(QCoro::waitFor(repo.login(kPhone1, kPassword1)).data);
            QCOMPARE(_env.prefs().getPasswordRenew(), std::optional<bool>(flag.value_or(false)));
        }
    }

    // The silent re-sign-in changes only the token and the last time.
    void justRefreshTokenKeepsTheRest() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QVERIFY(QCoro::waitFor(repo.login(kPhone1, kPassword1)).data);
        _env.lines.clear();
        UserPreferences prefs = _env.prefs();
        const QString tokenBefore = *QCoro::waitFor(prefs.getToken());
        // Planted after the full sign-in and before the silent one, whose third argument is true;
        // finding it unchanged afterwards shows that the refresh leaves this entry alone.
        QVERIFY(QCoro::waitFor(securitySet(_env.secure(), "pi", "pin-hash")));
        const BaseModel<AuthData> again = QCoro::waitFor(repo.login(kPhone1, kPassword1, true));
        QVERIFY(again.data);
        // Relies on the simulator giving out a different token for each sign-in.
        QVERIFY(*QCoro::waitFor(prefs.getToken()) != tokenBefore);
        QCOMPARE(secure("pi"), QString("pin-hash"));
        QVERIFY(!_env.lines.contains("NOT SAME USERS do hard logout"));
    }

    void loadPermissionsWithAndWithoutToken() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QVERIFY(QCoro::waitFor(repo.login(kPhone1, kPassword1)).data);
        UserPreferences prefs = _env.prefs();
        // Turns the stored permission off by hand, so the true found after loading must have come
        // from the server's answer.
        prefs.saveCanMakeMarks(false);
        const BaseModel<AuthData> loaded = QCoro::waitFor(repo.loadPermissions());
        QVERIFY(loaded.data && loaded.data->user);
        QVERIFY(prefs.getCanMakeMarks());
        QVERIFY(_env.lines.contains("Token not empty, load user"));

        // With the token gone, loadPermissions returns neither data nor an error and sends
        // nothing, which the unchanged call count confirms. Callers have to treat this as a third
        // outcome beside success and failure.
        QCoro::waitFor(prefs.softLogout());
        const int before = int(_env.calls().size());
        const BaseModel<AuthData> none = QCoro::waitFor(repo.loadPermissions());
        QVERIFY(!none.data && !none.error);
        QVERIFY(_env.lines.contains("Token empty"));
        QCOMPARE(int(_env.calls().size()), before);
    }

    // The ban countdown: rounded seconds, one notification per tick, one timer however often it is checked.
    void loginBanCountdown() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QCoro::waitFor(repo.saveCodeTimerAndLaunch(_env.clocks.device.nowMs() + 3700));
        QCOMPARE(repo.loginSeconds(), 4);  // 3.7 s rounds to 4
        QVERIFY(repo.loginTimerActive());
        // Created after the timer started, so it counts only what follows. A second timer started
        // by the repeated check below would add notifications of its own and break the count of 1
        // at the first tick.
        QSignalSpy changed(&repo, &ApiRepoProvider::changed);
        QCoro::waitFor(repo.checkLoginTimer());
        QVERIFY(repo.loginTimerActive());
        // The wait ends as soon as the value drops from 4 to 3, about one second in, so the count
        // on the next line is read after a single tick.
        QTRY_COMPARE_WITH_TIMEOUT(repo.loginSeconds(), 3, scaledMs(1500));
        QCOMPARE(changed.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!repo.loginTimerActive(), scaledMs(6000));
        QCOMPARE(repo.loginSeconds(), 0);

        // A ban in the past or an unreadable value changes nothing.
        _env.prefs().saveFailLoginTime(_env.clocks.device.nowMs() - 1000);
        // The past time was written straight to the preferences, so this call has to read it from
        // there and decide against starting the timer.
        QCoro::waitFor(repo.checkLoginTimer());
        QCOMPARE(repo.loginSeconds(), 0);
        QVERIFY(!repo.loginTimerActive());
    }

    // The user record, the phone and the stored password outlive a soft logout, in contrast to the
    // hard logout tested below.
    void softLogoutDropsOnlyTheToken() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QVERIFY(QCoro::waitFor(repo.login(kPhone1, kPassword1)).data);
        QCoro::waitFor(_env.storage.session().softLogout());
        UserPreferences prefs = _env.prefs();
        QVERIFY(!QCoro::waitFor(prefs.getToken()));
        QVERIFY(prefs.getUser());
        QCOMPARE(prefs.getPhone().value_or(""), QString(kPhone1));
        QCOMPARE(secure("secret"), QString(kPassword1));
    }

    // The logout from the settings: push token deleted at the server, holders reset, stores emptied, the
    // demand channel closed.
    void hardLogoutFromTheScreen() {
        ApiRepoProvider repo(_env.storage, _env.clocks);
        QVERIFY(QCoro::waitFor(repo.login(kPhone1, kPassword1)).data);
        fillLocalState();
        UserPreferences prefs = _env.prefs();
        prefs.saveLastSentPushToken("push-secret-1");
        _env.answer("DELETE", "/quarnApi/push-user-device-token/delete", 200, Json::object());
        // These holders stand alone instead of coming from a facade; the logout reaches them
        // because they are handed to screenLogoutSteps. Each is filled first, so that its reset
        // can be seen.
        UserProvider users;
        DemandsProvider demands{_env.clocks.device};
        users.setUser(*prefs.getUser());
        users.setToken("copy");
        demands.setDemands({Demand{}});
        demands.setOwnerUnitUuid(QString("unit"));
        demands.setDemandsAll({});  // loaded
        demands.setLastAbsenseKey("2024-03-012024-03-31");
        // Even an empty callback counts as one, so the later check can tell that the logout
        // removed it.
        QCoro::waitFor(repo.demandChannel().open(DemandFilter{}, [] {}));
        QVERIFY(repo.demandChannel().hasCallback());
        // Both spies start after the holders were filled, so their counts cover the logout alone.
        QSignalSpy usersChanged(&users, &UserProvider::changed);
        QSignalSpy demandsChanged(&demands, &DemandsProvider::changed);
        _env.sim.clearJournal();

        // The server request has to take the push token before the preferences are cleared: the
        // query below still carries "push-secret-1", while the stored value no longer does.
        QCoro::waitFor(
            _env.storage.session().hardLogout(StateFacade::screenLogoutSteps(repo, users, demands)));

        const auto deletes = _env.calls("/quarnApi/push-user-device-token/delete");
        QCOMPARE(deletes.size(), std::size_t(1));
        QCOMPARE(js(deletes[0]["query"]), QString("token=push-secret-1"));
        QCOMPARE(prefs.getLastSentPushToken().value_or("<absent>"), QString(""));
        QVERIFY(!prefs.getUser());
        QVERIFY(!QCoro::waitFor(prefs.getToken()));
        QCOMPARE(secure("secret"), QString(""));
        QCOMPARE(secure("pi"), QString(""));
        QCOMPARE(_env.markQueue().count(), 0);
        QVERIFY(_env.storage.embeddings().embeddings().empty());
        QVERIFY(!repo.demandChannel().hasCallback());
        QVERIFY(!repo.demandChannel().isConnected());  // closed with the token it carried
        QCOMPARE(demands.lastAbsenseKey(), QString(""));
        QVERIFY(!users.hasUser());
        QCOMPARE(users.token(), QString(""));
        // The user holder announces its reset once, though both user and token are dropped, while
        // the demands holder resets without a signal. An added or split notification in either
        // reset breaks these counts.
        QCOMPARE(usersChanged.count(), 1);
        QVERIFY(demands.demands().empty());
        QVERIFY(!demands.ownerUnitUuid());
        QVERIFY(!demands.loaded());  // the next sign-in's first calendar loads its lists anew
        QCOMPARE(demandsChanged.count(), 0);
        QVERIFY(!_env.lines.join('\n').contains("push-secret-1"));
    }
};

// Supplies a main() with a core application and no GUI, which is enough for the event loop that
// the coroutines and timers need. The moc output is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRepoSignIn)
#include "tst_repo_signin.moc"
