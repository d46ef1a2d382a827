// A demand's seen mark over the seen-demands store in a throwaway documents folder.
#include "models/demand.h"
#include "storage/app_paths.h"
#include "storage/local_stores.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace darnovi;

namespace {
QString seenFile() {
    return documentsDir() + QStringLiteral("/seen_demands.json");
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Demand demand(const char* uuid) {
    return Demand::fromJson(Json{{"uuid", uuid}, {"status", "wait_on_market"}});
}
}  // namespace

class TestSeenDemands : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    // The run's store (its file is read when first used, in the folder set below).
    SeenDemandsDataBaseService _seen;

private slots:
    // A demand seen in an earlier run.
    void initTestCase() {
        QVERIFY(_dir.isValid());
        qputenv("PELWICK_DATA_DIR", _dir.path().toUtf8());
        QVERIFY(QDir().mkpath(documentsDir()));
        QFile file(seenFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"([{"uid":"d0","time":1}])");
    }

    // Opened before anyone loaded the store (the dashboard's start-up does): the mark is recorded next to
    // what the file held, belongs to the uuid rather than the record, and is in the file for the next run.
    void setSeenRecordsTheDemand() {
        const Demand opened = demand("d1");
        QVERIFY(!opened.isSeen(_seen));
        QVERIFY(QCoro::waitFor(opened.setSeen(_seen, 2)));
        QVERIFY(opened.isSeen(_seen));
        QVERIFY(demand("d1").isSeen(_seen));  // a reload makes new records
        QVERIFY(demand("d0").isSeen(_seen));
        QVERIFY(!demand("d2").isSeen(_seen));

        SeenDemandsDataBaseService nextRun(documentsDir());
        QVERIFY(nextRun.loadDB().ok);
        QCOMPARE(nextRun.records().size(), std::size_t(2));
        QCOMPARE(nextRun.records().front().uid, QStringLiteral("d0"));
        QCOMPARE(nextRun.records().back().uid, QStringLiteral("d1"));
    }

    // Opened again: still one record for it, now the newest.
    void seenAgainMovesToTheEnd() {
        QVERIFY(QCoro::waitFor(demand("d0").setSeen(_seen, 3)));
        SeenDemandsDataBaseService nextRun(documentsDir());
        nextRun.loadDB();
        QCOMPARE(nextRun.records().size(), std::size_t(2));
        QCOMPARE(nextRun.records().back().uid, QStringLiteral("d0"));
    }

    void withoutUuidNothingIsRecorded() {
        const QByteArray before = readBytes(seenFile());
        const Demand anonymous;
        QVERIFY(!anonymous.isSeen(_seen));
        QVERIFY(!QCoro::waitFor(anonymous.setSeen(_seen, 4)));
        QCOMPARE(readBytes(seenFile()), before);
    }
};

QTEST_GUILESS_MAIN(TestSeenDemands)
#include "tst_seen_demands.moc"
