#pragma once
// In-process method and event channels between the application and the native plug-ins. Messages are
// QVariants copied across; every reply arrives asynchronously, as a task of the engine's runner, never inside
// the call.
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pelwick {

class TaskRunner;
struct AwaitedCall;  // a coroutine awaiting a MethodChannel call (method_channel.cpp)

struct MethodCall {
    QString method;
    QVariant arguments;
};

struct MethodReply {
    enum class Kind { SUCCESS, ERROR, NOT_IMPLEMENTED };
    Kind kind = Kind::NOT_IMPLEMENTED;
    QVariant value;         // SUCCESS
    QString errorCode;      // ERROR
    QString errorMessage;   // ERROR
    QVariant errorDetails;  // ERROR

    bool ok() const { return kind == Kind::SUCCESS; }
    static MethodReply success(QVariant v = {}) { return {Kind::SUCCESS, std::move(v), {}, {}, {}}; }
    static MethodReply error(QString code, QString message = {}, QVariant details = {}) {
        return {Kind::ERROR, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodReply notImplemented() { return {}; }
};

// The one-shot answer to a method call. A responder that is dropped without an answer replies "not
// implemented", so a caller never waits forever.
class MethodResponder {
public:
    using Sink = std::function<void(MethodReply)>;
    explicit MethodResponder(Sink sink);
    MethodResponder(MethodResponder&&) noexcept;
    MethodResponder& operator=(MethodResponder&&) noexcept;
    MethodResponder(const MethodResponder&) = delete;
    MethodResponder& operator=(const MethodResponder&) = delete;
    ~MethodResponder();

    void success(QVariant value = {});
    void error(QString code, QString message = {}, QVariant details = {});
    void notImplemented();
    void reply(MethodReply reply);
    bool answered() const { return !_sink; }

private:
    Sink _sink;
};

using MethodHandler = std::function<void(const MethodCall&, MethodResponder)>;
using EventListener = std::function<void(const QVariant&)>;

// Routes calls by channel name. Owned by the engine; lives on the UI thread.
class Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(TaskRunner& runner, QObject* parent = nullptr);
    ~Messenger() override;

    void setMethodHandler(const QString& channel, MethodHandler handler);  // an empty handler removes it
    bool hasMethodHandler(const QString& channel) const;
    // Sends a call; onReply runs later on the runner. A channel nobody answers replies "not implemented".
    void invoke(const QString& channel, MethodCall call, std::function<void(MethodReply)> onReply);

    // Event channels: the native side emits, the application listens. Thread-safe emit.
    void setEventListener(const QString& channel, EventListener listener);
    void emitEvent(const QString& channel, QVariant event);

    TaskRunner& runner() { return _runner; }

private:
    friend class MethodChannel;
    void endAwaitedCalls();

    TaskRunner& _runner;
    std::unordered_map<QString, MethodHandler> _handlers;
    std::unordered_map<QString, EventListener> _listeners;
    std::vector<AwaitedCall*> _awaitedCalls;  // awaited through a MethodChannel, still waiting, oldest first
    std::shared_ptr<bool> _alive;
};

class MethodChannel {
public:
    MethodChannel(Messenger& messenger, QString name) : _messenger(&messenger), _name(std::move(name)) {}
    const QString& name() const { return _name; }
    void setMethodCallHandler(MethodHandler handler) {
        _messenger->setMethodHandler(_name, std::move(handler));
    }
    void invokeMethod(const QString& method, const QVariant& arguments,
                      std::function<void(MethodReply)> onReply) {
        _messenger->invoke(_name, {method, arguments}, std::move(onReply));
    }
    QCoro::Task<MethodReply> invokeMethod(const QString& method, const QVariant& arguments = {});

private:
    Messenger* _messenger;
    QString _name;
};

// Answers every call on a channel with "not implemented": the place of a service that is not built yet.
void registerNotImplementedChannel(Messenger& messenger, const QString& channel);

}  // namespace pelwick
