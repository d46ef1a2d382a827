#include "profile/employee_fetchers.h"

#include "api/http_fetch.h"
#include "face/face_detection_service.h"
#include "face/face_net_service.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "storage/app_paths.h"
#include "storage/atomic_file.h"
#include "storage/peer_names.h"
#include "storage/user_preferences.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <exception>

namespace darnovi {

namespace {

// An image larger than this is not an employee photo; the download is cut off instead of filling memory.
constexpr qint64 kMaxImageBytes = 32 * 1024 * 1024;

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString resultText(const char* name, const std::optional<QString>& image, bool ok, bool notEmpty) {
    return QLatin1String(name) + QStringLiteral("{image: ") + image.value_or(QStringLiteral("null")) +
           QStringLiteral(", ok: ") + boolText(ok) + QStringLiteral(", notEmpty: ") + boolText(notEmpty) +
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

struct Fetched {
    QByteArray body;  // the image, when failure is empty
    QString failure;  // why there is no usable image: a status or an error name, never an address or a header
};

// A text, HTML, XML or JSON page is what a proxy, a sign-in portal or an error handler answers, never an
// image (image types, SVG's "image/svg+xml" among them, pass).
bool isPageType(const QByteArray& contentType) {
    const QByteArray type = contentType.trimmed().toLower();
    if (type.startsWith("image/")) return false;
    return type.startsWith("text/") || type.contains("json") || type.contains("html") || type.contains("xml");
}

// The one network manager of every picture fetch (photos of the profile and of marks, the QR code), living
// as long as the application: connections are kept and reused from one picture to the next.
QNetworkAccessManager& pictureNetwork() {
    static QPointer<QNetworkAccessManager> network;
    if (!network) {
        network = new QNetworkAccessManager(QCoreApplication::instance());
        checkPeerNames(*network);
    }
    return *network;
}

// GET of one image with the time-outs of every request (connect, no bytes moving, and a deadline for the whole
// call, each `timeoutMs`). The answer counts only when it is complete, 2xx, not empty, not a page and not
// larger than kMaxImageBytes. Redirects stay on the same origin when the request carries a credential, so the
// credential never goes to another host.
QCoro::Task<Fetched> fetchImage(QUrl url, RawHeaders headers, bool sameOriginOnly, int timeoutMs) {
    Fetched out;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        out.failure = QStringLiteral("not an http(s) address");
        co_return out;
    }

    HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.connectTimeoutMs = timeoutMs;
    request.receiveTimeoutMs = timeoutMs;
    request.deadlineMs = timeoutMs;
    auto sending = fetchUnlogged(pictureNetwork(), std::move(request), kMaxImageBytes,
                                 sameOriginOnly ? QNetworkRequest::SameOriginRedirectPolicy
                                                : QNetworkRequest::NoLessSafeRedirectPolicy);
    const HttpResult result = co_await sending;

    if (result.failure) {
        const TransportFailure& failure = *result.failure;
        if (failure.answer)
            out.failure = QStringLiteral("status %1").arg(failure.answer->status);
        else if (failure.kind == TransportKind::CONNECTION_TIMEOUT || failure.kind == TransportKind::SEND_TIMEOUT ||
                 failure.kind == TransportKind::RECEIVE_TIMEOUT)
            out.failure = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        else if (failure.description == answerTooLargeText(kMaxImageBytes))
            out.failure = failure.description;
        else  // the kind, not the description: Qt's error text may quote the address
            out.failure = toString(failure.kind);
        co_return out;
    }
    out.body = result.answer.body;
    QByteArray type;
    for (const auto& h : result.answer.headers)
        if (h.first.toLower() == "content-type") type = h.second;
    if (out.body.isEmpty())
        out.failure = QStringLiteral("empty answer");
    else if (isPageType(type))
        out.failure = QStringLiteral("the answer is not an image (%1)").arg(QString::fromLatin1(type));
    if (!out.failure.isEmpty()) out.body.clear();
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

QrFetcher& QrFetcher::instance() {
    static QrFetcher fetcher;
    return fetcher;
}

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
QCoro::Task<std::optional<QString>> guardedDownload(QCoro::Task<std::optional<QString>> task, QString failure) {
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
    UserPreferences prefs;
    QString base = prefs.getCurrentServer();
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    const QUrl url(base + QStringLiteral("employee-qr/") + employeeUuid);
    const std::optional<QString> token = co_await prefs.getToken();
    const RawHeaders headers{{QByteArrayLiteral("X-Access-Token"), token.value_or(QString()).toUtf8()}};
    const Fetched fetched = co_await fetchImage(url, headers, true, _timeoutMs);
    const QString failure = storeImage(path, fetched);
    if (!failure.isEmpty()) {
        consoleLine(QStringLiteral("qr download failed: ") + failure);
        co_return existingFile(path);
    }
    consoleLine(path);
    co_return path;
}

// --- Avatar ---

AvatarFetcher& AvatarFetcher::instance() {
    static AvatarFetcher fetcher;
    return fetcher;
}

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
        FaceDetectionService& detection = FaceDetectionService::instance();
        co_await detection.initialize();
        const DetectionResult found = co_await detection.getFacesFromFile(path);
        if (!found.error.isEmpty()) {
            // Nothing could be examined (no detection worker, an undecodable file).
            consoleLine(QStringLiteral("faces error = ") + found.error);
        } else {
            consoleLine(QStringLiteral("faces found = ") +
                        (found.bbox ? rectText(*found.bbox) : QStringLiteral("null")));
            if (found.bbox) {
                consoleLine(QStringLiteral("loading model for recognition"));
                FaceNetService& faceNet = FaceNetService::instance();
                faceNet.loadModel();
                const FaceStatus status = faceNet.setCurrentPredictionFile(path, *found.bbox);
                if (status.ok()) {
                    faceNet.saveCurrentPrediction(employeeUuid);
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
    co_return AvatarResult{file, !isPhone(), true};
}

QCoro::Task<std::optional<QString>> AvatarFetcher::downloadImage(QString employeeUuid, QString avatarLink,
                                                                 bool force) {
    auto task =
        guardedDownload(_downloadImage(employeeUuid, avatarLink, force), QStringLiteral("avatar download failed"));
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
    const QUrl url(avatarLink.trimmed());
    const RawHeaders noHeaders;
    auto fetching = fetchImage(url, noHeaders, false, _timeoutMs);
    const Fetched fetched = co_await fetching;
    const QString failure = storeImage(path, fetched);
    if (!failure.isEmpty()) {
        consoleLine(QStringLiteral("avatar download failed: ") + failure);
        co_return existingFile(path);
    }
    consoleLine(path);
    co_return path;
}

QCoro::Task<QByteArray> fetchPlainImage(QUrl url, int timeoutMs) {
    auto fetch = fetchImage(std::move(url), {}, false, timeoutMs > 0 ? timeoutMs : kEmployeeImageTimeoutMs);
    Fetched fetched = co_await fetch;
    if (!fetched.failure.isEmpty()) consoleLine(QStringLiteral("image download failed: ") + fetched.failure);
    co_return fetched.body;
}

}  // namespace darnovi
