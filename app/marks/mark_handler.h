#pragma once
// The mark in progress and the offline mark queue. This holds the queue side: the queue of undelivered
// MarkRequests kept in "marks.json", which MarkQueue (marks/mark_queue.h) owns, and what the marks
// screens follow: whether marks count as made online, the user's face-recognition flag and the organisation's
// mark rules. Those change through their setters, which notify.
#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>
#include <vector>

#include "marks/mark_queue.h"
#include "models/mark.h"
#include "models/organization_settings.h"

namespace darnovi {

class MarkHandler : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY onlineChanged)

public:
    static MarkHandler& instance();
    // A handler over a queue of its own (tests); the process's one uses MarkQueue::instance().
    explicit MarkHandler(MarkQueue& queue, QObject* parent = nullptr);

    // Loads the queue from "marks.json" (the first call per process reads the file); never fails.
    QCoro::Task<> init();
    // The queue, oldest first, as mark requests.
    std::vector<MarkRequest> queue() const;
    // Queues an undelivered mark and rewrites the file.
    StoreResult queueMark(const MarkRequest& request);
    // Removes the queued mark equal to the given one and rewrites the file, before the call first waits.
    QCoro::Task<> deleteMark(MarkRequest request);
    // Registers the background resend with the platform's scheduler; the desktop has none.
    QCoro::Task<> scheduleTask();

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

signals:
    void onlineChanged();
    void faceRecognitionEnabledChanged();
    void organizationSettingsChanged();

private:
    MarkQueue& _queue;
    bool _isOnline = true;
    std::optional<bool> _faceRecognitionEnabled;
    std::optional<OrganizationSettings> _organizationSettings;
};

}  // namespace darnovi
