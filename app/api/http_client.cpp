#include "api/http_client.h"

#include "common/reply_end.h"
#include "common/wait_gate.h"
#include "models/decode.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "storage/backend_pathway.h"
#include "storage/peer_names.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QHashFunctions>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroSignal>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <regex>

namespace darnovi {

namespace {

// The time-outs of one call. One idle timer: the connect time-out until the request starts going out, then
// "no bytes for receiveMs" (upload progress while the body is sent, answer bytes after that), and one
// deadline for the whole call. Which kind a time-out is depends on how far the call got.
class CallWatch : public QObject {
public:
    CallWatch(QNetworkReply* reply, const HttpRequest& request, qint64 maxAnswerBytes = 0)
        : QObject(reply),
          _reply(reply),
          _maxRoomBytes(maxAnswerBytes > 0 ? std::min(maxAnswerBytes, kMaxRoomBytes) : kMaxRoomBytes),
          _receiveMs(request.receiveTimeoutMs),
          _bodyAllowanceMs(request.hasBody ? uploadAllowanceMs(request.bodySize()) : 0),
          _uploaded(!request.hasBody || request.bodySize() == 0) {
        // Precise: a coarse timer may fire up to 5 % early and cut a call short of the time it was given.
        _idle.setTimerType(Qt::PreciseTimer);
        _deadline.setTimerType(Qt::PreciseTimer);
        _idle.setSingleShot(true);
        connect(&_idle, &QTimer::timeout, this, [this] { expire(false); });
        _deadline.setSingleShot(true);
        connect(&_deadline, &QTimer::timeout, this, [this] { expire(true); });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            _sent = true;
            restart();
        });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 done, qint64 total) {
            if (done <= 0 || _answering) return;
            _sent = true;
            if (total > 0 && done >= total) _uploaded = true;
            restart();
        });
        const auto answered = [this] {
            _sent = true;
            _uploaded = true;
            _answering = true;
            restart();
        };
        connect(reply, &QNetworkReply::metaDataChanged, this, answered);
        connect(reply, &QNetworkReply::downloadProgress, this, answered);
        connect(reply, &QNetworkReply::sslErrors, this,
                [this](const QList<QSslError>&) { badCertificate = true; });
        // The body is taken as it comes, a piece per network event: a long answer read in one piece at its
        // end would copy megabytes on the UI thread at once.
        connect(reply, &QNetworkReply::readyRead, this, [this] { take(); });
        if (maxAnswerBytes > 0)
            connect(reply, &QNetworkReply::downloadProgress, this,
                    [this, maxAnswerBytes](qint64 received, qint64) {
                        if (received <= maxAnswerBytes || kind) return;
                        kind = TransportKind::UNKNOWN;
                        description = answerTooLargeText(maxAnswerBytes);
                        _idle.stop();
                        _deadline.stop();
                        _reply->abort();
                    });
        if (request.connectTimeoutMs > 0) _idle.start(request.connectTimeoutMs);
        if (request.deadlineMs > 0) _deadline.start(request.deadlineMs);
    }
    std::optional<TransportKind> kind;
    QString description;
    bool badCertificate = false;
    QByteArray received;  // the body so far

