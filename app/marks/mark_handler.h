#pragma once
// The mark in progress and the offline mark queue: the queue of undelivered MarkRequests kept in
// "marks.json", which MarkQueue (marks/mark_queue.h) owns; what the marks screens follow (whether marks count
// as made online, the user's face-recognition flag and the organisation's mark rules, which change through
// their setters, which notify); the mark in progress that travels from the marks screen through the capture
// step to the result sheet; and the send of one mark with what it gave.
#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>
#include <vector>

#include "face/camera_service.h"
#include "marks/mark_queue.h"
#include "models/mark.h"
#include "models/object.h"
#include "models/organization_settings.h"
#include "platform/platform.h"
#include "platform/position.h"

namespace darnovi {

class ApiRepoProvider;
class TaskScheduler;

class MarkHandler : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY onlineChanged)

public:
    // A handler over the given queue, which must outlive it, on `platform` (a phone registers the background
    // resend of the queue): the shell makes the engine's over the engine's queue, tests make their own.
    MarkHandler(MarkQueue& queue, Platform platform, QObject* parent = nullptr);

    // Loads the queue from "marks.json" off the UI thread (the first call per process reads the file) and
    // completes when it is loaded; never fails.
    QCoro::Task<> init();
    // Registers the background resend with the platform's scheduler: iOS, and Android up to API level 33; the
    // desktop registers nothing. A failed registration is printed, not reported.
    QCoro::Task<> scheduleTask();
    // Where the background resend is registered (the shell hands the engine's scheduler; without one nothing
    // is registered).
    void setTaskScheduler(TaskScheduler* scheduler) { _scheduler = scheduler; }
    static constexpr const char* kTaskName = "task_send_marks";

    // The offline queue: its marks, its count and its resend run.
    MarkQueue& marksStore() { return _queue; }

    // Set by the dashboard: the connectivity watch, the user's face-recognition preference and the
    // organisation's mark rules completed with their defaults. Read by the marks screens and the mark sheets.
    bool isOnline() const { return _isOnline; }
    const std::optional<bool>& faceRecognitionEnabled() const { return _faceRecognitionEnabled; }
    const std::optional<OrganizationSettings>& organizationSettings() const { return _organizationSettings; }
    void setOnline(bool value);
    void setFaceRecognitionEnabled(std::optional<bool> value);
    void setOrganizationSettings(std::optional<OrganizationSettings> value);

    // --- the mark in progress. The marks screens write it before the capture step; a retried step is built
    // from it. A new mark overwrites it; nothing else clears it. A flag still unset counts as false.
    struct InProgress {
        std::optional<CameraDescription> camera;
        std::optional<bool> isArrival;
        std::optional<bool> isFriend;
        std::optional<Position> position;
        std::optional<qint64> markTimeMs;
        std::optional<OObject> object;
        // Inside the object's geofence; none when the rules ask for no position. Kept so that a retried step
        // still sends "is_on_object".
        std::optional<bool> onObject;
    };
    const InProgress& inProgress() const { return _inProgress; }
    void setInProgress(InProgress mark) { _inProgress = std::move(mark); }
    const std::optional<CameraDescription>& camera() const { return _inProgress.camera; }
    bool isArrival() const { return _inProgress.isArrival.value_or(false); }
    bool isFriend() const { return _inProgress.isFriend.value_or(false); }
    const std::optional<Position>& position() const { return _inProgress.position; }
    const std::optional<qint64>& markTimeMs() const { return _inProgress.markTimeMs; }
    const std::optional<OObject>& object() const { return _inProgress.object; }
    const std::optional<bool>& onObject() const { return _inProgress.onObject; }

    // The Base64 JPEG photo of the mark, from the capture step or the webcam page; every send clears it.
    const std::optional<QString>& photo() const { return _photo; }
    void setPhoto(std::optional<QString> photo);

    // The request the last send built, and how that send went. lastSendOk: the server took the mark (also
    // when it refused it for good: 403 other than a password expiration, or 422; lastRefusal then holds the
    // server's message, else it is none).
    const std::optional<MarkRequest>& lastRequest() const { return _lastRequest; }
    bool lastSendOk() const { return _lastSendOk; }
    const std::optional<QString>& lastRefusal() const { return _lastRefusal; }

    // The request of the mark in progress for the employee: no "geo_data" when a coordinate is 0.0,
    // "track_time" in whole seconds, the photo as given, no "is_on_object" when onObject is none.
    static MarkRequest buildRequest(const InProgress& mark, const QString& employeeUuid,
                                    const std::optional<QString>& photo);
    // How one send of a mark ended (sendAndQueue).
    struct Attempt {
        bool sent = false;          // there was a mark in progress (an object and a time) to send
        bool delivered = false;     // lastSendOk; otherwise the mark was queued
        bool unauthorized = false;  // the server refused the access token (401): the session is over
    };
    // The one send every mark ends with (the direct send, the capture step, the face search): builds the
    // request of the mark in progress for the employee (buildRequest), keeps it as lastRequest, queues it in
    // marks.json before it leaves (MarkQueue::addInFlight, so that a program ended during the send still
    // has it), sends it, clears the photo and gives lastSendOk. A mark the server accepted leaves the queue
    // again; any other answer leaves it queued (the background resend is registered), before the caller
    // waits for anything or shows the result. No resend run sends it while this send is under way. Never
    // throws. Without an object or a time in progress nothing is sent.
    QCoro::Task<Attempt> sendAndQueue(ApiRepoProvider& api, QString employeeUuid,
                                      std::optional<QString> photo);

signals:
    void onlineChanged();
    void faceRecognitionEnabledChanged();
    void organizationSettingsChanged();
    void photoChanged();
    void lastSendChanged();

private:
    // Sends the request as the last one and keeps how it went; the answer's status.
    QCoro::Task<int> _send(ApiRepoProvider& api, MarkRequest request);

    MarkQueue& _queue;
    Platform _platform;
    bool _isOnline = true;
    std::optional<bool> _faceRecognitionEnabled;
    std::optional<OrganizationSettings> _organizationSettings;
    InProgress _inProgress;
    std::optional<QString> _photo;
    std::optional<MarkRequest> _lastRequest;
    bool _lastSendOk = false;
    std::optional<QString> _lastRefusal;
    TaskScheduler* _scheduler = nullptr;
};

}  // namespace darnovi
