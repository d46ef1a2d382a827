#pragma once
// The one request path of a repository. ApiClient owns the shared HTTP client (and the logging and inspector
// interceptors on it), the bases (main, documents, and the current-server base read at call time), the
// reading of the access token, the time-outs and the deadline of each call; it sends an ApiEndpoint and hands
// back an ApiResult, printing the console line of a failure once. A call without a 2xx answer, whichever way
// it was sent (run, keep), takes one road (_exchange, then _failed for one that went out): its console line,
// and for a long refusal its ServerError read and its texts cut on the thread pool. A 2xx answer that does
// not decode prints its line where it is read (_read), whether run() reads it or a kept answer is read later.
//
// Time-outs of a call (HttpRequest): the base's time-out as connect time-out and as "no bytes for that long"
// (upload progress while the body goes out, answer bytes after it), and an overall deadline: the base's
// time-out plus the time the body needs at the floor rate (kUploadFloorBytesPerSecond, 16 KiB/s), after which
// the call ends as a time-out however the bytes trickle. The documents base keeps its own 350 s.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "api/api_result.h"
#include "api/endpoint.h"
#include "api/http_client.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "storage/secure_store.h"

namespace darnovi {

class DeviceClock;
class LocalStorage;

// One base URL over the shared HTTP client, with its time-out.
class RestClient {
public:
    RestClient(HttpClient* client, int timeoutMs, QString baseUrl);

    HttpClient* httpClient() const { return _client; }
    const QString& baseUrl() const { return _baseUrl; }
    int timeoutMs() const { return _timeoutMs; }

    // A request to base + path (one slash at the seam) with the query items in order; values are
    // percent-encoded. Connect and receive time-outs are the base's, the deadline that of a call without
    // body.
    HttpRequest request(const QByteArray& method, const QString& path,
                        const QList<QPair<QString, QString>>& query = {}) const;

private:
    HttpClient* _client;
    int _timeoutMs;
    QString _baseUrl;
};

// An answer taken as it came, not read yet (ApiClient::keep): the caller reads it (ApiClient::read) only when
// it wants its value, for instance only when its fingerprint is not that of the body it read last time. A
// kept answer made without a request (ready) holds its value and the fingerprint 0.
template <class T>
class KeptAnswer {
public:
    static KeptAnswer ready(T value) { return KeptAnswer(std::make_shared<const T>(std::move(value))); }

    quint64 fingerprint() const { return _fingerprint; }

private:
    friend class ApiClient;
    KeptAnswer(HttpAnswer answer, std::function<Decoded<T>(const HttpAnswer&)> decode, bool onPool,
               quint64 fingerprint)
        : _answer(std::make_shared<const HttpAnswer>(std::move(answer))),
          _decode(std::move(decode)),
          _onPool(onPool),
          _fingerprint(fingerprint) {}
    explicit KeptAnswer(std::shared_ptr<const T> value) : _value(std::move(value)) {}

    std::shared_ptr<const HttpAnswer> _answer;  // shared: its reading may run on after the caller went
    std::function<Decoded<T>(const HttpAnswer&)> _decode;
    bool _onPool = false;
    quint64 _fingerprint = 0;
    std::shared_ptr<const T> _value;
};

class ApiClient {
public:
    static constexpr int kMainTimeoutMs = 15000;
    static constexpr int kDocsTimeoutMs = 350000;

    // Time-outs from PELWICK_MAIN_TIMEOUT_MS / PELWICK_DOCS_TIMEOUT_MS when set, else the defaults; the bases
    // are built at once. `storage`: the run's stores, whose session holds the inspector the calls are
    // recorded into, with the times of `clock` (the run's device clock).
    ApiClient(LocalStorage& storage, const DeviceClock& clock);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // (Re)builds the main and documents bases from the current server overrides with the current time-outs.
    // The logging and inspector interceptors are installed on the HTTP client the first time.
    void rebuildBases();
    // 0 restores a default; applied by the next rebuildBases.
    void setTimeouts(int mainMs, int docsMs);

    const RestClient& main() const { return *_main; }
    const RestClient& documents() const { return *_documents; }
    HttpClient& http() { return *_http; }

    // The call's deadline: the time-out plus the time `bodyBytes` take at the floor rate.
    static int deadlineFor(int timeoutMs, qsizetype bodyBytes);

    // The HTTP request an ApiRequest becomes, with the given token (none: no "X-Access-Token" header).
    HttpRequest build(const ApiRequest& request, const std::optional<QString>& token) const;

    // The stored access token (read from memory once known; the secure store is waited for at most
    // kSecureReadWaitMs): FAILED when the store refused or did not answer in time.
    QCoro::Task<SecureRead> storedToken();