private:
    // Appends what came into room made beforehand: for the whole answer when its length is known, else twice
    // the room so far, so that what came before is not copied again at every piece.
    void take() {
        const qint64 available = _reply->bytesAvailable();
        if (available <= 0) return;
        if (received.capacity() - received.size() < available) {
            qint64 room = std::max<qint64>(received.size() + available, qint64(received.capacity()) * 2);
            bool known = false;
            const qint64 length = _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > room && length <= _maxRoomBytes) room = length;
            received.reserve(room);
        }
        const qsizetype at = received.size();
        received.resize(at + available);
        const qint64 read = _reply->read(received.data() + at, available);
        received.resize(at + std::max<qint64>(read, 0));
    }
    // A length header is believed up to this many bytes (and never beyond the call's own limit): a server
    // that announces more than it sends gets no large allocation for it.
    static constexpr qint64 kMaxRoomBytes = 64LL * 1024 * 1024;

    void restart() {
        if (_receiveMs <= 0) {
            _idle.stop();
            return;
        }
        // Waiting for the answer after a body: what the socket buffers took in may still be on its way.
        const bool waitingAfterBody = _uploaded && !_answering;
        _idle.start(waitingAfterBody ? _receiveMs + _bodyAllowanceMs : _receiveMs);
    }
    void expire(bool deadline) {
        if (kind) return;
        kind = !_sent       ? TransportKind::CONNECTION_TIMEOUT
               : !_uploaded ? TransportKind::SEND_TIMEOUT
                            : TransportKind::RECEIVE_TIMEOUT;
        description = deadline ? QStringLiteral("no complete answer by the deadline")
                               : QStringLiteral("no bytes within the time-out");
        _idle.stop();
        _deadline.stop();
        _reply->abort();
    }
    QNetworkReply* _reply;
    qint64 _maxRoomBytes;
    int _receiveMs;
    int _bodyAllowanceMs;
    bool _sent = false;
    bool _uploaded;
    bool _answering = false;
    QTimer _idle;
    QTimer _deadline;
};

// The body of a request that goes out at most once. The network layer resends a request whose connection
// closed before the answer, and to do so rewinds its body; this body cannot be rewound once any of it was
// handed to the connection, so the resend fails (ContentReSendError) and the call with it. A rewind before
// anything was read (a connection that failed before the request went out) is allowed.
class OnceBody final : public QIODevice {
public:
    explicit OnceBody(QByteArray bytes) : _bytes(std::move(bytes)) { open(ReadOnly | Unbuffered); }
    explicit OnceBody(std::shared_ptr<QIODevice> source) : _source(std::move(source)) {
        open(ReadOnly | Unbuffered);
        if (_source->pos() != 0) QIODevice::seek(_source->pos());
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return _source ? _source->size() : _bytes.size(); }
    bool seek(qint64 pos) override {
        if (_handedOut && pos < this->pos()) return false;
        if (_source && !_source->seek(pos)) return false;
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 n = 0;
        if (_source) {
            n = _source->read(data, maxSize);
        } else {
            n = std::min(maxSize, qint64(_bytes.size()) - pos());
            if (n > 0) std::memcpy(data, _bytes.constData() + pos(), size_t(n));
        }
        if (n > 0) _handedOut = true;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _bytes;
    std::shared_ptr<QIODevice> _source;
    bool _handedOut = false;
};

TransportKind kindOf(QNetworkReply::NetworkError e, bool badCertificate) {
    if (badCertificate || e == QNetworkReply::SslHandshakeFailedError) return TransportKind::BAD_CERTIFICATE;
    switch (e) {
        case QNetworkReply::OperationCanceledError:
            return TransportKind::CANCELLED;
        case QNetworkReply::TimeoutError:
            return TransportKind::RECEIVE_TIMEOUT;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ContentReSendError:  // closed before the answer, and not to be sent again
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return TransportKind::CONNECTION_ERROR;
        default:
            return TransportKind::UNKNOWN;
    }
}

HttpResult resultOf(QNetworkReply* reply, CallWatch* watch) {
    HttpResult result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (watch && watch->kind) {
        result.failure = TransportFailure::noAnswer(*watch->kind, watch->description);
    } else if (status.isValid()) {
        HttpAnswer answer;
        answer.status = status.toInt();
        if (watch) answer.body = std::move(watch->received);
        answer.body.append(reply->readAll());
        for (const auto& pair : reply->rawHeaderPairs()) answer.headers.append(pair);
        if (answer.status < 200 || answer.status > 299)
            result.failure = TransportFailure::badResponse(answer.status, answer.body, answer.headers);
        else
            result.answer = std::move(answer);
    } else {
        const bool refusedName = peerNameRefused(reply);
        const bool badCertificate = (watch && watch->badCertificate) || refusedName;
        const QString description =
            refusedName ? QStringLiteral("the server's certificate names another host")
            : reply->error() == QNetworkReply::ContentReSendError
                ? QStringLiteral("connection closed before the answer; not sent again")
                : reply->errorString();
        result.failure = TransportFailure::noAnswer(kindOf(reply->error(), badCertificate), description);
    }
    return result;
}

// Waits for the reply under the call's time-outs and reads its result; a reply that went with its network
// manager ends as a cancelled call. With `wholeOnly`, a 2xx answer cut short (the connection lost in the
// middle of the body) is a failure too. `request` is read before the first wait only. `open`, when given,
// holds the reply while it is awaited.
QCoro::Task<HttpResult> awaitResult(QNetworkReply* reply, HttpRequest request, qint64 maxAnswerBytes = 0,
                                    bool wholeOnly = false, QSet<QNetworkReply*>* open = nullptr) {
    auto* watch = new CallWatch(reply, request, maxAnswerBytes);
    QPointer<QNetworkReply> guard(reply);
    if (!reply->isFinished()) {
        // The answer goes on from the event loop; a reply destroyed with its client (endCalls) ends the call
        // at once: at the end of a program no event loop runs again, and the caller would stay suspended.
        if (open) open->insert(reply);
        auto ending = replyEnded(reply);
        co_await ending;
        if (open) open->remove(reply);
    }
    HttpResult result;
    if (guard) {
        result = resultOf(reply, watch);
        if (wholeOnly && result.ok() && reply->error() != QNetworkReply::NoError)
            result.failure = TransportFailure::noAnswer(kindOf(reply->error(), watch->badCertificate),
                                                        QStringLiteral("the answer was cut short"));
        reply->deleteLater();
    } else {
        result.failure = TransportFailure::noAnswer(TransportKind::CANCELLED,
                                                    QStringLiteral("the call ended with its client"));
    }
    co_return result;
}

}  // namespace

