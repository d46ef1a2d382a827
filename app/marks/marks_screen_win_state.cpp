#include "marks/marks_screen_win_state.h"

#include "face/face_detection_service.h"
#include "face/face_net_service.h"
#include "marks/mark_handler.h"
#include "state/demands_provider.h"
#include "storage/local_storage.h"
#include "storage/local_stores.h"

namespace darnovi {

MarksScreenWinState::MarksScreenWinState(QObject* parent) : MarksScreenBase(parent) {}

QCoro::Task<> MarksScreenWinState::startUpLoads() {
    // Decided before the route's argument is read: the mark counts as the user's own here.
    const std::vector<OObject>& objects = _services->demands().objects();
    if (objects.size() == 1) _object = objects.front();
    if (_geoRequired) requestPosition();
    if (marks().faceRecognitionEnabled().value_or(false) && _faceRequired) {
        _services->faceNet().loadModel();
        const StoreResult loaded = _services->storage().embeddings().loadDB();
        if (!loaded.ok) throw std::runtime_error(loaded.error.toStdString());
        auto detector = _services->faceDetection().initialize();
        co_await detector;
    } else if (_geoSendPhoto) {
        auto detector = _services->faceDetection().initialize();
        co_await detector;
    }
    ensureOpen();
}

void MarksScreenWinState::onPositionWithoutObject() {
    moveMapTo(_position->latitude, _position->longitude);
    setBottomState(BottomState::TO_ALL);
}

}  // namespace darnovi
