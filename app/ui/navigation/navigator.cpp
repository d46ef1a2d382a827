/*
 * Keeps the stack of open routes and tells the view through signals what to show. Route names are
 * looked up in a fixed table, which gives the screen's name and its QML file. push(),
 * pushAndClear() and pop() change the stack first and emit afterwards, so a slot that asks the
 * navigator sees the new state. An unknown route is refused before anything changes.
 */
#include "ui/navigation/navigator.h"

#include "ext/platform.h"

#include <QFile>

namespace darnovi {

// The table is built once and stays constant, which is why findRoute() may hand out pointers into
// it.
const std::vector<RouteEntry>& routeTable() {
    static const std::vector<RouteEntry> table = {
        {"/auth", "LoginScreen", "ui/login/LoginScreen.qml"},
        {"/password", "RecoveryNewPasswordScreen", "ui/login/RecoveryNewPasswordScreen.qml"},
        {"/forgot_password", "ForgotPasswordScreen", "ui/login/ForgotPasswordScreen.qml"},
        {"/settings_password", "ProfileNewPasswordScreen", "ui/login/ProfileNewPasswordScreen.qml"},
        {"/settings_notifications", "NotificationSettingsScreen", "ui/profile/NotificationSettingsScreen.qml"},
        {"/new_password", "NewCodePasswordScreen", "ui/login/NewCodePasswordScreen.qml"},
        {"/demands", "DemandsScreen", "ui/demands/DemandsScreen.qml"},
        {"/demandslist", "DemandsListScreen", "ui/demands/DemandsListScreen.qml"},
        {"/demand", "DemandScreen", "ui/demands/DemandScreen.qml"},
        {"/demandfullmap", "MiniMapWidget", "ui/demands/MiniMapWidget.qml"},
        {"/demandmini", "DemandScreenMini", "ui/demands/DemandScreenMini.qml"},
        {"/profile", "ProfileScreen", "ui/profile/ProfileScreen.qml"},
        {"/settings", "SettingsScreen", "ui/profile/SettingsScreen.qml"},
        {"/datachange", "DataChangeScreen", "ui/profile/DataChangeScreen.qml"},
        {"/datachangehistory", "DataChangeHistoryScreen", "ui/profile/DataChangeHistoryScreen.qml"},
        {"/documents", "DocumentsScreen", "ui/profile/DocumentsScreen.qml"},
        {"/operations", "OperationsScreen", "ui/demands/OperationsScreen.qml"},
        {"/document", "DocumentScreen", "ui/profile/DocumentScreen.qml"},
        {"/markslist", "MarksListScreen", "ui/marks/MarksListScreen.qml"},
        {"/mark", "MarkScreen", "ui/marks/MarkScreen.qml"},
        {"/adddocument", "AddDocumentScreen", "ui/profile/AddDocumentScreen.qml"},
        {"/calendar", "CalendarScreen", "ui/calendar/CalendarScreen.qml"},
        {"/filter", "FilterScreen", "ui/filter/FilterScreen.qml"},
        {"/recerror", "RecErrorScreen", "ui/recognition/RecErrorScreen.qml"},
        {"/recsuccess", "RecSuccessScreen", "ui/recognition/RecSuccessScreen.qml"},
        {"/markqueue", "MarkQueueScreen", "ui/recognition/MarkQueueScreen.qml"},
        {"/marks", "MarksScreen", "ui/recognition/MarksScreen.qml"},
        {"/maybeupdate", "MaybeUpdateScreen", "ui/dashboard/MaybeUpdateScreen.qml"},
        {"/myqr", "MyQrScreen", "ui/profile/MyQrScreen.qml"},
        {"/dashboard", "DashboardScreen", "ui/dashboard/DashboardScreen.qml"},
        {"/globalsearch", "GlobalSearchChooseScreen", "ui/recognition/GlobalSearchChooseScreen.qml"},
        {"/filtercalendar", "FilterCalendarScreen", "ui/filter/FilterCalendarScreen.qml"},
        {"/webcamera", "ScannerScreenWindows", "ui/recognition/ScannerScreenWindows.qml"},
        {"/choosefilter", "ChooseFilterScreen", "ui/filter/ChooseFilterScreen.qml"},
    };
    return table;
}

namespace {
// Compares the whole name, including the slash and the case; null means the route is unknown.
const RouteEntry* findRoute(const QString& name) {
    for (const RouteEntry& r : routeTable())
        if (name == QLatin1String(r.name)) return &r;
    return nullptr;
}
const char* kPlaceholder = "ui/navigation/PlaceholderScreen.qml";
// The leading colon is the resource form QFile reads. screenUrl() puts "qrc" in front of it to get
// a URL for QML.
const char* kModuleRoot = ":/Darnovi/";
}  // namespace

Navigator::Navigator(QObject* parent) : QObject(parent) {}

Navigator& Navigator::instance() {
    static Navigator* navigator = new Navigator();
    return *navigator;
}

Navigator* Navigator::create(QQmlEngine*, QJSEngine*) {
    Navigator* n = &instance();
    QQmlEngine::setObjectOwnership(n, QQmlEngine::CppOwnership);
    return n;
}

bool Navigator::isRoute(const QString& route) const { return findRoute(route) != nullptr; }

// The platform choice for "/marks" is repeated in screenUrl(). Change both together, or the name
// and the loaded file will disagree.
QString Navigator::screenName(const QString& route) const {
    const RouteEntry* r = findRoute(route);
    if (!r) return {};
    // "/marks" is built for the platform the program runs as, each time it opens.
    if (route == QLatin1String("/marks") && currentPlatform() == Platform::DESKTOP) return QStringLiteral("MarksScreenWin");
    return QString::fromLatin1(r->screen);
}

QUrl Navigator::screenUrl(const QString& route) const {
    const RouteEntry* r = findRoute(route);
    if (!r) return {};
    QString qml = QString::fromLatin1(r->qml);
    if (route == QLatin1String("/marks") && currentPlatform() == Platform::DESKTOP)
        qml = QStringLiteral("ui/recognition/MarksScreenWin.qml");
    // A table entry whose QML file is not in the resources leads to the placeholder. When the file
    // is there, "/auth" gives "qrc:/Darnovi/ui/login/LoginScreen.qml".
    if (!QFile::exists(QLatin1String(kModuleRoot) + qml)) qml = QString::fromLatin1(kPlaceholder);
    return QUrl(QStringLiteral("qrc") + QLatin1String(kModuleRoot) + qml);
}

bool Navigator::push(const QString& route, const QVariant& argument) {
    if (!isRoute(route)) return false;
    _stack.push_back({route, argument});
    // The last argument is the number of screens removed below the new one, here none.
    emit pushed(route, screenUrl(route), argument, 0);
    emit depthChanged();
    return true;
}

bool Navigator::pushAndClear(const QString& route, const QVariant& argument) {
    if (!isRoute(route)) return false;
    // Down to an earlier route of the same name (which stays), or everything.
    int keep = 0;
    // Searches from the top, so the nearest earlier entry of that name is the one kept. With
    // /dashboard, /demands, /demand open, a call for "/demands" finds index 1, keeps 2 entries,
    // removes 1 and ends as /dashboard, /demands, /demands.
    for (int i = int(_stack.size()) - 1; i >= 0; --i) {
        if (_stack[size_t(i)].route == route) {
            keep = i + 1;
            break;
        }
    }
    const int removed = int(_stack.size()) - keep;
    _stack.resize(size_t(keep));
    _stack.push_back({route, argument});
    // -1 stands for "everything was cleared", and it is sent even if the stack was empty.
    // Otherwise the count is sent, which is 0 when the kept route was already on top.
    emit pushed(route, screenUrl(route), argument, keep == 0 ? -1 : removed);
    emit depthChanged();
    return true;
}

bool Navigator::pop(const QVariant& result) {
    if (_stack.empty()) return false;
    // Copied, because a reference to the entry would dangle after pop_back().
    const QString route = _stack.back().route;
    _stack.pop_back();
    emit popped(route, result);
    // Emitted after popped() and names the route now on top, so the screen that is uncovered can
    // take the result. The last entry may be popped too, which leaves the stack empty.
    emit returned(currentRoute(), result);
    emit depthChanged();
    return true;
}

QVariant Navigator::currentArgument() const { return _stack.empty() ? QVariant() : _stack.back().argument; }

// Listed from the bottom of the stack to the top, so the current route comes last.
QStringList Navigator::routes() const {
    QStringList out;
    for (const Open& o : _stack) out << o.route;
    return out;
}

}  // namespace darnovi