QString answerTooLargeText(qint64 maxAnswerBytes) {
    return QStringLiteral("the answer is larger than %1 bytes").arg(maxAnswerBytes);
}

int uploadAllowanceMs(qsizetype bodyBytes) {
    if (bodyBytes <= 0) return 0;
    const qint64 ms = qint64(bodyBytes) * 1000 / kUploadFloorBytesPerSecond;
    return static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max() / 2));
}

HttpClient::HttpClient(QObject* parent) : QObject(parent) {
    _nam.setAutoDeleteReplies(false);
    _nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    checkPeerNames(_nam);
}

HttpClient::~HttpClient() {
    endCalls();
}

void HttpClient::endCalls() {
    // Destroying a reply resumes its caller at once (send() below), which takes it out of the set.
    while (!_open.isEmpty()) delete *_open.cbegin();
    // A call whose answer is being masked goes on with it as soon as the masking ends.
    while (!_masking.isEmpty()) (*_masking.cbegin())->finishNow();
}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
    if (interceptor) _interceptors.push_back(std::move(interceptor));
}

QCoro::Task<HttpResult> HttpClient::send(HttpRequest request) {
    const quint64 id = _nextId++;
    const auto interceptors = _interceptors;  // calls keep the set they started with
    for (const auto& i : interceptors) i->onRequest(id, request);

    ensureNetworkSettings();
    QNetworkRequest nr(request.url);
    for (const auto& h : request.headers) nr.setRawHeader(h.first, h.second);
    nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (request.sameOriginOnly)
        nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (request.sentAtMostOnce()) {
        QIODevice* body = request.bodyDevice ? new OnceBody(request.bodyDevice) : new OnceBody(request.body);
        reply = _nam.sendCustomRequest(nr, request.method, body);
        body->setParent(reply);  // read until the reply ends, and gone with it
    } else if (request.bodyDevice) {
        reply = _nam.sendCustomRequest(nr, request.method, request.bodyDevice.get());
    } else if (request.hasBody) {
        reply = _nam.sendCustomRequest(nr, request.method, request.body);
    } else {
        reply = _nam.sendCustomRequest(nr, request.method);
    }
    auto waiting = awaitResult(reply, request, request.maxAnswerBytes, request.wholeOnly, &_open);
    HttpResult result = co_await waiting;
    const HttpAnswer* answer = result.anyAnswer();
    // The pieces a large answer came in (the network thread's buffers, the body grown as it arrived) are
    // free space of the arenas now; an unchanged reload reads nothing, so no decoding hands them back.
    if (answer && answer->body.size() >= kLargeAnswerBytes) returnFreedHeapLater();
    const bool longAnswer =
        !interceptors.empty() && answer && answer->body.size() >= masking::kMaskOnPoolBytes;
    const quint64 fingerprint = longAnswer ? answerFingerprint(answer->body) : 0;
    if (longAnswer) {
        result.answerFingerprint = fingerprint;
        const auto seen = std::find_if(_shownAnswers.begin(), _shownAnswers.end(), [&](const ShownAnswer& s) {
            return s.fingerprint == fingerprint && s.size == answer->body.size();
        });
        if (seen != _shownAnswers.end()) result.shownAnswerBody = seen->shown;
    }
    if (longAnswer && !result.shownAnswerBody) {
        // Parsing a long answer to mask it takes long: it is done on the thread pool, the caller waiting for
        // it as it waits for the answer (the interceptors see a call before its caller goes on).
        QFuture<QByteArray> shown =
            QtConcurrent::run([body = answer->body] { return masking::shownBody(body); });
        WaitGate masked;
        auto* watch = new QFutureWatcher<QByteArray>(&masked);
        connect(watch, &QFutureWatcherBase::finished, &masked, [&masked] { masked.finish(); });
        watch->setFuture(shown);
        _masking.insert(&masked);
        auto ended = masked.ended();
        co_await ended;
        // Here the client is still whole: the event loop went on with this call, or endCalls() did.
        _masking.remove(&masked);
        result.shownAnswerBody = shown.result();
        _shownAnswers.push_front({fingerprint, answer->body.size(), *result.shownAnswerBody});
        if (_shownAnswers.size() > kShownAnswersKept) _shownAnswers.pop_back();
    }
    for (const auto& i : interceptors) i->onResult(id, request, result);
    co_return result;
}

