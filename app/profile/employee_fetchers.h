#pragma once
// The two fetchers of employee images kept in the documents folder, one each per engine (the shell's runtime
// makes them on its repository's ApiClient and its face services, and hands them to the screens through
// AppServices):
//
//   <documents>/qr_<employee uuid>   the employee's QR code, from the REST API of the server set in use
//                                    (the "current_server" override when set; needs the access token)
//   <documents>/<employee uuid>      the employee's photo (avatar), from the address the profile names
//
// A cached image is replaced only by a complete, successful download (2xx, non-empty, not a text or JSON
// page), written atomically; a failed download prints one line and leaves the cached file as it was. Every
// download goes through the ApiClient like any other call: the console log and the inspector see it (masked),
// with the time-outs of its base (the main one) and the same status rule. An employee uuid that is not made
// of ASCII letters, digits and '-' is refused before any path is built or any request is sent. The coroutines
// never throw.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

#include "api/api_client.h"
#include "platform/platform.h"

namespace darnovi {

class FaceDetectionService;
class FaceNetService;

struct QrResult {
    std::optional<QString> image;  // path of the cached image file, none when there is none
    bool ok = false;
    bool notEmpty = false;
    // "QrResult{image: <path or null>, ok: true, notEmpty: false}"
    QString toString() const;
};

struct AvatarResult {
    std::optional<QString> image;  // path of the cached image file, none when there is none
    bool ok = false;
    bool notEmpty = false;
    // "AvatarResult{image: <path or null>, ok: true, notEmpty: false}"
    QString toString() const;
};

// One picture fetched with a plain request (no headers, the photos of marks and the profile) through `api`:
// the bytes of a complete 2xx answer that is not a page, empty on any failure. timeoutMs 0: the main base's
// time-out. Never throws.
QCoro::Task<QByteArray> fetchPlainImage(ApiClient& api, QUrl url, int timeoutMs = 0);

class QrFetcher {
public:
    explicit QrFetcher(ApiClient& api) : _api(api) {}

    // Makes sure <documentsDir()>/qr_<uuid> holds the employee's QR image; downloads when missing or force.
    // With the image in place: the file, ok and notEmpty. When the download failed and nothing is cached:
    // no image, ok and notEmpty false. The result is also kept as lastResult().
    QCoro::Task<QrResult> processFace(QString employeeUuid, bool force);
    // The file, none when there is none (a failed download keeps and returns a cached one).
    QCoro::Task<std::optional<QString>> downloadImage(QString employeeUuid, bool force);

    const std::optional<QrResult>& lastResult() const { return _lastResult; }
    bool fileExisted() const { return _fileExisted; }

    // The bound of one download (tests shorten it); 0, the default, is the main base's time-out.
    void setTimeoutMs(int ms) { _timeoutMs = ms > 0 ? ms : 0; }

private:
    QCoro::Task<QrResult> _processFace(QString employeeUuid, bool force);
    QCoro::Task<std::optional<QString>> _downloadImage(QString employeeUuid, bool force);

    ApiClient& _api;
    std::optional<QrResult> _lastResult;
    bool _fileExisted = false;
    int _timeoutMs = 0;
};

class AvatarFetcher {
public:
    // The photo's face is found by `detection` and its embedding stored by `faceNet` (the engine's; not
    // owned, they outlive the fetcher), as the device's `platform` does it.
    AvatarFetcher(ApiClient& api, FaceDetectionService& detection, FaceNetService& faceNet, Platform platform)
        : _api(api), _detection(detection), _faceNet(faceNet), _platform(platform) {}

    // Makes sure <documentsDir()>/<uuid> holds the employee's photo (downloaded again when linkChanged) and,
    // unless the unchanged photo already has a stored face embedding (haveDescriptor), finds the face in it
    // and stores its embedding. ok tells whether the photo can stand as the employee's reference: without a
    // face it can on the desktop (which only detects that a face is present) but not on a phone.
    QCoro::Task<AvatarResult> processFace(QString employeeUuid, QString avatarLink, bool linkChanged,
                                          bool haveDescriptor);
    // The file, none when there is none (a failed download keeps and returns a cached one).
    QCoro::Task<std::optional<QString>> downloadImage(QString employeeUuid, QString avatarLink, bool force);

    bool fileExistedAndDidntChanged() const { return _fileExistedAndDidntChanged; }
    bool noLink() const { return _noLink; }

    // The bound of one download (tests shorten it); 0, the default, is the main base's time-out.
    void setTimeoutMs(int ms) { _timeoutMs = ms > 0 ? ms : 0; }

private:
    QCoro::Task<AvatarResult> _processFace(QString employeeUuid, QString avatarLink, bool linkChanged,
                                           bool haveDescriptor);
    QCoro::Task<std::optional<QString>> _downloadImage(QString employeeUuid, QString avatarLink, bool force);

    ApiClient& _api;
    FaceDetectionService& _detection;
    FaceNetService& _faceNet;
    Platform _platform;
    bool _fileExistedAndDidntChanged = false;
    bool _noLink = false;
    int _timeoutMs = 0;
};

// Both fetchers of one engine, kept as long as the engine's runtime (their QObject parent).
class EmployeeImageFetchers : public QObject {
public:
    EmployeeImageFetchers(ApiClient& api, FaceDetectionService& detection, FaceNetService& faceNet,
                          Platform platform, QObject* parent)
        : QObject(parent), qr(api), avatars(api, detection, faceNet, platform) {}
    QrFetcher qr;
    AvatarFetcher avatars;
};

}  // namespace darnovi
