// The demand channel: its socket, the filter frames, the event gate and the paced reopening.
#include "api/demand_channel.h"

#include "platform/monotonic_clock.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebSocket>

#include <QCoro/QCoroSignal>

#include <algorithm>

#include "api/http_client.h"
#include "api/reconnect_backoff.h"
#include "common/wait_gate.h"
#include "common/while_alive.h"
#include "models/decode.h"
#include "platform/console.h"
#include "storage/backend_pathway.h"
#include "storage/local_storage.h"
#include "storage/peer_names.h"

namespace darnovi {

namespace {

void sendFrame(QWebSocket* socket, const QByteArray& frame) {
    const QString text = QString::fromUtf8(frame);
    consoleLine(QStringLiteral("Send message to WS: ") + text);
    socket->sendTextMessage(text);
}

// Opens the socket to `url` and ends when the opening settles (open, refused, failed, or the socket gone), or
// aborts it when it has not settled by kOpenTimeoutMs. It uses nothing of the channel, which may go first.
QCoro::Task<> openAndSettle(QWebSocket* socket, QUrl url) {
    // The socket's state signals can come in quick succession, so they feed one gate that opens once, a turn
    // later, and only that is awaited.
    WaitGate settled;
    QTimer settleTurn;
    settleTurn.setSingleShot(true);
    QObject::connect(&settleTurn, &QTimer::timeout, &settled, [&settled] { settled.finish(); });
    auto fired = std::make_shared<bool>(false);
    const std::function<void()> settle = [&settleTurn, fired] {
        if (*fired) return;
        *fired = true;
        settleTurn.start(0);
    };
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, socket, [socket] { socket->abort(); });
    QObject::connect(socket, &QWebSocket::connected, &settled, settle);
    QObject::connect(socket, &QWebSocket::disconnected, &settled, settle);
    QObject::connect(socket, &QObject::destroyed, &settled, settle);
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &settled,
                     settle);
    guard.start(DemandChannel::kOpenTimeoutMs);
    socket->open(url);
    checkPeerNames(*socket);
    if (!settled.finished) {
        auto done = qCoro(&settled, &WaitGate::done);
        co_await done;
    }
}

}  // namespace

DemandChannel::DemandChannel(LocalStorage& storage, const MonotonicClock& clock, QObject* parent)
    : QObject(parent), _storage(storage), _clock(clock), _lastEventMs(clock.nowMs()) {
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, [this] { runWhileAlive(reconnect()); });
    _stableTimer.setSingleShot(true);
    connect(&_stableTimer, &QTimer::timeout, this, [this] { _attempts = 0; });
    _heldEvent.setSingleShot(true);
    _heldEvent.setTimerType(Qt::PreciseTimer);  // a coarse one may end the gap early
    connect(&_heldEvent, &QTimer::timeout, this, [this] { _passEvent(_clock.nowMs()); });
    connect(&storage, &LocalStorage::loggedOut, this, &DemandChannel::closeForLogout);
}

DemandChannel::~DemandChannel() {
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
        delete _socket.data();
    }
}

QString DemandChannel::urlFor(const QString& token) {
    return BackendPathwayExtension::wsUrl(backendPathway()) +
           QString::fromLatin1(QUrl::toPercentEncoding(token));
}

int DemandChannel::randomDelayMs(int attempt) {
    return reconnectDelayMs(attempt, QRandomGenerator::global()->generateDouble());
}

void DemandChannel::setBackoff(Backoff backoff) {
    _backoff = std::move(backoff);
}