quint64 answerFingerprint(const QByteArray& body) {
    return quint64(qHash(body, size_t(0x9e3779b97f4a7c15ULL)));
}

namespace masking {

namespace {
bool isSecretHeader(const QByteArray& name) {
    static const QList<QByteArray> secret = {"x-access-token", "authorization", "cookie", "set-cookie"};
    return secret.contains(name.toLower());
}
bool isSecretKey(const std::string& key) {
    return key == "password" || key == "current_password" || key == "new_password" || key == "short_code" ||
           key == "access_token" || key == "token";
}
// Members that carry a file as Base64 (the face photo of a mark), shown as their length whatever they hold.
bool isBinaryKey(const std::string& key) {
    return key == "photo_content_encoded";
}
// A text that can only be encoded bytes: a "data:…;base64," address, or a long run of the Base64 alphabet.
bool looksEncoded(const std::string& text) {
    if (text.rfind("data:", 0) == 0 && text.find(";base64,") != std::string::npos) return true;
    if (text.size() < 256) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=' || c == '-' ||
               c == '_' || c == '\r' || c == '\n';
    });
}
std::string lengthText(std::size_t bytes) {
    return "<" + std::to_string(bytes) + " bytes>";
}
// A text that lengthText() wrote: masking a masked body leaves it as it is.
bool isLengthText(const std::string& text) {
    static const std::regex shape("<[0-9]+ bytes>");
    return text.size() < 32 && std::regex_match(text, shape);
}
// The masked JSON text of a body, written as the parser reads it, so that no tree of the body is made (a
// market's answer of 17 MB stood as ~150 MB of tree only to show its first 4 KB): the first `keep` bytes of
// the text and its whole length. The text is what dump() of the parsed body writes once masked: members
// "password" and the like read "***" (null stays null), a file member reads its length, and so does any
// text that looks encoded. (A key given twice in one object is written twice; the tree would keep one.)
class MaskingWriter {
public:
    using Json = nlohmann::ordered_json;

