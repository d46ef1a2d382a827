#include "profile/employee_fetchers.h"

#include "api/endpoints.h"
#include "face/face_detection_service.h"
#include "face/face_net_service.h"
#include "models/json_io.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "storage/app_paths.h"
#include "storage/atomic_file.h"

#include <QFileInfo>
#include <QUrl>

#include <exception>

namespace darnovi {

// Named, not anonymous: the fetchers' tasks keep a Fetched across their waits (see "Coroutines" in
// ARCHITECTURE.md).
namespace employee_pictures {
struct Fetched {
    QByteArray body;  // the image, when failure is empty
    QString failure;  // why there is no usable image: a status or an error name, never an address or a header
};
}  // namespace employee_pictures

namespace {
using employee_pictures::Fetched;

QString resultText(const char* name, const std::optional<QString>& image, bool ok, bool notEmpty) {
    return QLatin1String(name) + QStringLiteral("{image: ") + image.value_or(QStringLiteral("null")) +
           QStringLiteral(", ok: ") + text::of(ok) + QStringLiteral(", notEmpty: ") + text::of(notEmpty) +
           QLatin1Char('}');
}

// The uuid names a file in the documents folder: only ASCII letters, digits and '-' may form that name, so
// nothing like "../" or "/" ever reaches a path.
bool isPlainUuid(const QString& uuid) {
    if (uuid.isEmpty() || uuid.size() > 64) return false;
    for (const QChar c : uuid) {
        const char16_t u = c.unicode();
        const bool plain =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
        if (!plain) return false;
    }
    return true;
}

std::optional<QString> existingFile(const QString& path) {
    if (QFileInfo(path).isFile()) return path;
    return std::nullopt;
}

QString rectText(const QRectF& r) {
    return QStringLiteral("Rect.fromLTRB(%1, %2, %3, %4)")
        .arg(r.left(), 0, 'f', 1)
        .arg(r.top(), 0, 'f', 1)
        .arg(r.right(), 0, 'f', 1)
        .arg(r.bottom(), 0, 'f', 1);
}

// The picture through the ApiClient (its console line, inspector entry, time-outs and status rule); the
// failure in a few words for the fetcher's own line.
QCoro::Task<Fetched> fetchPicture(ApiClient& api, ApiEndpoint<QByteArray> endpoint) {
    const int timeoutMs =
        endpoint.request.timeoutMs > 0 ? endpoint.request.timeoutMs : api.main().timeoutMs();
    auto running = api.run(std::move(endpoint));
    ApiResult<QByteArray> result = co_await running;
    Fetched out;
    if (result.ok()) {
        out.body = std::move(*result.value);
        co_return out;
    }
    const ApiFailure& failure = *result.failure;
    if (failure.kind != ApiFailure::TRANSPORT || !failure.transport) {
        out.failure = failure.problem;
    } else if (failure.transport->answer) {
        out.failure = QStringLiteral("status %1").arg(failure.transport->answer->status);
    } else {
        const TransportKind kind = failure.transport->kind;
        if (kind == TransportKind::CONNECTION_TIMEOUT || kind == TransportKind::SEND_TIMEOUT ||
            kind == TransportKind::RECEIVE_TIMEOUT)
            out.failure = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        else if (failure.transport->description == answerTooLargeText(kMaxPictureBytes))
            out.failure = failure.transport->description;
        else  // the kind, not the description: Qt's error text may quote the address
            out.failure = toString(kind);
    }
    co_return out;
}

// Replaces the file with the image only after a usable download; otherwise the cached file stays as it was.
// Returns the failure, empty when the file now holds the new image.
QString storeImage(const QString& path, const Fetched& fetched) {
    if (!fetched.failure.isEmpty()) return fetched.failure;
    const FileResult written = writeFileAtomically(path, fetched.body);
    return written.ok ? QString() : written.error;
}

}  // namespace

QString QrResult::toString() const {
    return resultText("QrResult", image, ok, notEmpty);
}

QString AvatarResult::toString() const {
    return resultText("AvatarResult", image, ok, notEmpty);
}

// --- QR code ---

QCoro::Task<QrResult> QrFetcher::processFace(QString employeeUuid, bool force) {
    QrResult result;
    try {
        auto task = _processFace(employeeUuid, force);
        result = co_await task;
    } catch (const std::exception& e) {
        consoleException(QString::fromLocal8Bit(e.what()));
        result = QrResult{};
    } catch (...) {
        consoleException(QStringLiteral("qr processing failed"));
        result = QrResult{};
    }
    _lastResult = result;
    co_return result;
}

QCoro::Task<QrResult> QrFetcher::_processFace(QString employeeUuid, bool force) {
    _fileExisted = false;
    auto download = _downloadImage(employeeUuid, force);
    const std::optional<QString> file = co_await download;
    if (_fileExisted) consoleLine(QStringLiteral("downloading qr"));
    // A failed download with nothing cached leaves no image to show.
    if (!file) co_return QrResult{};
    co_return QrResult{file, true, true};
}

namespace {
// A download that throws counts as failed: its text goes to the console and no file comes back.
QCoro::Task<std::optional<QString>> guardedDownload(QCoro::Task<std::optional<QString>> task,
                                                    QString failure) {
    std::optional<QString> file;
    try {
        file = co_await task;
    } catch (const std::exception& e) {
        consoleException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        consoleException(failure);
    }
    co_return file;
}
}  // namespace

QCoro::Task<std::optional<QString>> QrFetcher::downloadImage(QString employeeUuid, bool force) {
    auto task = guardedDownload(_downloadImage(employeeUuid, force), QStringLiteral("qr download failed"));
    std::optional<QString> file = co_await task;
    co_return file;
}

QCoro::Task<std::optional<QString>> QrFetcher::_downloadImage(QString employeeUuid, bool force) {
    if (!isPlainUuid(employeeUuid)) {
        consoleLine(QStringLiteral("qr refused: the employee uuid is not a plain uuid"));
        co_return std::nullopt;
    }
    const QString path = documentsDir() + QStringLiteral("/qr_") + employeeUuid;
    if (existingFile(path) && !force) {
        consoleLine(QStringLiteral("qr file already exist"));
        consoleLine(path);
        _fileExisted = true;
        co_return path;
    }

    consoleLine(QStringLiteral("qr file not found downloading from server"));
    // The server set in use (the "current_server" override when set): the token goes only to the server
    // that issued it.
    ApiEndpoint<QByteArray> qr = endpoints::employeeQr(employeeUuid);
    qr.request.within(_timeoutMs);
    auto fetching = fetchPicture(_api, std::move(qr));
    const Fetched fetched = co_await fetching;
    const QString failure = storeImage(path, fetched);
    if (!failure.isEmpty()) {
        consoleLine(QStringLiteral("qr download failed: ") + failure);
        co_return existingFile(path);
    }
    consoleLine(path);
    co_return path;
}

// --- Avatar ---

QCoro::Task<AvatarResult> AvatarFetcher::processFace(QString employeeUuid, QString avatarLink,
                                                     bool linkChanged, bool haveDescriptor) {
    AvatarResult result;
    try {
        auto task = _processFace(employeeUuid, avatarLink, linkChanged, haveDescriptor);
        result = co_await task;
    } catch (const std::exception& e) {
        consoleException(QString::fromLocal8Bit(e.what()));
        result = AvatarResult{};
    } catch (...) {
        consoleException(QStringLiteral("avatar processing failed"));
        result = AvatarResult{};
    }
    co_return result;
}

QCoro::Task<AvatarResult> AvatarFetcher::_processFace(QString employeeUuid, QString avatarLink,
                                                      bool linkChanged, bool haveDescriptor) {
    _fileExistedAndDidntChanged = false;
    _noLink = false;
    auto download = _downloadImage(employeeUuid, avatarLink, linkChanged);
    const std::optional<QString> file = co_await download;
    if (_noLink) co_return AvatarResult{};
    // A failed download goes on with the cached photo; without one there is nothing to show.
    if (!file) co_return AvatarResult{};
    if (_fileExistedAndDidntChanged && haveDescriptor) {
        consoleLine(QStringLiteral("downloading image fileExistedAndDidntChanged && haveDescriptor"));
        co_return AvatarResult{file, true, true};
    }

    const QString path = *file;
    try {
        consoleLine(QStringLiteral("_mlVisionService.initialize()"));
        // Only a phone's detection worker examines a photo file: the desktop loads no detector model for the
        // avatar (its capture screens load it when they need it).
        if (isPhone(_platform)) co_await _detection.initialize();
        const DetectionResult found = co_await _detection.getFacesFromFile(path);
        if (!found.error.isEmpty()) {
            // Nothing could be examined (no detection worker, an undecodable file).
            consoleLine(QStringLiteral("faces error = ") + found.error);
        } else {
            consoleLine(QStringLiteral("faces found = ") +
                        (found.bbox ? rectText(*found.bbox) : QStringLiteral("null")));
            if (found.bbox) {
                consoleLine(QStringLiteral("loading model for recognition"));
                _faceNet.loadModel();
                const FaceStatus status = _faceNet.setCurrentPredictionFile(path, *found.bbox);
                if (status.ok()) {
                    _faceNet.saveCurrentPrediction(employeeUuid);
                    co_return AvatarResult{file, true, true};
                }
                consoleLine(QStringLiteral("faces error = ") + status.error);
            }
        }
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("faces error = ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        consoleLine(QStringLiteral("faces error = unknown error"));
    }
    // No face (or no way to look for one): the desktop only checks that a face is present and takes the photo
    // as it is; a phone needs the face's embedding.
    consoleLine(QStringLiteral("faces error fallback to ok=false"));
    co_return AvatarResult{file, !isPhone(_platform), true};
}

QCoro::Task<std::optional<QString>> AvatarFetcher::downloadImage(QString employeeUuid, QString avatarLink,
                                                                 bool force) {
    auto task = guardedDownload(_downloadImage(employeeUuid, avatarLink, force),
                                QStringLiteral("avatar download failed"));
    std::optional<QString> file = co_await task;
    co_return file;
}

QCoro::Task<std::optional<QString>> AvatarFetcher::_downloadImage(QString employeeUuid, QString avatarLink,
                                                                  bool force) {
    if (!isPlainUuid(employeeUuid)) {
        consoleLine(QStringLiteral("avatar refused: the employee uuid is not a plain uuid"));
        co_return std::nullopt;
    }
    const QString path = documentsDir() + QLatin1Char('/') + employeeUuid;
    if (existingFile(path) && !force) {
        consoleLine(QStringLiteral("file already exist"));
        consoleLine(path);
        _fileExistedAndDidntChanged = true;
        co_return path;
    }

    consoleLine(QStringLiteral("file not found downloading from server"));
    if (avatarLink.trimmed().isEmpty()) {
        _noLink = true;
        co_return existingFile(path);
    }
    // The photo address is opened as it is, without the access token.
    auto fetching =
        fetchPicture(_api, picture(ApiRequest::at(QUrl(avatarLink.trimmed())).within(_timeoutMs)));
    const Fetched fetched = co_await fetching;
    const QString failure = storeImage(path, fetched);
    if (!failure.isEmpty()) {
        consoleLine(QStringLiteral("avatar download failed: ") + failure);
        co_return existingFile(path);
    }
    consoleLine(path);
    co_return path;
}

QCoro::Task<QByteArray> fetchPlainImage(ApiClient& api, QUrl url, int timeoutMs) {
    auto fetch = fetchPicture(api, picture(ApiRequest::at(std::move(url)).within(timeoutMs)));
    Fetched fetched = co_await fetch;
    if (!fetched.failure.isEmpty()) consoleLine(QStringLiteral("image download failed: ") + fetched.failure);
    co_return fetched.body;
}

}  // namespace darnovi
