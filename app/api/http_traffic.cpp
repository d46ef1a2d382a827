/*
 * Keeps a bounded record of HTTP calls as a list model. An interceptor passes on each request and
 * result with the clock's time: the request appends a pending row, and the result later completes
 * that same row. Rows and their keys sit in two deques that must change together, since one index
 * serves both. URLs, headers and bodies are masked as they are recorded, so the model never holds
 * their raw form.
 */
#include "api/http_traffic.h"

#include "common/shown_text.h"
#include "storage/session.h"

namespace darnovi {

namespace {

QString headerText(const HttpHeaders& headers) {
    QString out;
    for (const auto& h : masking::headers(headers)) {
        if (!out.isEmpty()) out += QLatin1Char('\n');
        out += QString::fromLatin1(h.first) + QStringLiteral(": ") + QString::fromUtf8(h.second);
    }
    return out;
}

// A masked body as the inspector keeps it: at most kKeptBodyBytes with the whole length said.
QByteArray keptBody(const QByteArray& body) {
    return masking::shownBody(body, HttpTraffic::kKeptBodyBytes);
}

// Reaches the inspector through a shared pointer to a pointer, because a client may keep the
// interceptor longer than the inspector lives; once the inner pointer is null, both calls do
// nothing. The clock is held by reference and must outlive this object.
class InspectorInterceptor : public HttpInterceptor {
public:
    InspectorInterceptor(std::shared_ptr<HttpTraffic*> target, const DeviceClock& clock)
        : _target(std::move(target)), _clock(clock) {}
    void onRequest(quint64 id, const HttpRequest& request) override {
        if (*_target) (*_target)->recordRequest(this, id, request, _clock.now());
    }
    void onResult(quint64 id, const HttpRequest& request, const HttpResult& result) override {
        if (*_target) (*_target)->recordResult(this, id, request, result, _clock.now());
    }

private:
    std::shared_ptr<HttpTraffic*> _target;
    const DeviceClock& _clock;
};

}  // namespace

// A capacity below 1 becomes 1. With 0, recordRequest() would find the empty list already full and
// remove a row that does not exist.
HttpTraffic::HttpTraffic(int capacity, QObject* parent)
    : QAbstractListModel(parent),
      _capacity(capacity > 0 ? capacity : 1),
      _self(std::make_shared<HttpTraffic*>(this)) {}

// Detaches every interceptor handed out, as they all share this one pointer.
HttpTraffic::~HttpTraffic() {
    *_self = nullptr;
}

// The address of the interceptor made here is the `client` of its keys. Clients number their calls
// separately, so each needs its own interceptor to keep equal ids apart.
std::shared_ptr<HttpInterceptor> HttpTraffic::interceptor(const DeviceClock& clock) {
    return std::make_shared<InspectorInterceptor>(_self, clock);
}

// A flat list: a valid parent is a row, and rows have no children.
int HttpTraffic::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> HttpTraffic::roleNames() const {
    return {{METHOD, "method"},
            {URL, "url"},
            {STATUS, "status"},
            {REQUEST_HEADERS, "requestHeaders"},
            {REQUEST_BODY, "requestBody"},
            {RESPONSE_HEADERS, "responseHeaders"},
            {RESPONSE_BODY, "responseBody"},
            {FAILURE, "failure"},
            {STARTED, "started"},
            {DURATION_MS, "durationMs"},
            {PENDING, "pending"}};
}

QVariant HttpTraffic::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const TrafficCall& c = _calls[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return c.method + QLatin1Char(' ') + c.url;
        case METHOD:
            return c.method;
        case URL:
            return c.url;
        case STATUS:
            return c.status;
        case REQUEST_HEADERS:
            return c.requestHeaders;
        case REQUEST_BODY:
            return QString::fromUtf8(c.requestBody);
        case RESPONSE_HEADERS:
            return shownText(c.responseHeaders);
        case RESPONSE_BODY:
            return QString::fromUtf8(c.responseBody);
        case FAILURE:
            return shownText(c.failure);
        case STARTED:
            return c.started;
        case DURATION_MS:
            // An invalid QVariant while the call is pending, so that it can't be taken for a call
            // of 0 ms.
            return c.finished ? QVariant(c.started.msecsTo(*c.finished)) : QVariant();
        case PENDING:
            return c.pending();
        default:
            return {};
    }
}

// Calls still on their way lose their keys here, so their results are dropped when they come.
// _nextId runs on, which keeps row ids unique across a clear.
void HttpTraffic::clear() {
    beginResetModel();
    _calls.clear();
    _keys.clear();
    endResetModel();
    emit countChanged();
}

void HttpTraffic::recordRequest(const void* client, quint64 id, const HttpRequest& request,
                                const QDateTime& at) {
    // Makes room before the insertion, so the list never exceeds its capacity: at 500 rows, row 0
    // goes and the new call becomes row 499. The oldest row goes even if it is still pending.
    if (count() >= _capacity) {
        beginRemoveRows({}, 0, 0);
        _calls.pop_front();
        _keys.pop_front();
        endRemoveRows();
    }
    TrafficCall c;
    c.id = _nextId++;
    c.method = QString::fromLatin1(request.method);
    c.url = masking::urlText(request.url);
    c.requestHeaders = headerText(request.headers);
    if (request.hasBody) c.requestBody = keptBody(request.body);
    c.started = at;
    const int row = count();
    beginInsertRows({}, row, row);
    _calls.push_back(std::move(c));
    _keys.push_back({client, id});
    endInsertRows();
    emit countChanged();
}

void HttpTraffic::recordResult(const void* client, quint64 id, const HttpRequest& request,
                               const HttpResult& result, const QDateTime& at) {
    // Searches from the newest call back. The index is unsigned, so it is tested before it is
    // lowered: with three keys it takes 2, 1, 0 and stops without wrapping round.
    for (std::size_t i = _keys.size(); i-- > 0;) {
        if (_keys[i].client != client || _keys[i].id != id) continue;
        TrafficCall& c = _calls[i];
        c.finished = at;
        // A failure may carry an answer too, so a row can show both a status and a failure text.
        // Without an answer the status stays 0.
        if (const HttpAnswer* answer = result.anyAnswer()) {
            c.status = answer->status;
            c.responseHeaders = headerText(answer->headers);
            c.responseBody = masking::shownAnswerBody(result);  // kKeptBodyBytes of it
        }
        if (result.failure) c.failure = result.failure->toString();
        // From here `at` is the row's model index and hides the time of the same name, which
        // c.finished has already taken.
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at);
        return;
    }
    (void)request;  // a call that fell out of the bounded list is not recorded again
}

HttpTraffic& Session::inspector() {
    // Made on first use and then kept, so later calls return the same inspector with its record.
    if (!_inspector) _inspector = std::make_shared<HttpTraffic>(500);
    return *_inspector;
}

}  // namespace darnovi
