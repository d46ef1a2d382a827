#include "marks/marks_screen_win_state.h"

#include "marks/mark_camera.h"
#include "marks/mark_handler.h"
#include "state/demands_provider.h"

namespace darnovi {

MarksScreenWinState::MarksScreenWinState(QObject* parent) : MarksScreenBase(parent) {}

QCoro::Task<> MarksScreenWinState::startUpLoads() {
    // Decided before the route's argument is read: the mark counts as the user's own here.
    const std::vector<OObject>& objects = _services->demands().objects();
    if (objects.size() == 1) _object = objects.front();
    if (_geoRequired) requestPosition();
    if (marks().faceRecognitionEnabled().value_or(false) && _faceRequired) {
        auto preparing = prepareFaceMatching(*_services);
        co_await preparing;
    } else if (_geoSendPhoto) {
        auto preparing = prepareFaceDetection(*_services);
        co_await preparing;
    }
    ensureOpen();
}

void MarksScreenWinState::onPositionWithoutObject() {
    moveMapTo(_position->latitude, _position->longitude);
    setBottomState(BottomState::TO_ALL);
}

}  // namespace darnovi
