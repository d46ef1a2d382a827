#include "profile/profile_screen_state.h"

#include <QTimer>

#include "api/api_repo_provider.h"
#include "common/shown_text.h"
#include "common/while_alive.h"
#include "marks/mark_handler.h"
#include "platform/console.h"
#include "shell/navigator.h"
#include "shell/shell_services.h"
#include "state/demands_provider.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

namespace darnovi {

namespace {
bool filled(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}
}  // namespace

ProfileScreenState::ProfileScreenState(QObject* parent) : QObject(parent) {}

ProfileScreenState::ProfileScreenState(AppServices& services, QObject* parent) : QObject(parent) {
    setServices(&services);
}

ProfileScreenState::~ProfileScreenState() = default;

void ProfileScreenState::setServices(AppServices* services) {
    if (_services == services) return;
    disconnect(_repoWatch);
    disconnect(_returnWatch);
    _services = services;
    if (_services) {
        _repoWatch =
            connect(&_services->repository(), &ApiRepoProvider::changed, this, &ProfileScreenState::reload);
        _returnWatch =
            connect(&_services->navigator(), &Navigator::returned, this, [this](const QString& route) {
                if (route == QLatin1String("/profile")) reload();
            });
    }
    emit changed();
}

void ProfileScreenState::componentComplete() {
    if (_autoLoad) reload();
}

void ProfileScreenState::reload() {
    if (!_services) return;
    _reload.request([this] { return _load(); }, [this] { emit loaded(); });
}

QCoro::Task<> ProfileScreenState::_load() {
    const UserPreferences prefs = _services->storage().preferences();
    _phone = prefs.getPhone();
    _haveMarksInProfile = prefs.getHaveMarksInProfile();
    _canShowQr = prefs.getCanShowQr();
    _loading = true;
    _errorText.clear();
    emit changed();

    try {
        auto profileTask = whileAlive(this, _services->repository().getUserData());
        BaseModel<UserData> profile = co_await profileTask;
        _hasData = profile.data.has_value();
        if (profile.data) _userData = std::move(*profile.data);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        _hasData = false;
        _errorText = shownText(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
    _loading = false;
    emit changed();

    // The blocks are part of the profile body: they load only after a profile with data.
    if (_hasData && _errorText.isEmpty()) {
        auto docs = _loadDocs();
        co_await docs;
        if (_haveMarksInProfile) {
            auto marks = _loadMarks();
            co_await marks;
        }
    }
}

QCoro::Task<> ProfileScreenState::_loadDocs() {
    UserProvider& users = _services->users();
    // The chevron follows the documents held when the block is built.
    _docsChevron = !users.docs().empty();
    _docsLoading = true;
    emit changed();
    if (users.refreshDocs() || users.docs().empty()) {
        auto docsTask = whileAlive(this, _services->repository().documents());
        std::optional<std::vector<DocumentSearch>> list = co_await docsTask;
        if (!list) {
            users.setDocsError(true);
        } else {
            const bool any = !list->empty();
            users.setDocs(std::move(*list));
            if (any) users.setRefreshDocs(false);
        }
    }
    _docsLoading = false;
    emit changed();
}

QCoro::Task<> ProfileScreenState::_loadMarks() {
    DemandsProvider& demands = _services->demands();
    _marksChevron = !demands.marks().empty();
    _marksLoading = true;
    emit changed();
    auto marksTask = whileAlive(this, _services->repository().getMarks());
    BaseModel<RecordList<Mark>> result = co_await marksTask;
    std::vector<Mark> list;
    if (result.data)
        for (const std::optional<Mark>& m : *result.data)
            if (m) list.push_back(*m);
    if (!list.empty()) {
        std::reverse(list.begin(), list.end());
        const QSignalBlocker quiet(&demands);
        demands.setMarks(std::move(list));
    }
    _marksLoading = false;
    emit changed();
}

void ProfileScreenState::openSettings() {
    if (!_services) return;
    _services->navigator().push(QStringLiteral("/settings"),
                                _userData ? QVariant::fromValue(*_userData) : QVariant());
}

void ProfileScreenState::openDocuments() {
    if (!_services) return;
    const UserProvider& users = _services->users();
    if (!users.docs().empty())
        _services->navigator().push(QStringLiteral("/documents"));
    else if (!users.docsError())
        _services->navigator().push(QStringLiteral("/adddocument"));
}

void ProfileScreenState::openMarks() {
    if (!_services) return;
    std::vector<Mark> marks = _services->demands().marks();
    if (marks.empty()) return;
    std::reverse(marks.begin(), marks.end());
    _services->navigator().push(QStringLiteral("/markslist"), QVariant::fromValue(marks));
}

QUrl ProfileScreenState::avatar() const {
    if (!_services || !_userData || !_services->marks().faceRecognitionEnabled().value_or(false)) return {};
    if (!filled(_userData->standard_photo_image_uri)) return {};
    return QUrl(*_userData->standard_photo_image_uri);
}

QString ProfileScreenState::name() const {
    if (!_services) return {};
    const std::optional<QString>& visible = _services->users().user().visible_name;
    return visible ? shownText(*visible) : trText("nameNotStated");
}

QString ProfileScreenState::speciality() const {
    if (_userData && _userData->speciality) return shownText(_userData->speciality->name);
    return trText("specialityNotStated");
}

QString ProfileScreenState::birthday() const {
    if (!_userData || !filled(_userData->birthday_date)) return {};
    return _userData->formatBirthday();
}

QString ProfileScreenState::object() const {
    if (_userData && _userData->object) return shownText(_userData->object->getTitle());
    return trText("objectNotStated");
}

QString ProfileScreenState::contactPhone() const {
    if (filled(_phone)) return shownText(*_phone);
    return _services ? shownText(_services->users().user().auth_login) : QString();
}

QString ProfileScreenState::email() const {
    return _userData && filled(_userData->email) ? shownText(*_userData->email) : QString();
}

bool ProfileScreenState::docsFailed() const {
    return _services && _services->users().docsError();
}

int ProfileScreenState::docsCount() const {
    return _services ? int(_services->users().docs().size()) : 0;
}

int ProfileScreenState::marksCount() const {
    return _services ? countMarkHalves(_services->demands().marks()) : 0;
}

int ProfileScreenState::countMarkHalves(const std::vector<Mark>& marks) {
    int count = 0;
    for (const Mark& m : marks)
        count += int(m.formatTime(true).has_value()) + int(m.formatTime(false).has_value());
    return count;
}

}  // namespace darnovi
