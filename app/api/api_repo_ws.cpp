// The demand channel: one WebSocket to the server platform, the set/drop filter frames, the 2,500 ms event
// gate, and reopening after an error or an end the repository did not cause, paced by a bounded backoff.
#include <QAbstractSocket>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebSocket>

#include <QCoro/QCoroSignal>

#include <algorithm>

#include "api/api_repo_provider.h"
#include "api/http_client.h"
#include "common/wait_gate.h"
#include "models/demand_messages.h"
#include "platform/console.h"
#include "storage/backend_pathway.h"
#include "storage/user_preferences.h"

namespace darnovi {

namespace {

// Runs the provider's demand socket from opening to recovery. connectWs() stores the callback, has
// reconnect() open a socket if none is up, then sends the filter; incoming text goes through
// handleWsMessage() to the callback. Errors and ends meet in _scheduleReconnect(), which starts
// the retry timer. The handlers share two pieces of state: _wsChannel tells the current socket
// from replaced ones, and _wsConnected is true only once an opening has settled as open.
constexpr int kWsStableMs = 10000;  // a channel up this long resets the backoff

// The full URL ends in the access token, so the console gets this form instead.
QString maskedWsUrl(const QString& url) {
    return masking::urlText(QUrl(url));
}

}  // namespace

// Percent-encoding keeps a token with reserved characters in one piece: "a/b+c" becomes
// "a%2Fb%2Bc". The result is plain ASCII, so fromLatin1 loses nothing.
QString ApiRepoProvider::wsUrlFor(const QString& token) {
    return BackendPathwayExtension::wsUrl(backendPathway()) +
           QString::fromLatin1(QUrl::toPercentEncoding(token));
}

// Attempt 0 waits 400 to 800 ms and attempt 5 waits 12,800 to 25,600 ms; from attempt 6 on, 51,200
// is cut to 30,000, giving 15,000 to 30,000 ms. The clamp keeps the shift small however high the
// count climbs.
int ApiRepoProvider::reconnectDelayMs(int attempt) {
    const int capped = std::clamp(attempt, 0, 16);
    const qint64 base = std::min<qint64>(30000, qint64(800) << capped);
    // Between half and all of the step: spreads the clients out and stays within the bounds.
    const qint64 half = base / 2;
    // bounded() excludes its upper limit, hence the + 1.
    return static_cast<int>(half + QRandomGenerator::global()->bounded(static_cast<quint32>(half + 1)));
}

void ApiRepoProvider::_attachHandlers(QWebSocket* socket) {
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { handleWsMessage(text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [](const QByteArray& bytes) {
        consoleLine(
            QStringLiteral("websocketMessage: a binary frame of %1 bytes, dropped").arg(bytes.size()));
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) { _onWsError(socket, socket->errorString()); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { _onWsEnd(socket); });
}

void ApiRepoProvider::handleWsMessage(const QString& text) {
    consoleLine(QStringLiteral("websocketMessage: ") + text);
    const DemandChannelFrame frame = readDemandChannelFrame(text);
    if (frame == DemandChannelFrame::NOT_JSON) {
        consoleLine(QStringLiteral("Dropped a WebSocket frame that is not JSON"));
        return;
    }
    if (frame != DemandChannelFrame::DEMAND_EVENT) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The gap runs from the last event that passed, not the last one received, so a steady stream
    // still gets through. An event exactly on the limit is dropped.
    if (now - _lastWsEventMs <= kWsEventGapMs) return;
    if (_wsCallback) {
        try {
            // Runs a copy, since the callback may itself replace or clear _wsCallback through
            // connectWs() or disconnectWs().
            const WsCallback callback = _wsCallback;
            callback();
        } catch (const std::exception& e) {
            consoleLine(QString::fromUtf8(e.what()));
            // Leaves _lastWsEventMs as it was, so a failed callback does not use up the gap and
            // the next event may run at once.
            return;
        } catch (...) {
            consoleLine(QStringLiteral("the demand callback failed"));
            return;
        }
    }
    _lastWsEventMs = now;
}

void ApiRepoProvider::_onWsError(QWebSocket* socket, const QString& error) {
    consoleLine(QStringLiteral("Error in ws ") + error + QStringLiteral(", tryina reconnect"));
    if (socket != _wsChannel.data()) return;
    // Cleared before closeWs(), which then only stops the timers and does not call close() on the
    // failed socket. The end that follows also finds it false and plans no second retry.
    _wsConnected = false;
    closeWs();
    // Must come after closeWs(), which would stop the retry timer started here.
    _scheduleReconnect();
}

void ApiRepoProvider::_onWsEnd(QWebSocket* socket) {
    consoleLine(QStringLiteral("Disconnected from ws"));
    if (socket != _wsChannel.data()) {
        // Deferred deletion, because the socket is still emitting the signal that led here.
        socket->deleteLater();
        return;
    }
    if (!_wsConnected) return;
    consoleLine(QStringLiteral("Reconnect to ws"));
    closeWs();
    _scheduleReconnect();
}

void ApiRepoProvider::_scheduleReconnect() {
    _wsStableTimer.stop();
    if (_wsRetryTimer.isActive()) return;  // one failure, at most one new channel
    const int delay = reconnectDelayMs(_wsAttempts);
    ++_wsAttempts;
    consoleLine(QStringLiteral("Reopening the demand channel in %1 ms").arg(delay));
    _wsRetryTimer.start(delay);
}

QCoro::Task<> ApiRepoProvider::reconnect() {
    _wsRetryTimer.stop();
    // A copy of the shared flag outlives the provider, so after each co_await it can be read
    // before any member is touched.
    const std::shared_ptr<bool> alive = _alive;
    UserPreferences prefs;
    const std::optional<QString> token = co_await prefs.getToken();
    if (!*alive) co_return;
    const QString url = wsUrlFor(token.value_or(QString()));

    if (QWebSocket* old = _wsChannel.data()) {
        if (old->state() == QAbstractSocket::UnconnectedState) old->deleteLater();
        // otherwise it goes when its end arrives (_onWsEnd)
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setSslConfiguration(networkSslConfiguration());
    // Made current before open(), so that an error during the opening is taken as this channel's
    // own and not as a replaced socket's.
    _wsChannel = socket;
    _wsConnected = false;
    _attachHandlers(socket);

    // Wait until the opening settles (open, refused or failed). The socket's state signals can come in quick
    // succession, so they feed one gate that opens once, a turn later, and only that is awaited.
    WaitGate settled;
    QTimer settleTurn;
    settleTurn.setSingleShot(true);
    QObject::connect(&settleTurn, &QTimer::timeout, &settled, [&settled] { settled.finish(); });
    // Several signals may report one outcome; only the first starts the timer.
    auto fired = std::make_shared<bool>(false);
    const auto settle = [&settleTurn, fired] {
        if (*fired) return;
        *fired = true;
        settleTurn.start(0);
    };
    QTimer guard;
    guard.setSingleShot(true);
    // Aborting is what makes a hung opening settle. The guard is local, so it cannot fire once
    // this coroutine has ended.
    QObject::connect(&guard, &QTimer::timeout, socket, [socket] { socket->abort(); });
    // With `settled` as context, these connections end with the coroutine's locals, which the
    // lambda refers to.
    QObject::connect(socket, &QWebSocket::connected, &settled, settle);
    QObject::connect(socket, &QWebSocket::disconnected, &settled, settle);
    QObject::connect(socket, &QObject::destroyed, &settled, settle);
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &settled,
                     settle);
    guard.start(kMainTimeoutMs);
    QPointer<QWebSocket> watched(socket);
    socket->open(QUrl(url));
    if (!settled.finished) co_await qCoro(&settled, &WaitGate::done);
    // The provider may be gone, the socket deleted, or a newer reconnect() may have put another
    // socket in place. The flag is tested first because _wsChannel is a member.
    if (!*alive || !watched || watched != _wsChannel) co_return;
    if (watched->state() != QAbstractSocket::ConnectedState) {
        // Refused, failed or ended before it was ever taken as open: try again later (a no-op when the error
        // handler already planned it).
        _wsConnected = false;
        _scheduleReconnect();
        co_return;
    }
    consoleLine(QStringLiteral("Connected to WS: ") + maskedWsUrl(url));
    _wsConnected = true;
    _wsStableTimer.start(kWsStableMs);
    // Emitted after _wsConnected is set, so a slot can call setWsFilter() straight away. No filter
    // is sent from here.
    emit wsOpened();
}

QCoro::Task<> ApiRepoProvider::connectWs(DemandFilter filter, WsCallback callback) {
    _wsCallback = std::move(callback);
    if (!_wsConnected) {
        const std::shared_ptr<bool> alive = _alive;
        QCoro::Task<> opening = reconnect();
        co_await std::move(opening);
        if (!*alive) co_return;
    }
    // If the opening failed, both calls return without sending, and the caller sees no error.
    dropWsFilter();
    setWsFilter(filter);
}

void ApiRepoProvider::setWsFilter(const DemandFilter& filter) {
    if (!_wsChannel || !_wsConnected) return;
    const QByteArray frame = filter.setFrame();
    consoleLine(QStringLiteral("Send message to WS: ") + QString::fromUtf8(frame));
    _wsChannel->sendTextMessage(QString::fromUtf8(frame));
}

void ApiRepoProvider::dropWsFilter() {
    if (!_wsChannel || !_wsConnected) return;
    const QByteArray frame = DemandFilter::dropFrame();
    consoleLine(QStringLiteral("Send message to WS: ") + QString::fromUtf8(frame));
    _wsChannel->sendTextMessage(QString::fromUtf8(frame));
}

void ApiRepoProvider::closeWs() {
    _wsRetryTimer.stop();
    _wsStableTimer.stop();
    if (_wsChannel && _wsConnected) _wsChannel->close();
    _wsConnected = false;
}

// Only the callback goes: the socket stays open and its events still move the gate. closeWs() is
// what closes the channel.
void ApiRepoProvider::disconnectWs() {
    _wsCallback = nullptr;
}

}  // namespace darnovi
