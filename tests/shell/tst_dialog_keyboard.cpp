// The keyboard after a dialog, a menu or a sheet closes, in the real program against the simulator: each one
// is opened by a click on its screen and closed by Escape or by a click outside it, and the screen under it
// then takes its keys at once, as before the popup opened: Escape leaves the settings, the demands filter and
// the calendar; F5 refreshes the dashboard.
#include "app_test_env.h"
#include "program_view.h"
#include "walk.h"

#include "shell/shell_services.h"
#include "signin/forgot_password_screen_state.h"
#include "signin/new_password_context.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using namespace darnovi;
using namespace darnovi::test;

class TestDialogKeyboard : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    Walk _walk{QStringLiteral("keyboard")};
    QString _home;  // the start-up gate's route, the dashboard its body

    QQuickWindow& window() const { return _walk.window(); }
    Navigator& navigator() const { return _walk.navigator(); }
    bool popupIs(const QString& name, const char* property) const {
        for (QObject* o : _walk.all(name))
            if (o->property(property).toBool()) return true;
        return false;
    }
    // An input's text field.
    QQuickItem* field(const QString& input) const {
        QQuickItem* i = _walk.item(input);
        return i ? i->findChild<QQuickItem*>(QStringLiteral("inputField")) : nullptr;
    }
    // The rules balloon stands open (not opening, not closing) over the screen.
    bool balloonStands() const { return popupIs("rulesBalloon", "opened") && !_walk.stackBusy(); }
    // The balloon's area on the window.
    QRectF balloonArea() const {
        QObject* balloon = _walk.object("rulesBalloon");
        auto* content = balloon ? balloon->property("contentItem").value<QQuickItem*>() : nullptr;
        QQuickItem* shown = content ? content->parentItem() : nullptr;
        return shown ? shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height())) : QRectF();
    }
    // A click on the item where the standing balloon covers it, in its middle or `fromTop` below its top (the
    // press reaches the window as the balloon still stands: the check and the press run with no event in
    // between).
    bool clickUnderTheBalloon(QQuickItem* item, qreal fromTop = -1) {
        if (!item || !balloonStands()) return false;
        const QPointF at =
            item->mapToScene(QPointF(item->width() / 2, fromTop < 0 ? item->height() / 2 : fromTop));
        if (!balloonArea().contains(at)) return false;
        QTest::mouseClick(&window(), Qt::LeftButton, {}, at.toPoint());
        return true;
    }
    void typeKeys(const QString& text) {
        for (const QChar c : text) QTest::keyClick(&window(), c.toLatin1());
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        _env.fresh();
        QVERIFY(signInPastPinOffer(_env));
        QString error;
        QVERIFY2(_walk.open(_env, &error), qPrintable(error));
        // The start-up gate opens the dashboard as its body, as at a real start.
        QTRY_VERIFY_WITH_TIMEOUT(_walk.shown(QStringLiteral("makeMarkButton")), scaledMs(20000));
        _home = navigator().currentRoute();
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.shown(QStringLiteral("dashboardProgress")), scaledMs(20000));
    }
    void cleanupTestCase() { _walk.close(); }
    void init() {
        // A row that failed leaves the next one on the dashboard all the same.
        while (navigator().currentRoute() != _home && navigator().pop()) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(!_walk.stackBusy() && _walk.shown(QStringLiteral("makeMarkButton")),
                                 scaledMs(10000));
    }

    void keysAfterThePopup_data() {
        QTest::addColumn<QString>("route");   // the screen, opened over the dashboard ("": the dashboard)
        QTest::addColumn<QString>("opener");  // what the user clicks to open the popup
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QPoint>("outside");  // where a click lies outside it
        QTest::addColumn<bool>("byEscape");
        const QPoint left(20, 490);
        const QPoint top(360, 120);
        for (bool escape : {true, false}) {
            const auto row = [escape](const char* what, const char* route, const char* opener,
                                      const char* popup, QPoint outside) {
                QTest::addRow("%s, %s", what, escape ? "Escape" : "click outside")
                    << QString(route) << QString(opener) << QString(popup) << outside << escape;
            };
            row("settings, logout question", "/settings", "logoutButton", "logoutDialog", left);
            row("demands filter, period dialog", "/filter", "periodRow", "dateRangeDialog", left);
            row("calendar, view menu", "/calendar", "viewMenuButton", "viewMenu", left);
            row("dashboard, make-a-mark sheet", "", "makeMarkButton", "ownMarkSheet", top);
        }
    }
    void keysAfterThePopup() {
        QFETCH(QString, route);
        QFETCH(QString, opener);
        QFETCH(QString, popup);
        QFETCH(QPoint, outside);
        QFETCH(bool, byEscape);
        if (!route.isEmpty()) navigator().push(route);
        const QString screen = route.isEmpty() ? _home : route;
        QTRY_COMPARE(navigator().currentRoute(), screen);

        QVERIFY(_walk.tap(opener));
        QTRY_VERIFY_WITH_TIMEOUT(popupIs(popup, "opened"), scaledMs(10000));
        QSignalSpy pushed(&navigator(), &Navigator::pushed);
        if (byEscape)
            QTest::keyClick(&window(), Qt::Key_Escape);
        else
            QTest::mouseClick(&window(), Qt::LeftButton, {}, outside);
        QTRY_VERIFY_WITH_TIMEOUT(!popupIs(popup, "visible"), scaledMs(5000));
        QCOMPARE(navigator().currentRoute(), screen);  // only the popup went
        QCOMPARE(pushed.size(), 0);

        if (route.isEmpty()) {
            _env.sim.clearJournal();
            QTest::keyClick(&window(), Qt::Key_F5);
            QTRY_VERIFY_WITH_TIMEOUT(
                !_env.sent("GET", QStringLiteral("/quarnApi/organization-settings")).isEmpty(),
                scaledMs(10000));
            QTRY_VERIFY_WITH_TIMEOUT(!_walk.shown(QStringLiteral("dashboardProgress")), scaledMs(15000));
        } else {
            QTest::keyClick(&window(), Qt::Key_Escape);
            QTRY_COMPARE_WITH_TIMEOUT(navigator().currentRoute(), _home, scaledMs(5000));
        }
        QTRY_VERIFY(!_walk.stackBusy());
    }

    // The rules balloon on every road to the new-password screen: offered as the screen opens, and again at a
    // tap on "Новый пароль", it covers "Сгенерировать" and "Повторите пароль". A click there acts on what it
    // covers and closes the balloon: the repeat field takes the keyboard (the field that had it keeps what it
    // had), "Сгенерировать" puts a new password in its field.
    void clickUnderTheBalloon_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("argument");  // "password": the password just used; "code", "temporary": a
                                                // reset request of the recovery by code or temporary password
        QTest::newRow("profile") << "/settings_password"
                                 << "";
        QTest::newRow("renewal after the sign-in") << "/password"
                                                   << "password";
        QTest::newRow("renewal asking the old password") << "/password"
                                                         << "";
        QTest::newRow("recovery by code") << "/new_password"
                                          << "code";
        QTest::newRow("temporary password") << "/new_password"
                                            << "temporary";
    }
    void clickUnderTheBalloon() {
        QFETCH(QString, route);
        QFETCH(QString, argument);
        QVariant arg;
        if (argument == QLatin1String("password"))
            arg = QString::fromLatin1(kDemoPassword);
        else if (!argument.isEmpty())
            arg = resetRequestToVariant(SendResetShortCodeRequest{QString::fromLatin1(kDemoPhone),
                                                                  std::nullopt, QStringLiteral("5555"),
                                                                  argument == QLatin1String("temporary")});
        QVERIFY(navigator().push(route, arg));
        QTRY_COMPARE(navigator().currentRoute(), route);
        QTRY_VERIFY_WITH_TIMEOUT(balloonStands(), scaledMs(10000));
        QQuickItem* repeat = field(QStringLiteral("repeatPasswordInput"));
        QQuickItem* fresh = field(QStringLiteral("newPasswordInput"));
        QQuickItem* old = field(QStringLiteral("oldPasswordInput"));  // null when not asked
        QVERIFY(repeat && fresh);
        QCOMPARE(old != nullptr, argument.isEmpty());
        QVERIFY((old ? old : fresh)->hasActiveFocus());

        // As the screen opens: a click into the repeat field under the balloon, then typing.
        QVERIFY2(clickUnderTheBalloon(repeat), "the repeat field is not under the standing balloon");
        QTRY_VERIFY(repeat->hasActiveFocus());
        typeKeys(QStringLiteral("Typed-1"));
        QCOMPARE(repeat->property("text").toString(), QStringLiteral("Typed-1"));
        QCOMPARE(fresh->property("text").toString(), QString());
        if (old) QCOMPARE(old->property("text").toString(), QString());
        QTRY_VERIFY(!popupIs("rulesBalloon", "visible"));

        // A tap on "Новый пароль" shows it again over the link: a click on "Сгенерировать" generates.
        QVERIFY(_walk.tapItem(fresh));
        QTRY_VERIFY_WITH_TIMEOUT(balloonStands(), scaledMs(10000));
        QVERIFY(fresh->hasActiveFocus());
        typeKeys(QStringLiteral("ab"));
        QVERIFY2(clickUnderTheBalloon(_walk.item(QStringLiteral("generateLink"))),
                 "the link is not under the standing balloon");
        // The generated password, in the field and on the clipboard, in place of what was typed.
        QTRY_VERIFY(fresh->property("text").toString() != QStringLiteral("ab"));
        QVERIFY(!fresh->property("text").toString().isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), fresh->property("text").toString());
        QTRY_VERIFY(!popupIs("rulesBalloon", "visible"));
        QCOMPARE(repeat->property("text").toString(), QStringLiteral("Typed-1"));

        // Again, over the top of "Сохранить": a click there saves (the repeat differs: nothing is sent).
        QVERIFY(_walk.tapItem(fresh));
        QTRY_VERIFY_WITH_TIMEOUT(balloonStands(), scaledMs(10000));
        QSignalSpy submitted(_walk.object("newPasswordState"), SIGNAL(submitted(int, QString)));
        QVERIFY2(clickUnderTheBalloon(_walk.item(QStringLiteral("saveButton")), 3),
                 "the button's top is not under the standing balloon");
        QTRY_COMPARE(submitted.size(), 1);
        QCOMPARE(submitted.at(0).at(0).toInt(), int(PasswordChangeOutcome::RULE_FAILED));
        QCOMPARE(submitted.at(0).at(1).toString(), trText("passwordsDontMatch"));
        QTRY_VERIFY(!popupIs("rulesBalloon", "visible"));

        // Again, and the repeat field under it takes the pasted password.
        QVERIFY(_walk.tapItem(fresh));
        QTRY_VERIFY_WITH_TIMEOUT(balloonStands(), scaledMs(10000));
        QVERIFY(clickUnderTheBalloon(repeat));
        QTRY_VERIFY(repeat->hasActiveFocus());
        QTest::keyClick(&window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&window(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(repeat->property("text").toString(), fresh->property("text").toString());
        QTRY_VERIFY(!popupIs("rulesBalloon", "visible"));
        QCOMPARE(navigator().currentRoute(), route);
    }
};

QTEST_MAIN(TestDialogKeyboard)
#include "tst_dialog_keyboard.moc"
