/*
 * Holds the mark being made and carries it through its one send. The request is built once, put
 * into the queue as in flight, sent, and then settled in the queue by the status that came back;
 * an undelivered mark leads to registering the background resend. Handler and queue are watched
 * separately across the waits, so the queue entry is settled even if the handler is destroyed
 * midway. The setters feed the state that the screens follow through signals.
 */
#include "marks/mark_handler.h"

#include "api/api_repo_provider.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/task_scheduler.h"

#include <QPointer>

namespace darnovi {

MarkHandler::MarkHandler(MarkQueue& queue, Platform platform, QObject* parent)
    : QObject(parent), _queue(queue), _platform(platform) {}

void MarkHandler::setOnline(bool value) {
    // An equal value returns early here and in the other setters, so their signals always mean a
    // real change.
    if (_isOnline == value) return;
    _isOnline = value;
    emit onlineChanged();
}

void MarkHandler::setFaceRecognitionEnabled(std::optional<bool> value) {
    if (_faceRecognitionEnabled == value) return;
    _faceRecognitionEnabled = value;
    emit faceRecognitionEnabledChanged();
}

void MarkHandler::setOrganizationSettings(std::optional<OrganizationSettings> value) {
    // Two empty values count as equal, and the JSON forms are compared only when both sides hold
    // settings, so neither optional is dereferenced while empty.
    const bool same = value.has_value() == _organizationSettings.has_value() &&
                      (!value || value->toJson() == _organizationSettings->toJson());
    if (same) return;
    _organizationSettings = std::move(value);
    emit organizationSettingsChanged();
}

QCoro::Task<> MarkHandler::init() {
    auto loading = _queue.loadAsync();
    co_await loading;
}

void MarkHandler::setPhoto(std::optional<QString> photo) {
    if (_photo == photo) return;
    _photo = std::move(photo);
    emit photoChanged();
}

MarkRequest MarkHandler::buildRequest(const InProgress& mark, const QString& employeeUuid,
                                      const std::optional<QString>& photo) {
    MarkRequest request;
    request.employee_uuid = employeeUuid;
    // Integer division drops the milliseconds: 1999 becomes 1. An unset time would become 0, but
    // sendAndQueue turns such a mark away before it gets here.
    request.track_time = mark.markTimeMs.value_or(0) / 1000;
    request.track_type = mark.isArrival.value_or(false) ? QStringLiteral("in") : QStringLiteral("out");
    request.photo_content_encoded = photo;
    const std::optional<Position>& position = mark.position;
    if (position && position->latitude != 0.0 && position->longitude != 0.0) {
        GpsData geo;
        geo.latitude = position->latitude;
        geo.longitude = position->longitude;
        request.geo_data = geo;
    }
    if (mark.object) {
        request.object_uuid = mark.object->uuid;
        request.object_address = mark.object->full_address;
    }
    request.is_on_object = mark.onObject;
    return request;
}

QCoro::Task<int> MarkHandler::_send(ApiRepoProvider& api, MarkRequest request) {
    // Copied before the request is moved into the send below, so lastRequest is already set while
    // the answer is pending.
    _lastRequest = request;
    // The send ends (cancelled) when the repository goes, which may be after this handler.
    const QPointer<MarkHandler> self(this);
    MarkSendOutcome outcome;
    try {
        auto send = api.sendMarkWithOutcome(std::move(request));
        outcome = co_await send;
    } catch (const std::exception& e) {
        consoleException(QString::fromLocal8Bit(e.what()));
        // A send that threw goes on with a default outcome, so the photo is still cleared and
        // lastSendChanged still emitted.
        outcome = MarkSendOutcome{};
    }
    // The answer still decides the queued mark's fate when the handler went meanwhile.
    if (!self) co_return outcome.status;
    // Cleared whatever the outcome, as the request carries its own copy of the photo. photoChanged
    // fires before the two result fields are updated, so a listener that reads them there still
    // sees the previous send.
    setPhoto(std::nullopt);
    _lastSendOk = outcome.status == 200;
    _lastRefusal = outcome.refused ? std::optional<QString>(outcome.message) : std::nullopt;
    emit lastSendChanged();
    co_return outcome.status;
}

QCoro::Task<MarkHandler::Attempt> MarkHandler::sendAndQueue(ApiRepoProvider& api, QString employeeUuid,
                                                            std::optional<QString> photo) {
    Attempt attempt;
    // Tested before anything is changed: the photo, the last request and the queue stay as they
    // were, and the attempt returns with all its flags false.
    if (!_inProgress.object || !_inProgress.markTimeMs) {
        consoleLine(QStringLiteral("no mark in progress: nothing sent"));
        co_return attempt;
    }
    // This one request serves the queueing, the send and the settling. endInFlight finds the mark
    // by comparing JSON, so a request rebuilt with another photo or time would not match its
    // entry.
    const MarkRequest request = buildRequest(_inProgress, employeeUuid, photo);
    const QPointer<MarkHandler> self(this);
    // The queue outlives the handler; the mark's place in it is settled whoever goes meanwhile.
    const QPointer<MarkQueue> queue(&_queue);
    // On disk before the request leaves: a program ended during the send sends it after its next start.
    // A queue that could not take it does not hold the send back.
    try {
        auto queueing = _queue.addInFlight(request);
        const StoreResult queued = co_await queueing;
        if (!queued.ok) consoleLine(QStringLiteral("Mark queue: ") + queued.error);
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Mark queue: the mark was not queued: ") + QString::fromUtf8(e.what()));
    }
    // Zero is neither 200 nor 401, so if the handler went during the queueing the mark counts as
    // undelivered and stays queued.
    int status = 0;
    if (self) {
        auto send = _send(api, request);
        status = co_await send;
        attempt.sent = true;
    }
    attempt.delivered = status == 200;
    attempt.unauthorized = status == 401;
    if (queue) {
        // Needed even when the queueing failed, because addInFlight notes the mark as in flight
        // before it stores it. Left there, the note would make resend runs pass by an equal entry
        // and keep it out of the count.
        auto settling = queue->endInFlight(request, attempt.delivered);
        const StoreResult settled = co_await settling;
        if (!settled.ok) consoleLine(QStringLiteral("Mark queue: ") + settled.error);
    }
    if (!attempt.delivered && self) {
        consoleLine(QStringLiteral("BGGTASK scheduling bg task"));
        // Not awaited: the body of scheduleTask contains no wait, so the registration has been
        // attempted by the time this call returns.
        scheduleTask();
    }
    co_return attempt;
}

QCoro::Task<> MarkHandler::scheduleTask() {
    const Platform platform = _platform;
    if (platform == Platform::DESKTOP) co_return;
    if (!_scheduler) {
        consoleLine(QStringLiteral("The background resend was not registered: no scheduler"));
        co_return;
    }
    TaskScheduler& scheduler = *_scheduler;
    OneOffTask task;
    task.uniqueName = QString::fromLatin1(kTaskName);
    task.taskName = task.uniqueName;
    task.networkConnected = true;
    task.requiresCharging = false;
    task.linearBackoff = true;
    // The units differ: the backoff is in milliseconds (900000 is 15 minutes), the initial delays
    // below are in seconds (900 is 15 minutes, 300 is 5).
    task.backoffDelayMs = 900000;
    if (platform == Platform::IOS) {
        task.initialDelayS = 900;
    } else {
        const int level = scheduler.androidApiLevel();
        consoleLine(QStringLiteral("android api %1").arg(level));
        // Level 33 still registers; from 34 on the filled task is dropped here and the mark simply
        // stays in the queue.
        if (level >= 34) co_return;
        consoleLine(QStringLiteral("BGGTASK scheduling one off bg task"));
        task.initialDelayS = 300;
    }
    if (!scheduler.registerOneOffTask(task))
        consoleLine(QStringLiteral("The background resend was not registered"));
}

}  // namespace darnovi
