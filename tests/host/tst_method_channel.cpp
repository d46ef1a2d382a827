// In-process method channels: named, copied messages, replies that come later, errors for what nobody
// answers.
#include "pelwick/method_channel.h"
#include "pelwick/task_runner.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace pelwick;
using darnovi::test::scaledMs;

namespace {
// The coroutine keeps a reference to the channel and writes through `sum` after it resumes, so
// both must outlive it. It returns no value because its caller does not await it. The reply's kind
// goes unchecked: a failed call still sets `sum`, from a value that is not a number, so the test
// fails at its comparison with 5 instead of timing out.
QCoro::Task<void> addTwoAndThree(MethodChannel& channel, std::optional<int>* sum) {
    // Arguments are made before the co_await: g++ 12 cannot keep a string literal across a suspension point.
    const QString method = QString::fromLatin1("add");
    const QVariant args = QVariantList{2, 3};
    const MethodReply r = co_await channel.invokeMethod(method, args);
    *sum = r.value.toInt();
}
}  // namespace

// Each test makes its own TaskRunner first and its messengers after it, so the runner outlives
// them. Messages are delivered only while Qt's event loop turns, which is why results are awaited
// with QTRY macros or qWait.
class TestMethodChannel : public QObject {
    Q_OBJECT
private slots:
    void replyArrivesLaterWithTheValue() {
        TaskRunner runner;
        Messenger messenger(runner);
        MethodChannel native(messenger, "svc/echo");
        native.setMethodCallHandler([](const MethodCall& call, MethodResponder r) {
            if (call.method == "echo")
                r.success(call.arguments);
            else
                r.notImplemented();
        });
        // A second channel object with the same name on the same messenger: the two ends share
        // nothing but the name and the messenger.
        MethodChannel app(messenger, "svc/echo");
        std::optional<MethodReply> reply;
        app.invokeMethod("echo", QVariantMap{{"n", 42}, {"s", "щ"}},
                         [&](MethodReply r) { reply = std::move(r); });
        QVERIFY(!reply);  // never inside the call
        QTRY_VERIFY(reply.has_value());
        QVERIFY(reply->ok());
        QCOMPARE(reply->value.toMap().value("n").toInt(), 42);
        QCOMPARE(reply->value.toMap().value("s").toString(), QStringLiteral("щ"));
    }

    void messagesAreCopies() {
        TaskRunner runner;
        Messenger messenger(runner);
        QVariantList seen;
        messenger.setMethodHandler("svc/keep", [&](const MethodCall& call, MethodResponder r) {
            seen = call.arguments.toList();
            r.success();
        });
        QVariantList args{1, 2, 3};
        bool done = false;
        messenger.invoke("svc/keep", {"m", args}, [&](MethodReply) { done = true; });
        // The event loop has not turned since the invoke, so the handler has yet to run. Were the
        // list shared with the caller, it would see 99 instead of 1.
        args[0] = 99;  // the caller changes its own copy after sending
        QTRY_VERIFY(done);
        QCOMPARE(seen.at(0).toInt(), 1);
    }

