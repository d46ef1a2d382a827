#pragma once
// Desktop: the webcam page takes the mark's photo (no face is matched here: the photo is the check), then
// the mark is sent for the user (run) or for a colleague found by code (photographAndSend). A page that
// closes without a photo ends on "/recerror" 1; a page that found no face detector closes the step.
#include "marks/capture_mode.h"

namespace darnovi {

class PhotoCapture : public CaptureMode {
    Q_OBJECT
public:
    using CaptureMode::CaptureMode;
    QCoro::Task<> run() override;
    QCoro::Task<> photographAndSend(UserData employee) override;
};

}  // namespace darnovi
