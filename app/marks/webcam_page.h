#pragma once
// How the capture step uses the desktop webcam page: open it over the current screen in photo or QR mode and
// wait until it closes.
//
//     auto opening = openWebcamPage(services.navigator(), WebcamPageMode::PHOTO);
//     const WebcamPageResult page = co_await opening;
//     if (page.photo.isEmpty()) ... // closed before a face was seen
//
// The wait ends when the page closes by itself, by the user or because a route replaced it.
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

namespace darnovi {

class Navigator;

enum class WebcamPageMode { PHOTO, QR };

struct WebcamPageResult {
    QString code;   // QR mode: the code read or typed; empty when the page closed without one
    QString photo;  // photo mode: the mark photo, Base64 of a JPEG; empty when none was taken
    bool detectorUnavailable = false;  // photo mode: the page found that no face detector can run
};

inline constexpr const char* kWebcamRoute = "/webcamera";

// The route argument of a mode.
QVariant webcamPageArgument(WebcamPageMode mode);
// What the page closed with, read from its result.
WebcamPageResult webcamPageResult(WebcamPageMode mode, const QVariant& result);

QCoro::Task<WebcamPageResult> openWebcamPage(Navigator& navigator, WebcamPageMode mode);

}  // namespace darnovi
