// The mark handler against the simulator over real HTTPS: the request a mark becomes (as the server received
// it), what counts as delivered and what the send leaves behind, the mark in marks.json while its send is
// under way, and the background resend an undelivered mark registers on each platform.
#include "app_test_env.h"

#include "manual_clock.h"
#include "marks/mark_handler.h"
#include "platform/platform.h"
#include "platform/task_scheduler.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {
const QString kTrack = QStringLiteral("/quarnApi/mobile-track");
const QString kObject = QStringLiteral("7a1b3c40-0000-4000-8000-400000000001");

OObject demoObject() {
    OObject o;
    o.uuid = kObject;
    o.full_address = QStringLiteral("г. Москва, Тверская ул., д. 12");
    return o;
}

Position at(double lat, double lon) {
    Position p;
    p.latitude = lat;
    p.longitude = lon;
    return p;
}
}  // namespace

class TestMarkHandler : public QObject {
    Q_OBJECT
    AppTestEnv _env;

    Json lastSentBody() const {
        const QList<Json> sent = _env.sent("POST", kTrack);
        if (sent.isEmpty()) return Json();
        return Json::parse(sent.last()["body"].get<std::string>());
    }

private slots:
    void initTestCase() {
        QVERIFY2(_env.start(), qPrintable(_env.sim.error()));
        QVERIFY(_env.signInDemo());
    }

    void init() {
        _env.sim.clearJournal();
        _env.lines.clear();
    }

    // What the server receives for one mark. The time is cut to whole seconds; a latitude or a longitude of
    // exactly 0 drops the position; an unset on-object value drops its key while false is sent; an empty
    // photo is sent empty and an absent one leaves the key out.
    void requestAsReceived_data() {
        QTest::addColumn<bool>("arrival");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<qint64>("timeMs");
        QTest::addColumn<QVariant>("photo");     // null: none
        QTest::addColumn<QVariant>("onObject");  // null: none
        QTest::addColumn<QString>("expected");
        const auto expect = [](const char* type, std::optional<Json> geo, std::optional<bool> on,
                               std::optional<std::string> photo) {
            Json j = Json::object();
            j["employee_uuid"] = kEmployee1;
            j["track_time"] = 1700000000;
            j["track_type"] = type;
            j["object_uuid"] = kObject.toStdString();
            if (geo) j["geo_data"] = *geo;
            j["object_address"] = "г. Москва, Тверская ул., д. 12";
            if (on) j["is_on_object"] = *on;
            if (photo) j["photo_content_encoded"] = *photo;
            return QString::fromStdString(j.dump());
        };
        const Json geo = Json{{"latitude", 55.76}, {"longitude", 37.61}};
        QTest::newRow("arrival inside, no photo")
            << true << 55.76 << 37.61 << qint64(1700000000999) << QVariant() << QVariant(true)
            << expect("in", geo, true, std::nullopt);
        QTest::newRow("latitude 0, off the object, empty photo")
            << false << 0.0 << 37.61 << qint64(1700000000000) << QVariant(QString()) << QVariant(false)
            << expect("out", std::nullopt, false, std::string());
        QTest::newRow("longitude 0, no on-object value")
            << true << 55.76 << 0.0 << qint64(1700000000500) << QVariant() << QVariant()
            << expect("in", std::nullopt, std::nullopt, std::nullopt);
    }
    void requestAsReceived() {
        QFETCH(bool, arrival);
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(qint64, timeMs);
        QFETCH(QVariant, photo);
        QFETCH(QVariant, onObject);
        QFETCH(QString, expected);
        OwnServices own(_env.storage);
        MarkHandler& handler = own.marks;
        handler.setPhoto(QStringLiteral("stale"));
        _env.answer("POST", kTrack, 200, Json{{"success", true}});
        const std::optional<QString> photoArg =
            photo.isNull() ? std::nullopt : std::optional(photo.toString());
        const std::optional<bool> onArg = onObject.isNull() ? std::nullopt : std::optional(onObject.toBool());
        MarkHandler::InProgress mark;
        mark.isArrival = arrival;
        mark.object = demoObject();
        mark.position = at(lat, lon);
        mark.markTimeMs = timeMs;
        mark.onObject = onArg;
        handler.setInProgress(mark);
        const MarkHandler::Attempt attempt =
            QCoro::waitFor(handler.sendAndQueue(own.repository, QString(kEmployee1), photoArg));
        QVERIFY(attempt.sent && attempt.delivered);
        QVERIFY(handler.lastSendOk());
        QVERIFY(!handler.photo());
        const Json body = lastSentBody();
        QVERIFY2(body == Json::parse(expected.toStdString()), body.dump().c_str());
        QVERIFY(handler.lastRequest()->toJson() == body);
    }