void DemandChannel::_attach(QWebSocket* socket) {
    // A frame over the limit is refused by the socket itself as its header comes in (it then closes with
    // code 1009, see _onEnd). The frames of a message are counted here, so that a message sent in many
    // frames ends at the same limit; the socket's own message limit stands behind that count.
    socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    socket->setMaxAllowedIncomingMessageSize(2 * kMaxMessageBytes);
    const auto counted = std::make_shared<quint64>(0);
    const auto count = [this, socket, counted](qsizetype frameBytes, bool last) {
        *counted += quint64(frameBytes);
        const bool over = *counted > kMaxMessageBytes;
        if (last || over) *counted = 0;
        if (!over) return;
        _logTooLarge();
        socket->abort();  // the message's rest, read or not, is dropped with the socket
    };
    connect(socket, &QWebSocket::textFrameReceived, this,
            [count](const QString& frame, bool last) { count(frame.size(), last); });
    connect(socket, &QWebSocket::binaryFrameReceived, this,
            [count](const QByteArray& frame, bool last) { count(frame.size(), last); });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket->state() == QAbstractSocket::ConnectedState) handleMessage(text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [socket](const QByteArray& bytes) {
        if (socket->state() != QAbstractSocket::ConnectedState) return;
        consoleLine(
            QStringLiteral("websocketMessage: a binary frame of %1 bytes, dropped").arg(bytes.size()));
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) { _onError(socket, socket->errorString()); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { _onEnd(socket); });
}

void DemandChannel::handleMessage(const QString& text) {
    if (text.size() <= kLoggedChars)
        consoleLine(QStringLiteral("websocketMessage: ") + text);
    else
        consoleLine(QStringLiteral("websocketMessage: ") + text.left(kLoggedChars) +
                    QStringLiteral("... (cut; %1 characters in all)").arg(text.size()));
    const DemandChannelFrame frame = readDemandChannelFrame(text);
    if (frame == DemandChannelFrame::NOT_JSON) {
        consoleLine(QStringLiteral("Dropped a WebSocket frame that is not JSON"));
        return;
    }
    if (frame != DemandChannelFrame::DEMAND_EVENT) return;
    // A gap between events, so the monotonic clock: a device clock set back must not silence the channel.
    const qint64 now = _clock.nowMs();
    const qint64 since = now - _lastEventMs;
    if (since <= kEventGapMs) {
        // An event inside the 2.5 s gap is held and passed on when the gap ends, not dropped: once, however
        // many more come meanwhile. Dropped, it would leave the change unseen until the next 30 s reload.
        if (!_heldEvent.isActive()) _heldEvent.start(int(kEventGapMs - since) + 1);
        return;
    }
    _passEvent(now);
}

void DemandChannel::_passEvent(qint64 now) {
    _heldEvent.stop();
    if (_callback) {
        try {
            const Callback callback = _callback;
            callback();
        } catch (const std::exception& e) {
            consoleLine(QString::fromUtf8(e.what()));
            return;
        } catch (...) {
            consoleLine(QStringLiteral("the demand callback failed"));
            return;
        }
    }
    _lastEventMs = now;
}

void DemandChannel::_onError(QWebSocket* socket, const QString& error) {
    consoleLine(QStringLiteral("Error in ws ") + error + QStringLiteral(", tryina reconnect"));
    if (socket != _socket.data()) return;
    _failed();
}

void DemandChannel::_onEnd(QWebSocket* socket) {
    consoleLine(QStringLiteral("Disconnected from ws"));
    if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) _logTooLarge();
    if (socket != _socket.data()) {
        socket->deleteLater();
        return;
    }
    if (!_connected) return;  // closed here, or its failure is being handled already
    consoleLine(QStringLiteral("Reconnect to ws"));
    _failed();
}

void DemandChannel::_logTooLarge() {
    consoleLine(QStringLiteral("The demand channel was closed: the server sent a message over %1 bytes")
                    .arg(kMaxMessageBytes));
}

void DemandChannel::_failed() {
    _connected = false;
    _stableTimer.stop();
    // A failing socket reports itself more than once (an error, then its end; a refused opening also through
    // the opening's own check): only the first report plans a reopening and counts.
    if (_socketFailed) return;
    _socketFailed = true;
    ++_attempts;
    const int delay = std::max(0, _backoff ? _backoff(_attempts) : randomDelayMs(_attempts));
    consoleLine(
        QStringLiteral("Reopening the demand channel in %1 ms (attempt %2)").arg(delay).arg(_attempts));
    _retryTimer.start(delay);
}