    // Sends the endpoint (unless it cannot be made) and reads its answer. A request that carries the stored
    // token is not sent when the token cannot be read (a call without the token would end the session).
    template <class T>
    QCoro::Task<ApiResult<T>> run(ApiEndpoint<T> endpoint) {
        auto exchange = _exchange(std::move(endpoint.request));
        Exchange done = co_await exchange;
        if (done.failure) co_return ApiResult<T>::failed(std::move(*done.failure));
        if (!endpoint.decodeOnPool) co_return _read<T>(done.http.answer, endpoint.decode);
        auto reading = read(KeptAnswer<T>(done.http.answer, std::move(endpoint.decode), true, 0));
        ApiResult<T> result = co_await reading;
        co_return result;
    }

    // Sends the endpoint as run() does and keeps its answer unread: a failure comes back as run() gives it
    // (its console line printed, a long refusal's ServerError read on the thread pool), a 2xx answer as a
    // KeptAnswer.
    template <class T>
    QCoro::Task<ApiResult<KeptAnswer<T>>> keep(ApiEndpoint<T> endpoint) {
        using Kept = KeptAnswer<T>;
        auto exchange = _exchange(std::move(endpoint.request));
        Exchange done = co_await exchange;
        if (done.failure) co_return ApiResult<Kept>::failed(std::move(*done.failure));
        co_return _read<Kept>(done.http.answer, [&endpoint, &done](const HttpAnswer& answer) {
            // A long answer's fingerprint was taken by the HTTP client already.
            const quint64 fingerprint =
                done.http.answerFingerprint ? *done.http.answerFingerprint : answerFingerprint(answer.body);
            Decoded<Kept> kept;
            kept.value = Kept(answer, std::move(endpoint.decode), endpoint.decodeOnPool, fingerprint);
            return kept;
        });
    }

    // Reads a kept answer as run() reads the answer of its endpoint (on the thread pool when the endpoint
    // says so); an answer that does not decode is a failure with its console line.
    template <class T>
    static QCoro::Task<ApiResult<T>> read(KeptAnswer<T> kept) {
        if (kept._value) {
            ApiResult<T> r;
            r.value = *kept._value;
            co_return r;
        }
        if (!kept._onPool) co_return _read<T>(*kept._answer, kept._decode);
        // The reading gets its own copies: it may run on after this call's caller is gone.
        struct Reading {
            std::shared_ptr<const HttpAnswer> answer;
            std::function<Decoded<T>(const HttpAnswer&)> decode;
            Decoded<T> decoded;
        };
        auto reading = std::make_shared<Reading>(Reading{kept._answer, std::move(kept._decode), {}});
        const bool large = kept._answer->body.size() >= kLargeAnswerBytes;
        auto decoding = _onPool([reading] { reading->decoded = reading->decode(*reading->answer); });
        co_await decoding;
        // The decoding's scratch and, later, what the result replaces go back to the system a moment after
        // the last of them is freed.
        if (large) returnFreedHeapLater();
        co_return _read<T>(*reading->answer,
                           [reading](const HttpAnswer&) { return std::move(reading->decoded); });
    }

private:
    // What a request became: the 2xx answer, or the failure (its console line printed).
    struct Exchange {
        HttpResult http;
        std::optional<ApiFailure> failure;
    };
    // Makes and sends the request; a request that cannot be made (or whose token cannot be read) is not
    // sent. The one road of every failure of a call: see _failed.
    QCoro::Task<Exchange> _exchange(ApiRequest request);
    // A call that got no 2xx answer: its console line, printed once, and for a long refusal (a message of a
    // megabyte) its ServerError, read on the thread pool as a long answer is read into its records and its
    // texts cut there (ApiFailure::refusalError), so that the caller's UI thread neither parses nor carries
    // them.
    static QCoro::Task<ApiFailure> _failed(TransportFailure failure);
    // Runs the work on the thread pool; completes on the calling thread when it has run.
    static QCoro::Task<> _onPool(std::function<void()> work);

    static ApiFailure _notSent(const QString& problem) {
        ApiFailure f;
        f.kind = ApiFailure::NOT_SENT;
        f.problem = problem;
        consoleException(f.toString());
        return f;
    }

    // Reads a 2xx answer; one that does not decode is a failure with its console line.
    template <class T, class Fn>
    static ApiResult<T> _read(const HttpAnswer& answer, const Fn& decodeFn) {
        Decoded<T> decoded = decodeFn(answer);
        if (!decoded) {
            ApiFailure f;
            f.kind = ApiFailure::UNDECODABLE;
            f.problem = decoded.error;
            f.status = answer.status;
            consoleException(f.toString());
            return ApiResult<T>::failed(std::move(f));
        }
        ApiResult<T> r;
        r.value = std::move(decoded.value);
        r.status = answer.status;
        r.headers = answer.headers;
        return r;
    }

    LocalStorage& _storage;
    const DeviceClock& _clock;
    std::unique_ptr<HttpClient> _http;
    std::unique_ptr<RestClient> _main;
    std::unique_ptr<RestClient> _documents;
    bool _interceptorsInstalled = false;
    int _mainTimeoutMs = kMainTimeoutMs;
    int _docsTimeoutMs = kDocsTimeoutMs;
};

}  // namespace darnovi
