#include "marks/mark_handler.h"

#include "platform/console.h"
#include "models/decode.h"

namespace darnovi {

MarkHandler& MarkHandler::instance() {
    static MarkHandler* handler = new MarkHandler(MarksDataBaseService::instance());
    return *handler;
}

MarkHandler::MarkHandler(MarksDataBaseService& store, QObject* parent) : QObject(parent), _store(store) {}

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
    if (!_store.isLoaded()) {
        const StoreResult loaded = _store.loadDB();
        if (!loaded.ok) consoleLine(QStringLiteral("Mark queue: ") + loaded.error);
    }
    co_return;
}

std::vector<MarkRequest> MarkHandler::queue() const {
    std::vector<MarkRequest> out;
    for (const auto& entry : _store.queue()) {
        Decoded<MarkRequest> request = decodeValue<MarkRequest>(entry);
        if (request) out.push_back(std::move(*request.value));
    }
    return out;
}

StoreResult MarkHandler::queueMark(const MarkRequest& request) {
    return _store.addRequest(request.toJson());
}

QCoro::Task<> MarkHandler::deleteMark(MarkRequest request) {
    const Json wanted = request.toJson();
    for (const auto& entry : _store.queue()) {
        Decoded<MarkRequest> queued = decodeValue<MarkRequest>(entry);
        if (!queued || queued.value->toJson() != wanted) continue;
        const Json raw = entry;  // the store's entry goes away with the removal
        const StoreResult removed = _store.removeRequest(raw);
        if (!removed.ok) consoleLine(QStringLiteral("Mark queue: ") + removed.error);
        break;
    }
    co_return;
}

QCoro::Task<> MarkHandler::scheduleTask() {
    co_return;
}

}  // namespace darnovi