    explicit MaskingWriter(qsizetype keep) : _keep(keep) {}

    QByteArray head;
    qsizetype total = 0;

    bool null() { return _scalar("null", true); }
    bool boolean(bool v) { return _scalar(v ? "true" : "false"); }
    bool number_integer(Json::number_integer_t v) { return _scalar(Json(v).dump()); }
    bool number_unsigned(Json::number_unsigned_t v) { return _scalar(Json(v).dump()); }
    bool number_float(Json::number_float_t v, const std::string&) { return _scalar(Json(v).dump()); }
    bool string(std::string& v) {
        if (_skip > 0) return true;
        const bool asLength = _member == Member::BINARY ? !isLengthText(v) : looksEncoded(v);
        return _scalar(Json(asLength ? lengthText(v.size()) : v).dump());
    }
    bool binary(Json::binary_t&) { return _scalar("null"); }  // not in JSON text
    bool start_object(std::size_t) { return _open(false); }
    bool end_object() { return _close('}'); }
    bool start_array(std::size_t) { return _open(true); }
    bool end_array() { return _close(']'); }
    bool key(std::string& k) {
        if (_skip > 0) return true;
        if (_levels.back().count++ > 0) _write(",");
        _write(Json(k).dump());
        _write(":");
        _member = isSecretKey(k) ? Member::SECRET : isBinaryKey(k) ? Member::BINARY : Member::PLAIN;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class Member { PLAIN, SECRET, BINARY };
    struct Level {
        bool list;
        int count;  // the elements or members written so far
    };

    // The start of a value: the comma before a list's element; the member's kind is spent with it.
    Member _beginValue() {
        if (!_levels.empty() && _levels.back().list && _levels.back().count++ > 0) _write(",");
        return std::exchange(_member, Member::PLAIN);
    }
    bool _scalar(std::string_view text, bool isNull = false) {
        if (_skip > 0) return true;
        _write(_beginValue() == Member::SECRET && !isNull ? std::string_view("\"***\"") : text);
        return true;
    }
    bool _open(bool list) {
        if (_skip > 0) {
            ++_skip;
            return true;
        }
        if (_beginValue() == Member::SECRET) {  // the whole value reads "***"
            _write("\"***\"");
            _skip = 1;
            return true;
        }
        _write(list ? "[" : "{");
        _levels.push_back({list, 0});
        return true;
    }
    bool _close(char bracket) {
        if (_skip > 0) {
            --_skip;
            return true;
        }
        _levels.pop_back();
        _write(std::string_view(&bracket, 1));
        return true;
    }
    void _write(std::string_view text) {
        total += qsizetype(text.size());
        const qsizetype room = _keep - head.size();
        if (room > 0) head.append(text.data(), std::min(qsizetype(text.size()), room));
    }

    qsizetype _keep;
    std::vector<Level> _levels;
    Member _member = Member::PLAIN;
    int _skip = 0;  // the levels open inside a masked member's value
};

// Bytes that are no text: not UTF-8, or control characters other than tab and line ends.
bool isBinary(const QByteArray& body) {
    for (const char c : body) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f) return true;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8.decode(body));
    return utf8.hasError();
}
// The body as the log shows it (see jsonBody), its first `keep` bytes and its whole length.
struct ShownText {
    QByteArray head;
    qsizetype total = 0;
};
ShownText maskedBody(const QByteArray& body, qsizetype keep) {
    auto whole = [keep](const QByteArray& text) { return ShownText{text.left(keep), text.size()}; };
    if (body.isEmpty()) return whole(body);
    // The depth is counted before anything is parsed, since the parser recurses once per level; whatever the
    // body opens with (the parser passes over a byte-order mark, for one).
    const std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
    if (json::nestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth)
        return whole(QStringLiteral("<refused: nested deeper than %1 levels, %2 bytes>")
                         .arg(kMaxJsonDepth)
                         .arg(body.size())
                         .toUtf8());
    MaskingWriter writer(keep);
    if (nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &writer))
        return ShownText{std::move(writer.head), writer.total};
    // An image, a multipart form with files, any other file: only its length.
    if (isBinary(body)) return whole(QStringLiteral("<binary, %1 bytes>").arg(body.size()).toUtf8());
    return whole(body);
}
}  // namespace

