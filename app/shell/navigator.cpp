#include "shell/navigator.h"

#include "shell/app_services.h"

#include "platform/platform.h"

#include <QFile>

namespace darnovi {

// The named routes: the route, the screen it builds and its page, and what the user sees there.
const std::vector<RouteEntry>& routeTable() {
    static const std::vector<RouteEntry> table = {
        // Sign-in: phone, password, PIN
        {"/auth", "LoginScreen", "signin/LoginScreen.qml"},
        // A new password the server asked for after a sign-in (also the start-up gate's page)
        {"/password", "RecoveryNewPasswordScreen", "signin/RecoveryNewPasswordScreen.qml"},
        // Password recovery: an SMS code or a temporary password
        {"/forgot_password", "ForgotPasswordScreen", "signin/ForgotPasswordScreen.qml"},
        // Password change from the settings
        {"/settings_password", "ProfileNewPasswordScreen", "signin/ProfileNewPasswordScreen.qml"},
        // Push subscriptions
        {"/settings_notifications", "NotificationSettingsScreen", "profile/NotificationSettingsScreen.qml"},
        // The new password after an SMS code or a temporary password
        {"/new_password", "NewCodePasswordScreen", "signin/NewCodePasswordScreen.qml"},
        // The demand market: three tabs as lists
        {"/demands", "DemandsScreen", "demands/DemandsScreen.qml"},
        // One tab of the market on its own
        {"/demandslist", "DemandsListScreen", "demands/DemandsListScreen.qml"},
        // A demand's detail: respond, withdraw
        {"/demand", "DemandScreen", "demands/DemandScreen.qml"},
        // A demand's object on a full-screen map
        {"/demandfullmap", "MiniMapWidget", "demands/MiniMapWidget.qml"},
        // A calendar shift's short detail
        {"/demandmini", "DemandScreenMini", "calendar/DemandScreenMini.qml"},
        // The profile: name, photo, links
        {"/profile", "ProfileScreen", "profile/ProfileScreen.qml"},
        // Settings: password, notifications, logout
        {"/settings", "SettingsScreen", "profile/SettingsScreen.qml"},
        // A request to change personal data
        {"/datachange", "DataChangeScreen", "profile/DataChangeScreen.qml"},
        // The personal-data requests sent
        {"/datachangehistory", "DataChangeHistoryScreen", "profile/DataChangeHistoryScreen.qml"},
        // The employee's documents
        {"/documents", "DocumentsScreen", "profile/DocumentsScreen.qml"},
        // A shift's tasks
        {"/operations", "OperationsScreen", "demands/OperationsScreen.qml"},
        // One document with its pictures
        {"/document", "DocumentScreen", "profile/DocumentScreen.qml"},
        // The user's own marks
        {"/markslist", "MarksListScreen", "profile/MarksListScreen.qml"},
        // One mark of that list
        {"/mark", "MarkScreen", "profile/MarkScreen.qml"},
        // A new document with photos
        {"/adddocument", "AddDocumentScreen", "profile/AddDocumentScreen.qml"},
        // The shift calendar: month, week, day, schedule
        {"/calendar", "CalendarScreen", "calendar/CalendarScreen.qml"},
        // The market's filter
        {"/filter", "FilterScreen", "demands/FilterScreen.qml"},
        // A mark refused or not verified
        {"/recerror", "RecErrorScreen", "marks/RecErrorScreen.qml"},
        // A mark sent or queued (also a sheet)
        {"/recsuccess", "RecSuccessScreen", "marks/RecSuccessScreen.qml"},
        // The marks waiting to be sent
        {"/markqueue", "MarkQueueScreen", "marks/MarkQueueScreen.qml"},
        // Making a mark: the object and the position (the desktop builds MarksScreenWin, below)
        {"/marks", "MarksScreen", "marks/MarksScreen.qml"},
        // A newer version is out
        {"/maybeupdate", "MaybeUpdateScreen", "dashboard/MaybeUpdateScreen.qml"},
        // The user's personal QR code
        {"/myqr", "MyQrScreen", "profile/MyQrScreen.qml"},
        // Home: the profile card, the mark button, the day
        {"/dashboard", "DashboardScreen", "dashboard/DashboardScreen.qml"},
        // The employees the server's face search found: whose mark it is
        {"/globalsearch", "GlobalSearchChooseScreen", "marks/GlobalSearchChooseScreen.qml"},
        // The calendar's filter
        {"/filtercalendar", "FilterCalendarScreen", "calendar/FilterCalendarScreen.qml"},
        // The webcam page: a colleague's QR code (the photo mode is the capture step's)
        {"/webcamera", "ScannerScreenWindows", "marks/ScannerScreenWindows.qml"},
        // One filter field's choices
        {"/choosefilter", "ChooseFilterScreen", "demands/ChooseFilterScreen.qml"},
    };
    return table;
}

namespace {
const RouteEntry* findRoute(const QString& name) {
    for (const RouteEntry& r : routeTable())
        if (name == QLatin1String(r.name)) return &r;
    return nullptr;
}
const char* const kPlaceholder = "shell/PlaceholderScreen.qml";
const char* const kModuleRoot = ":/Darnovi/";
}  // namespace

Navigator::Navigator(Platform platform, QObject* parent) : QObject(parent), _platform(platform) {}

Navigator* Navigator::create(QQmlEngine* engine, QJSEngine*) {
    return AppServices::singletonPart(engine, &AppServices::navigator);
}

bool Navigator::isRoute(const QString& route) const {
    return findRoute(route) != nullptr;
}

QString Navigator::screenName(const QString& route) const {
    const RouteEntry* r = findRoute(route);
    if (!r) return {};
    // "/marks" is built for the platform the program runs as.
    if (route == QLatin1String("/marks") && _platform == Platform::DESKTOP)
        return QStringLiteral("MarksScreenWin");
    return QString::fromLatin1(r->screen);
}

QUrl Navigator::screenUrl(const QString& route) const {
    const RouteEntry* r = findRoute(route);
    if (!r) return {};
    QString qml = QString::fromLatin1(r->qml);
    if (route == QLatin1String("/marks") && _platform == Platform::DESKTOP)
        qml = QStringLiteral("marks/MarksScreenWin.qml");
    if (!QFile::exists(QLatin1String(kModuleRoot) + qml)) qml = QString::fromLatin1(kPlaceholder);
    return QUrl(QStringLiteral("qrc") + QLatin1String(kModuleRoot) + qml);
}

bool Navigator::push(const QString& route, const QVariant& argument) {
    if (!isRoute(route)) return false;
    _stack.push_back({route, argument});
    emit pushed(route, screenUrl(route), argument, 0);
    emit depthChanged();
    return true;
}

bool Navigator::pushAndClear(const QString& route, const QVariant& argument) {
    if (!isRoute(route)) return false;
    // Down to an earlier route of the same name (which stays), or everything.
    int keep = 0;
    for (int i = int(_stack.size()) - 1; i >= 0; --i) {
        if (_stack[size_t(i)].route == route) {
            keep = i + 1;
            break;
        }
    }
    const int removed = int(_stack.size()) - keep;
    _stack.resize(size_t(keep));
    _stack.push_back({route, argument});
    emit pushed(route, screenUrl(route), argument, keep == 0 ? -1 : removed);
    emit depthChanged();
    return true;
}

bool Navigator::pop(const QVariant& result) {
    if (_stack.empty()) return false;
    const QString route = _stack.back().route;
    _stack.pop_back();
    emit popped(route, result);
    emit returned(currentRoute(), result);
    emit depthChanged();
    return true;
}

bool Navigator::replace(const QString& route, const QVariant& argument) {
    if (!isRoute(route)) return false;
    const int removed = _stack.empty() ? 0 : 1;
    if (removed) _stack.pop_back();
    _stack.push_back({route, argument});
    emit pushed(route, screenUrl(route), argument, removed);
    emit depthChanged();
    return true;
}

bool Navigator::pushPage(const QString& name, const QString& qml, const QVariant& argument, bool replaceTop) {
    if (name.isEmpty() || !QFile::exists(QLatin1String(kModuleRoot) + qml)) return false;
    const int removed = replaceTop && !_stack.empty() ? 1 : 0;
    if (removed) _stack.pop_back();
    _stack.push_back({name, argument});
    emit pushed(name, QUrl(QStringLiteral("qrc") + QLatin1String(kModuleRoot) + qml), argument, removed);
    emit depthChanged();
    return true;
}

bool Navigator::showSheet(const QString& route, const QVariant& argument) {
    if (!isRoute(route)) return false;
    if (!_sheetRoute.isEmpty()) closeSheet();
    _sheetRoute = route;
    _sheetArgument = argument;
    emit sheetShown(route, screenUrl(route), argument);
    emit sheetChanged();
    return true;
}

void Navigator::closeSheet() {
    if (_sheetRoute.isEmpty()) return;
    _sheetRoute.clear();
    _sheetArgument.clear();
    emit sheetClosed();
    emit sheetChanged();
}

QVariant Navigator::currentArgument() const {
    return _stack.empty() ? QVariant() : _stack.back().argument;
}

QStringList Navigator::routes() const {
    QStringList out;
    for (const Open& o : _stack) out << o.route;
    return out;
}

}  // namespace darnovi