    // Three different causes must give the caller the same NOT_IMPLEMENTED reply: no handler for
    // the channel, a handler that refuses the method, and one that returns without answering.
    void nobodyAnswers_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::newRow("unknown channel") << "svc/none"
                                         << "x";
        QTest::newRow("unknown method") << "svc/known"
                                        << "nope";
        QTest::newRow("handler drops its responder") << "svc/known"
                                                     << "drop";
    }
    void nobodyAnswers() {
        QFETCH(QString, channel);
        QFETCH(QString, method);
        TaskRunner runner;
        Messenger messenger(runner);
        messenger.setMethodHandler("svc/known", [](const MethodCall& call, MethodResponder r) {
            if (call.method == "drop") return;  // goes out of scope unanswered
            r.notImplemented();
        });
        std::optional<MethodReply> reply;
        messenger.invoke(channel, {method, {}}, [&](MethodReply r) { reply = r; });
        // For the "drop" row nothing calls the responder, so its destruction has to produce the
        // reply; otherwise this wait would run into its time-out.
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->kind, MethodReply::Kind::NOT_IMPLEMENTED);
    }

    void errorsCarryCodeMessageAndDetails() {
        TaskRunner runner;
        Messenger messenger(runner);
        messenger.setMethodHandler("svc/fail", [](const MethodCall&, MethodResponder r) {
            r.error("E_BUSY", "camera busy", QVariantMap{{"retry", true}});
            r.success(1);  // a second answer is ignored
        });
        int replies = 0;
        MethodReply last;
        messenger.invoke("svc/fail", {"open", {}}, [&](MethodReply r) {
            ++replies;
            last = r;
        });
        QTRY_COMPARE(replies, 1);
        // QTRY_COMPARE stops at the first reply. The extra turn of the event loop gives a wrongly
        // sent second one time to arrive before the count is checked again.
        QTest::qWait(scaledMs(20));
        QCOMPARE(replies, 1);
        QCOMPARE(last.kind, MethodReply::Kind::ERROR);
        QCOMPARE(last.errorCode, QStringLiteral("E_BUSY"));
        QCOMPARE(last.errorMessage, QStringLiteral("camera busy"));
        QVERIFY(last.errorDetails.toMap().value("retry").toBool());
    }

    void asynchronousAnswerFromLater() {
        TaskRunner runner;
        Messenger messenger(runner);
        std::optional<MethodResponder> held;
        // Moving the responder into `held` keeps it alive after the handler returns, so the call
        // stays open instead of ending as NOT_IMPLEMENTED.
        messenger.setMethodHandler("svc/slow",
                                   [&](const MethodCall&, MethodResponder r) { held.emplace(std::move(r)); });
        std::optional<MethodReply> reply;
        messenger.invoke("svc/slow", {"go", {}}, [&](MethodReply r) { reply = r; });
        QTRY_VERIFY(held.has_value());
        // The loop runs here with the responder held, to show that returning from the handler does
        // not by itself answer the call.
        QTest::qWait(10);
        QVERIFY(!reply);
        held->success("late");
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->value.toString(), QStringLiteral("late"));
    }

    void awaitableInvoke() {
        TaskRunner runner;
        Messenger messenger(runner);
        MethodChannel channel(messenger, "svc/add");
        channel.setMethodCallHandler([](const MethodCall& c, MethodResponder r) {
            const auto l = c.arguments.toList();
            r.success(l.at(0).toInt() + l.at(1).toInt());
        });
        std::optional<int> sum;
        addTwoAndThree(channel, &sum);  // started and left to run: the frame lives until it ends
        QTRY_VERIFY(sum.has_value());
        QCOMPARE(*sum, 5);
    }

    void eventsReachTheListenerInOrder() {
        TaskRunner runner;
        Messenger messenger(runner);
        QList<int> got;
        messenger.setEventListener("svc/frames", [&](const QVariant& v) { got << v.toInt(); });
        // The events are only queued here. The list compared below proves both the order and that
        // the 99 sent to the other channel did not leak in.
        for (int i = 0; i < 5; ++i) messenger.emitEvent("svc/frames", i);
        messenger.emitEvent("svc/other", 99);  // nobody listens: dropped
        QTRY_COMPARE(got.size(), 5);
        QCOMPARE(got, (QList<int>{0, 1, 2, 3, 4}));
    }

    void runnerAnswersTimeToNextTask() {
        TaskRunner runner;
        int ran = 0;
        runner.post([&] { ++ran; }, 50'000'000);
        const int64_t until = runner.runDueTasks();
        QCOMPARE(ran, 0);
        // The answer is the time left, not the delay that was posted: some of the 50'000'000 has
        // passed by now, hence a range and not an exact value.
        QVERIFY(until > 0 && until <= 50'000'000);
        QTRY_COMPARE(ran, 1);  // the runner also drives itself through Qt's dispatcher
        QCOMPARE(runner.runDueTasks(), kNoTaskDue);
    }

    void replyAfterMessengerIsGoneIsDropped() {
        TaskRunner runner;
        bool called = false;
        {
            Messenger messenger(runner);
            messenger.setMethodHandler("svc/x", [](const MethodCall&, MethodResponder r) { r.success(); });
            // The block ends before the event loop turns, so the messenger goes with this call
            // still undelivered. The runner lives on, and the wait below would run whatever was
            // left in it.
            messenger.invoke("svc/x", {"m", {}}, [&](MethodReply) { called = true; });
        }
        QTest::qWait(scaledMs(20));
        QVERIFY(!called);
    }

    // An awaited call whose reply can no longer come (its messenger goes) ends inside the messenger's
    // destruction, with an error: no event loop may run after it.
    void awaitedCallEndsWithItsMessenger() {
        TaskRunner runner;
        auto messenger = std::make_unique<Messenger>(runner);
        std::optional<MethodResponder> held;
        messenger->setMethodHandler(
            "svc/z", [&](const MethodCall&, MethodResponder r) { held.emplace(std::move(r)); });
        MethodChannel channel(*messenger, "svc/z");
        // The task starts at once, without being awaited, so the handler can receive the call
        // while the test still holds the unfinished task.
        QCoro::Task<MethodReply> call = channel.invokeMethod("m");
        QTRY_VERIFY(held.has_value());
        QVERIFY(!call.isReady());
        messenger.reset();
        // Checked directly after the reset, with no wait in between: the call must have ended
        // inside the destructor and not in a later turn of the loop.
        QVERIFY(call.isReady());
        const MethodReply reply = QCoro::waitFor(std::move(call));
        QVERIFY(!reply.ok());
        // The unanswered responder outlives its messenger, and dropping it now must do no harm
        // although there is nobody left to reply to.
        held.reset();
    }

    // Each messenger keeps its own awaited calls: the one that goes ends every call awaited on it, those that
    // its children start as they go among them, while a call awaited on another messenger waits on for its
    // own answer.
    void aMessengerEndsOnlyItsOwnAwaitedCalls() {
        // A child of the messenger that starts a new awaited call from its own destructor, when
        // the messenger is already going. The task is stored through a pointer into the test,
        // because this object is gone by the time it is examined.
        struct Farewell : QObject {
            MethodChannel channel;
            std::optional<QCoro::Task<MethodReply>>* call;
            Farewell(Messenger& m, std::optional<QCoro::Task<MethodReply>>* c)
                : QObject(&m), channel(m, "svc/z"), call(c) {}
            ~Farewell() override { call->emplace(channel.invokeMethod("bye")); }
        };
        TaskRunner runner;
        std::vector<MethodResponder> held;
        const auto hold = [&](const MethodCall&, MethodResponder r) { held.push_back(std::move(r)); };
        auto first = std::make_unique<Messenger>(runner);
        Messenger second(runner);
        first->setMethodHandler("svc/z", hold);
        second.setMethodHandler("svc/z", hold);
        MethodChannel onFirst(*first, "svc/z");
        MethodChannel onSecond(second, "svc/z");
        QCoro::Task<MethodReply> firstCall = onFirst.invokeMethod("m");
        QCoro::Task<MethodReply> secondCall = onSecond.invokeMethod("m");
        std::optional<QCoro::Task<MethodReply>> farewellCall;
        // Owned by the messenger as its QObject parent, so `first.reset()` deletes it.
        new Farewell(*first, &farewellCall);
        // Both calls must have reached their handlers before the first messenger goes, so that
        // `held[0]` belongs to it and `held[1]` to the second.
        QTRY_COMPARE(held.size(), size_t(2));

        first.reset();
        QVERIFY(firstCall.isReady());
        // The optional is filled only if the child's destructor ran; isReady then shows that a
        // call begun this late was ended too.
        QVERIFY(farewellCall && farewellCall->isReady());
        QVERIFY(!secondCall.isReady());
        for (QCoro::Task<MethodReply>* ended : {&firstCall, &*farewellCall})
            QCOMPARE(QCoro::waitFor(std::move(*ended)).errorCode, QStringLiteral("channel-gone"));

        held[1].success(7);  // the second messenger's call, posted after the first one's
        QTRY_VERIFY(secondCall.isReady());
        const MethodReply answer = QCoro::waitFor(std::move(secondCall));
        QVERIFY(answer.ok());
        QCOMPARE(answer.value.toInt(), 7);
    }

    // A service parented to the messenger (the plug-ins' backends) removes its handlers as it goes; when the
    // messenger goes first, that happens while the messenger is still a whole messenger with its handlers.
    void childrenGoWhileTheMessengerIsWhole() {
        struct Service : QObject {
            Messenger* messenger;
            bool* whole;
            Service(Messenger& m, bool* w) : QObject(&m), messenger(&m), whole(w) {
                m.setMethodHandler("svc/y", [](const MethodCall&, MethodResponder r) { r.success(); });
            }
            // The cast tells how far the messenger's destruction has come. Once only its QObject
            // base is left, the object no longer reports itself as a Messenger and the cast gives
            // null. `whole` is therefore true only if the children are deleted before that point,
            // and the handler is removed only in that case.
            ~Service() override {
                *whole = qobject_cast<Messenger*>(static_cast<QObject*>(messenger)) != nullptr;
                if (*whole) messenger->setMethodHandler("svc/y", {});
            }
        };
        TaskRunner runner;
        bool whole = false;
        {
            Messenger messenger(runner);
            new Service(messenger, &whole);
        }
        // It starts as false, so true also proves that the service was destroyed together with the
        // messenger.
        QVERIFY(whole);
    }
};

QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