HttpHeaders headers(const HttpHeaders& in) {
    HttpHeaders out = in;
    for (auto& h : out)
        if (isSecretHeader(h.first)) h.second = kMask;
    return out;
}

QUrl url(const QUrl& in) {
    QUrl out = in;
    QUrlQuery query(in);
    bool changed = false;
    auto items = query.queryItems(QUrl::FullyEncoded);
    for (auto& item : items) {
        const QString key = item.first.toLower();
        if (key == QLatin1String("token") || key == QLatin1String("access_token")) {
            item.second = QString::fromLatin1(kMask);
            changed = true;
        }
    }
    if (changed) {
        QUrlQuery masked;
        masked.setQueryItems(items);
        out.setQuery(masked);
    }
    return out;
}

QString urlText(const QUrl& in) {
    return url(in).toString(QUrl::RemoveUserInfo);
}

QByteArray jsonBody(const QByteArray& body) {
    return maskedBody(body, std::numeric_limits<qsizetype>::max()).head;
}

QByteArray shownBody(const QByteArray& body, qsizetype limit) {
    // One byte more than is shown: whether the cut falls inside a character.
    const qsizetype keep = qMax<qsizetype>(limit, 0) + 1;
    const ShownText masked = maskedBody(body, keep);
    if (masked.total <= limit) return masked.head;
    qsizetype end = qMax<qsizetype>(limit, 0);
    while (end > 0 && (static_cast<unsigned char>(masked.head[end]) & 0xC0) == 0x80)
        --end;  // inside a character
    return masked.head.left(end) + QStringLiteral("… <cut: %1 bytes in all>").arg(masked.total).toUtf8();
}

QByteArray shownAnswerBody(const HttpResult& result) {
    if (result.shownAnswerBody) return *result.shownAnswerBody;
    const HttpAnswer* answer = result.anyAnswer();
    return answer ? shownBody(answer->body) : QByteArray();
}

}  // namespace masking

void LoggingInterceptor::onRequest(quint64, const HttpRequest& request) {
    QString h;
    for (const auto& p : masking::headers(request.headers))
        h += QString::fromLatin1(p.first + ": " + p.second + "; ");
    consoleLine(QStringLiteral("*** Request *** %1 %2")
                    .arg(QString::fromLatin1(request.method), masking::urlText(request.url)));
    consoleLine(QStringLiteral("headers: %1").arg(h));
    if (request.bodyDevice)
        consoleLine(QStringLiteral("data: <%1 bytes streamed>").arg(request.bodySize()));
    else if (request.hasBody)
        consoleLine(QStringLiteral("data: %1").arg(QString::fromUtf8(masking::shownBody(request.body))));
}

void LoggingInterceptor::onResult(quint64, const HttpRequest& request, const HttpResult& result) {
    if (const HttpAnswer* answer = result.anyAnswer()) {
        QString h;
        for (const auto& p : masking::headers(answer->headers))
            h += QString::fromLatin1(p.first + ": " + p.second + "; ");
        consoleLine(
            QStringLiteral("*** Response *** %1 %2").arg(answer->status).arg(masking::urlText(request.url)));
        consoleLine(QStringLiteral("headers: %1").arg(h));
        consoleLine(QStringLiteral("body: %1").arg(QString::fromUtf8(masking::shownAnswerBody(result))));
    }
    if (result.failure)
        consoleLine(QStringLiteral("*** Error *** %1: %2")
                        .arg(masking::urlText(request.url), result.failure->toString()));
}

}  // namespace darnovi