QCoro::Task<> DemandChannel::reconnect() {
    _retryTimer.stop();
    _asked = true;
    const quint64 stops = _stops;
    const UserPreferences prefs = _storage.preferences();
    auto reading = whileAlive(this, prefs.readToken());
    const SecureRead token = co_await reading;
    // Closed while the token was read (by a logout, the token read may be the one it removed).
    if (_stops != stops) co_return;
    if (token.status == SecureStatus::FAILED) {
        // The token may be there: a store that failed to answer is a failure like any other, paced.
        consoleLine(QStringLiteral("The demand channel could not read the access token"));
        _socketFailed = false;  // a failure of its own, whatever the last socket did
        _failed();
        co_return;
    }
    if (token.value.isEmpty()) {
        // Signed out: a channel with no token would only be refused, again and again.
        if (!_waitingForToken)
            consoleLine(QStringLiteral("No access token: the demand channel waits for a sign-in"));
        _waitingForToken = true;
        _connected = false;
        _stableTimer.stop();
        co_return;
    }
    _waitingForToken = false;
    const QString url = urlFor(token.value);

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setSslConfiguration(networkSslConfiguration());
    QPointer<QWebSocket> old = _socket;
    _socket = socket;
    _connected = false;
    _socketFailed = false;
    _attach(socket);
    // The replaced channel goes, so that no earlier channel stays open beside the current one.
    if (old) _release(old);

    QPointer<QWebSocket> watched(socket);
    auto opening = whileAlive(this, openAndSettle(socket, QUrl(url)));
    co_await opening;
    // A newer opening replaced this socket meanwhile (that one is the channel now), or a close or a logout
    // gave it up.
    if (!watched || watched != _socket) co_return;
    if (watched->state() == QAbstractSocket::ConnectedState && peerNameRefused(*watched)) watched->abort();
    if (watched->state() != QAbstractSocket::ConnectedState) {
        // Refused, failed or ended before it was ever taken as open (a no-op when its error was handled).
        _failed();
        co_return;
    }
    consoleLine(QStringLiteral("Connected to WS: ") + masking::urlText(QUrl(url)));
    _connected = true;
    _stableTimer.start(kStableMs);
    emit opened();
}

QCoro::Task<> DemandChannel::open(DemandFilter filter, Callback callback) {
    _callback = std::move(callback);
    if (!_connected) {
        QCoro::Task<> opening = reconnect();
        co_await std::move(opening);
    }
    dropFilter();
    setFilter(filter);
}

void DemandChannel::setFilter(const DemandFilter& filter) {
    if (!_socket || !_connected) return;
    sendFrame(_socket, filter.setFrame());
}

void DemandChannel::dropFilter() {
    if (!_socket || !_connected) return;
    sendFrame(_socket, DemandFilter::dropFrame());
}

void DemandChannel::resumeAfterSignIn() {
    if (_waitingForToken) runWhileAlive(reconnect());
}

void DemandChannel::_release(QWebSocket* socket) {
    switch (socket->state()) {
        case QAbstractSocket::UnconnectedState:
            socket->deleteLater();
            break;
        case QAbstractSocket::ConnectedState:
            socket->close();  // a normal close frame; the socket goes when its end arrives
            break;
        case QAbstractSocket::ClosingState:
            break;  // its end is on the way
        default:
            socket->abort();  // still opening: nothing to send a close frame on
            break;
    }
}

void DemandChannel::_stop() {
    // Every opening that began before now is given up, and the current socket stops being the channel, so
    // that its end is not taken as a failure to recover from.
    ++_stops;
    _retryTimer.stop();
    _stableTimer.stop();
    _connected = false;
    const QPointer<QWebSocket> socket = _socket;
    _socket = nullptr;
    if (socket) _release(socket);
}

void DemandChannel::closeForLogout() {
    _heldEvent.stop();  // an event of the ended session runs nothing
    _waitingForToken = _asked;
    if (_socket) consoleLine(QStringLiteral("Logged out: the demand channel is closed until a sign-in"));
    _stop();
}

void DemandChannel::close() {
    _waitingForToken = false;
    _asked = false;  // a sign-in after a logout opens nothing either: open() asks again
    _stop();
}

}  // namespace darnovi
