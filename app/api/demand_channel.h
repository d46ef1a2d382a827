#pragma once
// The demand channel: one WebSocket to the server platform over which it reports demand changes. It sends
// the set and drop filter frames, passes at most one demand event per 2,500 ms to its callback, and reopens
// after an error or an end it did not cause: exactly one reopening per failure, paced by a back-off that
// grows with the failures in a row and falls back to the first step once a channel has stayed up for a while.
// The gap's rule: an event inside the 2.5 s gap is held and passed on when the gap ends, not dropped (however
// many come meanwhile, one call): dropped, the market would miss the change until its next 30 s reload.
// A logout (LocalStorage::loggedOut) closes the channel with a normal close frame, whatever state it is in,
// and cancels a planned reopening and an opening under way. Without a stored token (after a logout) it opens
// nothing and plans nothing: it waits for a sign-in (resumeAfterSignIn) or the next open().
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "models/demand_messages.h"

class QWebSocket;

namespace darnovi {

class LocalStorage;
class MonotonicClock;

class DemandChannel : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void()>;
    // The wait in ms before the attempt-th reopening in a row (attempt from 1).
    using Backoff = std::function<int(int attempt)>;

    static constexpr qint64 kEventGapMs = 2500;  // events closer than this to the last one passed wait for it
    static constexpr int kStableMs = 10000;      // a channel up this long resets the failures in a row
    static constexpr int kOpenTimeoutMs = 15000;  // an opening that has not settled by then is aborted
    // The largest message, and frame, taken from the server: a larger one closes the channel (which then
    // reopens after the back-off) before more of it is read. The platform's frames are a few hundred bytes.
    static constexpr quint64 kMaxMessageBytes = 4 * 1024 * 1024;
    // How much of a message the console shows; a longer one is cut there, with its length.
    static constexpr int kLoggedChars = 4096;

    // `storage` holds the access token; `clock` paces the event gate. Both outlive the channel.
    DemandChannel(LocalStorage& storage, const MonotonicClock& clock, QObject* parent = nullptr);
    ~DemandChannel() override;

    // The WebSocket URL of the build's server set followed by the token; the log shows it masked.
    static QString urlFor(const QString& token);
    // The default back-off: reconnectDelayMs with a fresh random number.
    static int randomDelayMs(int attempt);
    // Replaces the back-off (tests pace the reopenings with it); an empty one restores the default.
    void setBackoff(Backoff backoff);

    // Sets the callback; when no channel is open, opens one and waits for it; then sends drop and set.
    QCoro::Task<> open(DemandFilter filter, Callback callback);
    // Opens a new channel to the URL with the stored token and makes it the current one.
    QCoro::Task<> reconnect();
    // The two client frames; skipped unless a channel is open.
    void setFilter(const DemandFilter& filter);
    void dropFilter();
    // Closes the channel (a normal close frame when it is open, an opening under way is given up) and
    // cancels a planned reopening: nothing opens again until the next open(), a sign-in neither.
    void close();
    // Opens the channel again when it stopped for want of a token (a sign-in has stored one).
    void resumeAfterSignIn();
    // The token was removed by a logout: closes the channel (a normal close frame when it is open, an opening
    // under way is given up), drops a held event and cancels a planned reopening. A channel that was in use
    // then waits for a sign-in as one that found no token does.
    void closeForLogout();
    // No channel is open or planned until a token is stored.
    bool isWaitingForToken() const { return _waitingForToken; }
    // Drops the callback; the channel is not touched.
    void dropCallback() { _callback = nullptr; }

    bool isConnected() const { return _connected; }
    bool hasCallback() const { return static_cast<bool>(_callback); }
    qint64 lastEventMs() const { return _lastEventMs; }
    // Reopenings planned since the last channel that stayed up (kStableMs).
    int reconnectAttempts() const { return _attempts; }

    // Runs the event gate on one incoming text frame.
    void handleMessage(const QString& text);
    // An event came too soon after the last one passed on and waits for the end of the gap.
    bool eventHeld() const { return _heldEvent.isActive(); }

signals:
    // A channel was opened.
    void opened();

private:
    void _attach(QWebSocket* socket);
    void _onError(QWebSocket* socket, const QString& error);
    void _onEnd(QWebSocket* socket);
    // The current channel failed (an error, an end not caused here, or an opening that did not open): marks
    // it closed and plans one reopening. Later reports of the same failure change nothing.
    void _failed();
    void _logTooLarge();
    // Runs the callback for an event (or for the events held until now) and restarts the gap.
    void _passEvent(qint64 now);
    // Stops the channel, for close() and a logout alike: gives up every opening under way, cancels a planned
    // reopening and lets go of the current socket.
    void _stop();
    // Lets go of a socket that is no longer the current channel: closed when open, else aborted; deleted
    // when down (at once, or when its end arrives: _onEnd).
    static void _release(QWebSocket* socket);

    LocalStorage& _storage;
    const MonotonicClock& _clock;
    QPointer<QWebSocket> _socket;
    bool _connected = false;
    bool _socketFailed = false;     // the current socket's failure has been handled
    bool _waitingForToken = false;  // the last opening found no token
    bool _asked = false;            // an opening has been asked for: a sign-in after a logout resumes it
    Callback _callback;
    qint64 _lastEventMs = 0;
    int _attempts = 0;
    quint64 _stops = 0;  // closes and logouts so far: an opening that began before the last one is given up
    Backoff _backoff;
    QTimer _retryTimer;
    QTimer _stableTimer;
    QTimer _heldEvent;  // the end of the gap, while an event waits for it
};

}  // namespace darnovi
