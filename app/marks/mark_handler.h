#pragma once
// The mark in progress and the offline mark queue. This holds the queue side: the queue of undelivered
// MarkRequests kept in "marks.json" (MarksDataBaseService), loaded once per process, and what the marks
// screens follow: whether marks count as made online, the user's face-recognition flag and the organisation's
// mark rules. Those change through their setters, which notify.
#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>
#include <vector>

#include "models/mark.h"
#include "models/organization_settings.h"
#include "storage/local_stores.h"

namespace darnovi {

class MarkHandler : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY onlineChanged)

public:
    static MarkHandler& instance();
    // A handler over its own store (tests); the process's one uses MarksDataBaseService::instance().
    explicit MarkHandler(MarksDataBaseService& store, QObject* parent = nullptr);

    // Loads the queue from "marks.json" (the first call per process reads the file); never fails.
    QCoro::Task<> init();
    // The queue, oldest first, as mark requests (entries that do not read as one are left out).
    std::vector<MarkRequest> queue() const;
    // Queues an undelivered mark and rewrites the file.
    StoreResult queueMark(const MarkRequest& request);
    // Removes the queued mark equal to the given one and rewrites the file, before the call first waits.
    QCoro::Task<> deleteMark(MarkRequest request);
    // Registers the background resend with the platform's scheduler; the desktop has none.
    QCoro::Task<> scheduleTask();

    MarksDataBaseService& store() { return _store; }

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
    MarksDataBaseService& _store;
    bool _isOnline = true;
    std::optional<bool> _faceRecognitionEnabled;
    std::optional<OrganizationSettings> _organizationSettings;
};

}  // namespace darnovi
