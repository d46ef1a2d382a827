#include "marks/mark_handler.h"

#include "platform/console.h"

namespace darnovi {

MarkHandler& MarkHandler::instance() {
    static MarkHandler* handler = new MarkHandler(MarkQueue::instance());
    return *handler;
}

MarkHandler::MarkHandler(MarkQueue& queue, QObject* parent) : QObject(parent), _queue(queue) {}

void MarkHandler::setOnline(bool value) {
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
    const bool same = value.has_value() == _organizationSettings.has_value() &&
                      (!value || value->toJson() == _organizationSettings->toJson());
    if (same) return;
    _organizationSettings = std::move(value);
    emit organizationSettingsChanged();
}

QCoro::Task<> MarkHandler::init() {
    _queue.load();
    co_return;
}

std::vector<MarkRequest> MarkHandler::queue() const {
    return _queue.marks();
}

StoreResult MarkHandler::queueMark(const MarkRequest& request) {
    return _queue.add(request);
}

QCoro::Task<> MarkHandler::deleteMark(MarkRequest request) {
    const StoreResult removed = _queue.remove(request);
    if (!removed.ok) consoleLine(QStringLiteral("Mark queue: ") + removed.error);
    co_return;
}

QCoro::Task<> MarkHandler::scheduleTask() {
    co_return;
}

}  // namespace darnovi