    // 403 and 422 count as delivered and 500 or no answer do not; only what was not delivered is queued,
    // and the photo is gone afterwards whatever the answer.
    void deliveredOrNot_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("422") << 422 << false << true;
        QTest::newRow("403") << 403 << false << true;
        QTest::newRow("500") << 500 << false << false;
        QTest::newRow("no answer") << 0 << true << false;
    }
    void deliveredOrNot() {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(bool, delivered);
        QTemporaryDir folder;
        OwnServices own(_env.storage, folder.path());
        QCoro::waitFor(own.marks.init());
        own.marks.setPhoto(QStringLiteral("cGhvdG8="));
        _env.rawAnswer("POST", "/quarnApi/mobile-track", status, R"({"message":"refused","error":"x"})",
                       drop);
        MarkHandler::InProgress mark;
        mark.isArrival = true;
        mark.object = demoObject();
        mark.markTimeMs = 1700000000000;
        mark.onObject = true;
        own.marks.setInProgress(mark);
        const MarkHandler::Attempt attempt =
            QCoro::waitFor(own.marks.sendAndQueue(own.repository, QString(kEmployee1), QString()));
        QCOMPARE(attempt.delivered, delivered);
        QCOMPARE(own.marks.lastSendOk(), delivered);
        QVERIFY(!own.marks.photo());
        QCOMPARE(own.markQueue.count(), delivered ? 0 : 1);
        if (!delivered) QVERIFY(own.markQueue.marks()[0].toJson() == own.marks.lastRequest()->toJson());
        QVERIFY(own.marks.lastRequest().has_value());
    }

    // The mark is in marks.json before its request leaves, while the simulator holds the answer: a program
    // ended then still has it. Meanwhile the screens see no queued mark and a resend run passes it by, so
    // the server gets one request. Once the answer is in, an accepted mark (200, 422) leaves the file and
    // any other answer (500, a closed connection) leaves it queued for the next run, which sends it once.
    void queuedWhileItsSendIsUnderWay_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("200") << 200 << false << true;
        QTest::newRow("422") << 422 << false << true;
        QTest::newRow("500") << 500 << false << false;
        QTest::newRow("no answer") << 0 << true << false;
    }
    void queuedWhileItsSendIsUnderWay() {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(bool, delivered);
        QTemporaryDir folder;
        const QString file = folder.filePath("marks.json");
        OwnServices own(_env.storage, folder.path());
        QCoro::waitFor(own.marks.init());
        ManualClock clock;  // the simulator's: the held answer goes when the test moves it
        clock.attachToSim();
        Json held{{"method", "POST"}, {"path", kTrack.toStdString()}, {"delay_ms", 60000}};
        if (drop) {
            held["drop"] = "close";
        } else {
            held["status"] = status;
            held["body"] =
                status == 200 ? Json{{"success", true}} : Json{{"message", "refused"}, {"error", "x"}};
        }
        QString error;
        QVERIFY2(_env.sim.queueAnswer(held, &error), qPrintable(error));
        MarkHandler::InProgress mark;
        mark.isArrival = true;
        mark.object = demoObject();
        mark.markTimeMs = 1700000000000;
        own.marks.setInProgress(mark);

        auto sending = own.marks.sendAndQueue(own.repository, QString(kEmployee1), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(_env.sent("POST", kTrack).size(), 1, scaledMs(10000));
        const Json request = lastSentBody();
        QVERIFY(AppTestEnv::readFile(file).startsWith('['));
        QVERIFY2(Json::parse(AppTestEnv::readFile(file).toStdString()) == Json::array({request}),
                 AppTestEnv::readFile(file).constData());
        QCOMPARE(own.markQueue.count(), 0);
        QVERIFY(own.markQueue.marks().empty());
        const MarkQueue::ResendResult during = QCoro::waitFor(own.markQueue.resend(own.repository));
        QVERIFY(during.started);
        QCOMPARE(during.tried, std::size_t(0));
        QCOMPARE(_env.sent("POST", kTrack).size(), 1);

        clock.advance(60000);
        const MarkHandler::Attempt attempt = QCoro::waitFor(sending);
        QVERIFY(attempt.sent);
        QCOMPARE(attempt.delivered, delivered);
        QCOMPARE(own.marks.lastSendOk(), delivered);
        QCOMPARE(own.markQueue.count(), delivered ? 0 : 1);
        const Json left = Json::parse(AppTestEnv::readFile(file).toStdString());
        QVERIFY2(left == (delivered ? Json::array() : Json::array({request})), left.dump().c_str());
        if (delivered) return;

        // The next run sends it once more, and it leaves the queue.
        _env.answer("POST", kTrack, 200, Json{{"success", true}});
        const MarkQueue::ResendResult after = QCoro::waitFor(own.markQueue.resend(own.repository));
        QVERIFY(after.allDelivered());
        QCOMPARE(after.delivered, std::size_t(1));
        const QList<Json> sent = _env.sent("POST", kTrack);
        QCOMPARE(sent.size(), 2);
        QVERIFY(Json::parse(sent[1]["body"].get<std::string>()) == request);
        QVERIFY(Json::parse(AppTestEnv::readFile(file).toStdString()) == Json::array());
    }

    // A mark the server did not take stays in marks.json, and its send registers the background resend where
    // the platform has one: iOS after 900 s, Android up to API level 33 after 300 s, nothing at 34 or on the
    // desktop. A delivered mark registers nothing.
    void undeliveredMarkRegistersTheResend_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("apiLevel");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("delayS");  // 0: nothing registered
        QTest::newRow("desktop, 500") << int(Platform::DESKTOP) << 33 << 500 << qint64(0);
        QTest::newRow("ios, 500") << int(Platform::IOS) << 33 << 500 << qint64(900);
        QTest::newRow("ios, no answer") << int(Platform::IOS) << 33 << 0 << qint64(900);
        QTest::newRow("ios, 200") << int(Platform::IOS) << 33 << 200 << qint64(0);
        QTest::newRow("android 33, 500") << int(Platform::ANDROID) << 33 << 500 << qint64(300);
        QTest::newRow("android 33, 422") << int(Platform::ANDROID) << 33 << 422 << qint64(0);
        QTest::newRow("android 34, 500") << int(Platform::ANDROID) << 34 << 500 << qint64(0);
    }
    void undeliveredMarkRegistersTheResend() {
        QFETCH(int, platform);
        QFETCH(int, apiLevel);
        QFETCH(int, status);
        QFETCH(qint64, delayS);
        QTemporaryDir folder;
        OwnServices own(_env.storage, folder.path(), static_cast<Platform>(platform));
        TaskScheduler scheduler;
        scheduler.setAndroidApiLevel(apiLevel);
        own.marks.setTaskScheduler(&scheduler);
        QCoro::waitFor(own.marks.init());
        _env.rawAnswer("POST", "/quarnApi/mobile-track", status,
                       status == 200 ? R"({"success":true})" : R"({"message":"refused","error":"x"})",
                       status == 0);
        MarkHandler::InProgress mark;
        mark.isArrival = true;
        mark.object = demoObject();
        mark.markTimeMs = 1700000000000;
        own.marks.setInProgress(mark);
        const MarkHandler::Attempt attempt =
            QCoro::waitFor(own.marks.sendAndQueue(own.repository, QString(kEmployee1), std::nullopt));
        QVERIFY(attempt.sent);
        const bool delivered = status == 200 || status == 422;
        QCOMPARE(attempt.delivered, delivered);
        QCOMPARE(own.markQueue.count(), delivered ? 0 : 1);
        const Json file = Json::parse(AppTestEnv::readFile(folder.filePath("marks.json")).toStdString());
        QVERIFY2(file == (delivered ? Json::array() : Json::array({own.marks.lastRequest()->toJson()})),
                 file.dump().c_str());
        QCOMPARE(_env.lines.contains("BGGTASK scheduling bg task"), !delivered);
        if (delayS == 0) {
            QVERIFY(scheduler.registrations().empty());
        } else {
            QCOMPARE(scheduler.registrations().size(), size_t(1));
            const OneOffTask& t = scheduler.registrations().front();
            QCOMPARE(t.uniqueName, QStringLiteral("task_send_marks"));
            QCOMPARE(t.taskName, QStringLiteral("task_send_marks"));
            QVERIFY(t.networkConnected && !t.requiresCharging && t.linearBackoff);
            QCOMPARE(t.initialDelayS, delayS);
            QCOMPARE(t.backoffDelayMs, qint64(900000));
        }
    }

    // A marks.json cut mid-write: the handler starts with an empty queue and says so; the cut file stays
    // beside as it was, and a mark left undelivered afterwards is written without touching it.
    void cutQueueFileKeepsItsBytes() {
        QTemporaryDir folder;
        const QByteArray cut =
            "[" + QByteArray::fromStdString(testMark(1).toJson().dump()) + ",{\"employee_uu";
        {
            QFile f(folder.filePath("marks.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(cut);
        }
        OwnServices own(_env.storage, folder.path());
        QCoro::waitFor(own.marks.init());
        QCOMPARE(own.markQueue.count(), 0);
        QVERIFY(!own.markStore.movedAsidePath().isEmpty());
        const QStringList caught = _env.lines.all();
        QVERIFY(std::any_of(caught.begin(), caught.end(),
                            [&](const QString& l) { return l.contains(own.markStore.movedAsidePath()); }));
        _env.answer("POST", kTrack, 500, Json{{"message", "refused"}});
        MarkHandler::InProgress mark;
        mark.isArrival = true;
        mark.object = demoObject();
        mark.markTimeMs = 1700000000000;
        own.marks.setInProgress(mark);
        QVERIFY(!QCoro::waitFor(own.marks.sendAndQueue(own.repository, QString(kEmployee1), std::nullopt))
                     .delivered);
        QCOMPARE(AppTestEnv::readFile(own.markStore.movedAsidePath()), cut);
        const Json file = Json::parse(AppTestEnv::readFile(folder.filePath("marks.json")).toStdString());
        QVERIFY(file == Json::array({own.marks.lastRequest()->toJson()}));
    }
};

QTEST_MAIN(TestMarkHandler)
#include "tst_mark_handler.moc"
