#include "marks/photo_capture.h"

#include "marks/mark_handler.h"

namespace darnovi {

QCoro::Task<> PhotoCapture::run() {
    _step.employeeUuid = _step.user.employee_uuid.value_or(QString());
    auto photoAndSend = photographAndSend(_step.ownEmployee());
    co_await photoAndSend;
}

QCoro::Task<> PhotoCapture::photographAndSend(UserData employee) {
    auto pause = _pause(kWebcamDelayMs);
    co_await pause;
    if (!_step.onTop()) co_return;
    auto webcam = _step.openWebcam(this, true);
    const WebcamPageResult page = co_await webcam;
    if (page.detectorUnavailable) {
        // The page has said that no face detector runs here: no mark, and no "verification failed".
        _step.close();
        co_return;
    }
    const std::optional<QString>& photo = _step.marks().photo();
    if (!photo || photo->isEmpty()) {
        _step.replaceBy(QStringLiteral("/recerror"), 1);
        co_return;
    }
    _step.sendOrAsk(employee);
}

}  // namespace darnovi
