#pragma once
// The in-app HTTP traffic inspector: every call on a repository's HTTP client, recorded once with its
// request and its answer or failure, secrets and files masked (masking::jsonBody). A list model the inspector
// screen shows, newest last, bounded to the last `capacity()` calls and to kKeptBodyBytes of each body (a
// longer body is cut and says its whole length).
#include <QAbstractListModel>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

#include "api/http_client.h"
#include "platform/device_clock.h"

namespace darnovi {

struct TrafficCall {
    quint64 id = 0;  // unique within the inspector
    QString method;
    QString url;             // masked
    QString requestHeaders;  // masked, one "name: value" per line
    QByteArray requestBody;  // masked, at most kKeptBodyBytes and the note of the cut
    QDateTime started;
    std::optional<QDateTime> finished;
    int status = 0;           // 0 while pending or without an answer
    QString responseHeaders;  // masked
    QByteArray responseBody;  // masked, likewise
    QString failure;          // empty on success
    bool pending() const { return !finished.has_value(); }
};

class HttpTraffic : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        METHOD = Qt::UserRole + 1,
        URL,
        STATUS,
        REQUEST_HEADERS,
        REQUEST_BODY,
        RESPONSE_HEADERS,
        RESPONSE_BODY,
        FAILURE,
        STARTED,
        DURATION_MS,
        PENDING,
    };
    Q_ENUM(Role)

    static constexpr qsizetype kKeptBodyBytes = masking::kShownBodyBytes;

    explicit HttpTraffic(int capacity = 500, QObject* parent = nullptr);
    ~HttpTraffic() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(_calls.size()); }
    int capacity() const { return _capacity; }
    const std::deque<TrafficCall>& calls() const { return _calls; }
    Q_INVOKABLE void clear();

    // The interceptor to install on an HttpClient; it records into this inspector while the inspector lives,
    // with the times of `clock` (the client's run's, which outlives the client).
    std::shared_ptr<HttpInterceptor> interceptor(const DeviceClock& clock);

    // `at`: when the request went out, when its result came.
    void recordRequest(const void* client, quint64 id, const HttpRequest& request, const QDateTime& at);
    void recordResult(const void* client, quint64 id, const HttpRequest& request, const HttpResult& result,
                      const QDateTime& at);

signals:
    void countChanged();

private:
    struct Key {
        const void* client;
        quint64 id;
    };
    int _capacity;
    std::deque<TrafficCall> _calls;
    std::deque<Key> _keys;
    quint64 _nextId = 1;
    std::shared_ptr<HttpTraffic*> _self;
};

}  // namespace darnovi
