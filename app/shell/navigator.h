#pragma once
// The named routes and the stack of open screens. The stack's logic lives here; the QML StackView of the root
// view follows it through the signals below.
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <vector>

#include "platform/platform.h"

namespace darnovi {

struct RouteEntry {
    const char* name;    // "/auth"
    const char* screen;  // the screen's type name, e.g. "LoginScreen"
    const char* qml;     // its layout, relative to the module, e.g. "signin/LoginScreen.qml"
};

// The 34 routes, in the order the table is built.
const std::vector<RouteEntry>& routeTable();

class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY depthChanged)
    Q_PROPERTY(QString sheetRoute READ sheetRoute NOTIFY sheetChanged)
public:
    // A navigator of its own (tests); the running program's screens are handed the shell's one. "/marks"
    // opens the screen of `platform`. (No default argument: QML would make a fresh navigator of a
    // default-constructible singleton type instead of asking create().)
    Navigator(Platform platform, QObject* parent);
    // The QML singleton: the navigator of the engine's services.
    static Navigator* create(QQmlEngine* engine, QJSEngine*);

    // The layout of a route: its own when it exists in the module, else the plain placeholder screen. Empty
    // for a name that is not in the table.
    Q_INVOKABLE QUrl screenUrl(const QString& route) const;
    Q_INVOKABLE QString screenName(const QString& route) const;
    Q_INVOKABLE bool isRoute(const QString& route) const;

    // Opens a route on top. False (and nothing happens) for a name that is not a route.
    Q_INVOKABLE bool push(const QString& route, const QVariant& argument = {});
    // Opens a route and removes the routes below it down to an earlier route of the same name, or all of
    // them.
    Q_INVOKABLE bool pushAndClear(const QString& route, const QVariant& argument = {});
    // Closes the top screen; the screen below gets `result`. False when only the home is left.
    Q_INVOKABLE bool pop(const QVariant& result = {});
    // The argument of the route at the top (what a screen reads once when it is made).
    Q_INVOKABLE QVariant currentArgument() const;

    // Opens a route in place of the top screen, with no transition. False for a name that is not a route.
    Q_INVOKABLE bool replace(const QString& route, const QVariant& argument = {});
    // Opens a page that has no route name of its own (a step of a flow, such as the capture step "SignIn";
    // `qml` relative to the module) on top, or in place of the top screen with no transition.
    bool pushPage(const QString& name, const QString& qml, const QVariant& argument, bool replaceTop);

    // One sheet at a time over the current screen (a route's layout shown as a bottom sheet). Showing one
    // closes the one before. The sheet's layout reads sheetArgument() when it is made.
    Q_INVOKABLE bool showSheet(const QString& route, const QVariant& argument = {});
    // Closes the sheet that shows, if any (also what the view reports when the user closed it).
    Q_INVOKABLE void closeSheet();
    QString sheetRoute() const { return _sheetRoute; }
    Q_INVOKABLE QVariant sheetArgument() const { return _sheetArgument; }

    int depth() const { return int(_stack.size()); }
    QString currentRoute() const { return _stack.empty() ? QString() : _stack.back().route; }
    QStringList routes() const;  // the open routes, bottom first (the home is below them all)

signals:
    // For the view: push a screen; `removeBelow` screens under it go first (all of them when -1).
    void pushed(const QString& route, const QUrl& url, const QVariant& argument, int removeBelow);
    void popped(const QString& route, const QVariant& result);
    // The screen now on top got the result of the one that closed.
    void returned(const QString& toRoute, const QVariant& result);
    void depthChanged();
    // For the view: show a sheet, or close the one that shows.
    void sheetShown(const QString& route, const QUrl& url, const QVariant& argument);
    void sheetClosed();
    void sheetChanged();

private:
    struct Open {
        QString route;
        QVariant argument;
    };
    Platform _platform;
    std::vector<Open> _stack;
    QString _sheetRoute;
    QVariant _sheetArgument;
};

}  // namespace darnovi
