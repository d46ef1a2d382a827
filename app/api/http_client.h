#pragma once
// The one HTTP client of a repository: every call goes through it, with per-call time-outs, and is seen by
// the installed interceptors (the console log and the traffic inspector), which never see a secret in the
// clear.
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "models/server_error.h"

namespace darnovi {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The slowest upload a call still waits for: 16 KiB/s (about 128 kbit/s, a poor mobile uplink). An 8 MB
// photo is given 512 s to go out.
inline constexpr qint64 kUploadFloorBytesPerSecond = 16 * 1024;
// The time a body of that many bytes may take to go out at the floor rate.
int uploadAllowanceMs(qsizetype bodyBytes);

// One call and its three time-outs (0 turns one off):
//   connectTimeoutMs  until the request starts going out;
//   receiveTimeoutMs  no bytes moving for this long: while the body is handed to the connection, no upload
//                     progress (a send time-out); then no bytes of the answer (a receive time-out), counted
//                     from the end of the upload or from the last bytes received. The system's socket buffers
//                     take in a large share of a body at once and send it later, so the wait for the first
//                     bytes of the answer after a body also allows uploadAllowanceMs(body size) for them;
//   deadlineMs        no complete answer this long after the call started, however the bytes trickle
//                     (ApiClient sets the time-out plus uploadAllowanceMs(body size)).
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    bool hasBody = false;
    // A body read from this device while it goes out (a file upload), in place of `body`.
    std::shared_ptr<QIODevice> bodyDevice;
    qint64 bodySize() const { return bodyDevice ? bodyDevice->size() : body.size(); }
    // A POST or PATCH (a mark, a demand action, a new document, a personal-data request, an upload) goes out
    // at most once: when its connection closes before the answer, the call fails rather than being sent
    // again. The network layer resends other requests on a fresh connection.
    bool sentAtMostOnce() const { return hasBody && (method == "POST" || method == "PATCH"); }
    int connectTimeoutMs = 15000;
    int receiveTimeoutMs = 15000;
    int deadlineMs = 0;
    // A picture (a photo, the QR code, a document's thumbnail): the answer may not grow past this many bytes
    // (0: no bound), a 2xx answer cut short fails, and redirects stay on the same origin when asked (a
    // request that carries a credential).
    qint64 maxAnswerBytes = 0;
    bool wholeOnly = false;
    bool sameOriginOnly = false;
};

// The description of a call that ended because its answer grew past `maxAnswerBytes`.
QString answerTooLargeText(qint64 maxAnswerBytes);

// Either an answer with a status of 200-299, or the failure (which carries the answer when one came).
struct HttpResult {
    HttpAnswer answer;                        // when ok()
    std::optional<TransportFailure> failure;  // otherwise
    // The answer's body as the log and the inspector show it (masking::shownBody), when HttpClient::send
    // masked it ahead of its interceptors; masking::shownAnswerBody() reads it.
    std::optional<QByteArray> shownAnswerBody;
    // answerFingerprint of the answer's body, when HttpClient::send took it (for a long answer it masks).
    std::optional<quint64> answerFingerprint;
    bool ok() const { return !failure.has_value(); }
    // The answer, whichever way it came; null when none came.
    const HttpAnswer* anyAnswer() const {
        if (!failure) return &answer;
        return failure->answer ? &*failure->answer : nullptr;
    }
};

// The fingerprint of an answer's body: a 64-bit hash of its bytes, to tell a body seen before from a new one
// (an answer that comes again byte for byte, as a reload's that changed nothing).
quint64 answerFingerprint(const QByteArray& body);

// Sees every call on the client it is installed on. `id` ties a request to its result.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;
    virtual void onRequest(quint64 id, const HttpRequest& request) = 0;
    virtual void onResult(quint64 id, const HttpRequest& request, const HttpResult& result) = 0;
};

class WaitGate;

class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    QCoro::Task<HttpResult> send(HttpRequest request);
    // Ends every call of send() still on its way as cancelled ("the call ended with its client"); their
    // callers go on inside this call. A call a caller starts meanwhile ends the same way. The destructor
    // does it; an owner whose callers use more of it than this client does it first, while it is whole.
    void endCalls();
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
    QNetworkAccessManager& network() { return _nam; }

private:
    QNetworkAccessManager _nam;
    QSet<QNetworkReply*> _open;  // replies of send() whose caller has not gone on yet
    QSet<WaitGate*> _masking;    // calls of send() waiting for their answer's masking on the thread pool
    // The shown bodies of the last long answers masked, newest first: an answer that comes again byte for
    // byte (the market's 30 s reload of an unchanged market) is not parsed again to be masked.
    struct ShownAnswer {
        quint64 fingerprint = 0;
        qsizetype size = 0;
        QByteArray shown;
    };
    static constexpr std::size_t kShownAnswersKept = 8;
    std::deque<ShownAnswer> _shownAnswers;
    std::vector<std::shared_ptr<HttpInterceptor>> _interceptors;
    quint64 _nextId = 1;
};

// Masking of what the log and the inspector show.
namespace masking {
inline constexpr const char* kMask = "***";
// "X-Access-Token" and other credential headers.
HttpHeaders headers(const HttpHeaders& headers);
// The "token" and "access_token" query values.
QUrl url(const QUrl& url);
QString urlText(const QUrl& url);
// Members "password", "current_password", "new_password", "short_code" and "access_token" at any depth of a
// JSON body read "***"; encoded files read "<N bytes>": "photo_content_encoded" and any other text that is a
// "data:…;base64," address or 256 or more characters of the Base64 alphabet. A body that is not JSON is
// returned as it is when it is text, else it reads "<binary, N bytes>" (an image, a form with files). A body
// nested deeper than the record decoders accept (kMaxJsonDepth) is not parsed at all: it reads
// "<refused: nested deeper than N levels, M bytes>".
QByteArray jsonBody(const QByteArray& body);
// How much of a body the console and the inspector show.
inline constexpr qsizetype kShownBodyBytes = 4096;
// The masked body, at most `limit` bytes of it cut at a character boundary, followed by the note
// "… <cut: N bytes in all>" when it was longer.
QByteArray shownBody(const QByteArray& body, qsizetype limit = kShownBodyBytes);
// An answer at least this long is masked on the thread pool before the interceptors see it.
inline constexpr qsizetype kMaskOnPoolBytes = 64 * 1024;
// The shown body (kShownBodyBytes) of the result's answer, the one masked ahead when there is one; empty
// without an answer.
QByteArray shownAnswerBody(const HttpResult& result);
}  // namespace masking

// Writes each call to the console: request line, headers, body; answer headers and body; any failure. A body
// shows as masking::shownBody does.
class LoggingInterceptor : public HttpInterceptor {
public:
    void onRequest(quint64 id, const HttpRequest& request) override;
    void onResult(quint64 id, const HttpRequest& request, const HttpResult& result) override;
};

}  // namespace darnovi
