#include "marks/capture_mode.h"
#include "platform/clocks.h"

#include "common/time_source.h"
#include "common/while_alive.h"
#include "marks/mark_handler.h"
#include "marks/mark_send.h"
#include "shell/navigator.h"
#include "state/user_provider.h"
#include "storage/local_storage.h"

namespace darnovi {

namespace {
// The answers of the recent-mark dialog, as SignInState::RecentAnswer numbers them.
constexpr int kRecentBack = 1;
constexpr int kRecentProceed = 2;
}  // namespace

CaptureContext::CaptureContext(QObject* screen) : _screen(screen) {}

MarkHandler& CaptureContext::marks() const {
    return services->marks();
}

bool CaptureContext::isFriend() const {
    return services && services->marks().inProgress().isFriend.value_or(false);
}

void CaptureContext::readSettings() {
    user = services->users().user();
    const std::optional<OrganizationSettings>& settings = marks().organizationSettings();
    const std::optional<AppReportsConfig> config = settings ? settings->app_reports_config : std::nullopt;
    friendByFace = settings && settings->friendRecoTypeFace();
    friendSendPhoto = config && config->another_employee_report_config &&
                      config->another_employee_report_config->send_photo.value_or(false);
    geoSendPhoto =
        config && config->geoposition_config && config->geoposition_config->send_photo.value_or(false);
}

bool CaptureContext::onTop() const {
    return services && !route.isEmpty() && services->navigator().currentRoute() == route;
}

void CaptureContext::replaceBy(const QString& to, const QVariant& argument) {
    if (onTop()) services->navigator().replace(to, argument);
}

void CaptureContext::close() {
    if (onTop()) services->navigator().pop();
}

UserData CaptureContext::ownEmployee() const {
    UserData employee;
    NaturalPerson person;
    person.first_name = user.visible_name;
    employee.natural_person = person;
    return employee;
}

QCoro::Task<WebcamPageResult> CaptureContext::openWebcam(QObject* owner, bool photo) {
    auto opening = openWebcamPage(services->navigator(), photo ? WebcamPageMode::PHOTO : WebcamPageMode::QR);
    auto waiting = whileAlive(owner, std::move(opening));
    const WebcamPageResult page = co_await waiting;
    // The page hands its photo back; it is the mark's photo from now on.
    if (photo && !page.photo.isEmpty()) marks().setPhoto(page.photo);
    co_return page;
}

void CaptureContext::sendOrAsk(const UserData& employee) {
    if (services && services->storage().recentMarks().checkCanMakeMarkNow(
                        employeeUuid, services->clocks().device.nowMs())) {
        send(employee);
        return;
    }
    _pendingEmployee = employee;
    recentDialog = true;
    emit changed();
}

void CaptureContext::answerRecent(int answer) {
    if (!recentDialog) return;
    recentDialog = false;
    emit changed();
    if (answer == kRecentBack) {
        close();
    } else if (answer == kRecentProceed && _pendingEmployee) {
        send(*_pendingEmployee);
    }
}

void CaptureContext::send(const UserData& employee) {
    std::optional<QString> photo;
    if (!isFriend() || friendSendPhoto) photo = marks().photo();
    _send(employee.getName(), photo, false);
}

void CaptureContext::sendVerified(const QString& photo) {
    _send(user.visible_name.value_or(QString()), photo, true);
}

void CaptureContext::_send(const QString& displayName, const std::optional<QString>& photo,
                           bool recentBeforeSend) {
    MarkSendJob job;
    job.screen = _screen;
    job.screenRoute = route;
    job.services = services;
    job.employeeUuid = employeeUuid;
    job.displayName = displayName;
    job.photo = photo;
    job.recentBeforeSend = recentBeforeSend;
    QPointer<CaptureContext> self(this);
    // The mark is sent and, when undelivered, queued even when the user leaves meanwhile.
    sendMarkAndShowResult(std::move(job), [self](bool value) {
        if (self) self->_setSending(value);
    });
}

void CaptureContext::_setSending(bool value) {
    if (sending == value) return;
    sending = value;
    emit changed();
}

CaptureMode::CaptureMode(CaptureContext& step) : _step(step) {}

QCoro::Task<> CaptureMode::photographAndSend(UserData employee) {
    _step.sendOrAsk(employee);
    co_return;
}

QCoro::Task<> CaptureMode::_pause(int ms) {
    if (!_step.services) throw OwnerGone{};
    auto sleeping = whileAlive(this, sleepWhileAlive(this, ms, _step.services->timeSource()));
    co_await sleeping;
}

}  // namespace darnovi
