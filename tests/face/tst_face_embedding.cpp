// The face embedding with the real MobileFaceNet model and the real library, and the matching against the
// stored reference embeddings.
#include "face/face_net_service.h"
#include "face/tflite_runtime.h"
#include "face_test_support.h"
#include "platform/platform.h"
#include "storage/local_stores.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace darnovi;
using namespace face_test;

namespace {

// A drawn face on a light background; the face box is (40, 20)–(160, 180).
QImage drawnFace() {
    // RGB888 has no alpha, so the picture stays the same through the PNG file and the frame
    // conversions.
    QImage q(200, 200, QImage::Format_RGB888);
    q.fill(QColor(230, 230, 240));
    QPainter p(&q);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 180, 150));
    // The ellipse's bounding box starts at (40, 20) and measures 120 × 160, so it ends at (160,
    // 180). kFaceBox repeats these corners; move the two together.
    p.drawEllipse(40, 20, 120, 160);
    p.setBrush(Qt::black);
    p.drawEllipse(70, 70, 18, 12);
    p.drawEllipse(112, 70, 18, 12);
    p.setBrush(QColor(180, 80, 80));
    p.drawEllipse(80, 140, 40, 14);
    return q;
}

QImage checkerboard() {
    QImage q(200, 200, QImage::Format_RGB888);
    // Squares are 25 pixels wide: x = 0 gives the even sum 0 and yellow, x = 25 the odd sum 1 and
    // green.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            q.setPixelColor(x, y, (x / 25 + y / 25) % 2 ? QColor(20, 120, 20) : QColor(250, 250, 0));
    return q;
}

const QRectF kFaceBox(QPointF(40, 20), QPointF(160, 180));

// Has to run before the code that prints: QTest stores the text and fails the test if the message
// has not come by its end. One call stands for one message.
void expectLine(const char* line) {
    QTest::ignoreMessage(QtInfoMsg, line);
}

}  // namespace

class TstFaceEmbedding : public QObject {
    Q_OBJECT
    const QByteArray _assets = qgetenv("PELWICK_ASSETS_DIR");  // the models' folder, restored after each test
    // One library object for the services in this class; being a member, it outlives those local
    // services.
    TfLiteLibrary _tflite;

private slots:
    // The per-computation progress lines would only crowd the output; the others stay checkable.
    void initTestCase() {
        // Passing nullptr is just the way to get the handler now in place, QTest's own, which does
        // the matching for ignoreMessage. It is static because the lambda below must capture
        // nothing to convert to a function pointer.
        static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // Lines matched here never reach QTest, so they cannot be expected with ignoreMessage.
            // The pattern is anchored and case-sensitive: "emb.json: the embedding of …", expected
            // further down, still gets through.
            static const QRegularExpression progress(
                "^(_verifyResult|eucl = |_interpreter.run|setCurrentPredictionFile|The embedding of )");
            if (type == QtInfoMsg && progress.match(text).hasMatch()) return;
            previous(type, context, text);
        });
    }
    // QTest calls this after a failed test as well, so the empty folder set by the missing-model
    // test cannot spoil the tests that load the real model.
    void cleanup() { qputenv("PELWICK_ASSETS_DIR", _assets); }

    // On the desktop loadModel prints the success line and still leaves no model, so callers have
    // to ask hasModel and not rely on the message.
    void desktopLoadsNoModel() {
        FaceNetService s(_tflite, Platform::DESKTOP);
        expectLine("model loaded successfully");
        s.loadModel();
        QVERIFY(!s.hasModel());
        // value_or makes sure an image is passed in; the call must fail all the same and leave no
        // prediction behind.
        QVERIFY(!s.setCurrentPredictionImage(
                      ImageUtils::convertFileImage(QString()).value_or(RgbImage(200, 200)), kFaceBox)
                     .ok());
        QVERIFY(!s.currentPrediction());
    }

    // Loading makes two attempts, the second without the delegate. Each prints its own failure
    // line and one "cannot read" line, which is why that pattern is expected twice.
    void missingModelIsPrintedNotRaised() {
        QTemporaryDir empty;
        qputenv("PELWICK_ASSETS_DIR", QFile::encodeName(empty.path()));
        FaceNetService s(_tflite, Platform::ANDROID);
        expectLine("Failed to load model.");
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^cannot read the model "));
        expectLine("Attempt without delegate.");
        expectLine("Failed to load model (2).");
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^cannot read the model "));
        s.loadModel();
        QVERIFY(!s.hasModel());
        EmbeddingList store({{"someone", std::vector<float>(192, 1.0f)}});
        s.setStore(&store);
        QVERIFY(!s.verify().ok());  // a store to match against, but nothing embedded
    }

    void modelLoadsOnce() {
        FaceNetService s(_tflite, Platform::IOS);
        expectLine("model loaded successfully");
        s.loadModel();
        QVERIFY(s.hasModel());
        // A second loadModel has to keep the interpreter already there, which shows in the two
        // handles comparing equal.
        const auto first = s.interpreter();
        s.loadModel();
        QCOMPARE(s.interpreter(), first);
        QVERIFY(first->usesXnnpack());
    }

    // Runs the whole path on one picture: compute, save under a name, read back from disk, compute
    // again from a frame, match, then try a different picture.
    void sameFaceMatchesUnrelatedImageDoesNot() {
        QTemporaryDir dir;
        const QString facePath = dir.filePath("face.png");
        QVERIFY(drawnFace().save(facePath));
        FaceNetService s(_tflite, Platform::IOS);
        // The application's emb.json as the store, as the process's service has it.
        DataBaseService db(dir.path());
        StoredEmbeddings store(db);
        // The service gets the store's address, so the store and the database under it must stay
        // alive while it saves and matches.
        s.setStore(&store);
        expectLine("model loaded successfully");
        s.loadModel();

        QVERIFY(s.setCurrentPredictionFile(facePath, kFaceBox).ok());
        QCOMPARE(s.currentPrediction()->size(), size_t(192));
        s.saveCurrentPrediction(QStringLiteral("anna"));
        const std::vector<float> reference = *s.currentPrediction();
        // Saved to the file: a later run reads the same reference.
        DataBaseService reread(dir.path());
        QVERIFY(reread.loadDB().ok);
        const std::vector<ReferenceEmbedding> stored = StoredEmbeddings(reread).embeddings();
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored.front().uuid, QStringLiteral("anna"));
        // Compared for exact equality: writing the floats to the file and reading them back must
        // not change a single value.
        QCOMPARE(stored.front().values, reference);

        // The same picture again, arriving as a camera frame this time.
        const RgbImage faceImage = *ImageUtils::convertFileImage(facePath);
        QVERIFY(s.setCurrentPrediction(bgraFrame(faceImage), kFaceBox).ok());
        // Exact equality again, so the file and the frame must lead to identical model input. A
        // lossy picture format would break this, PNG does not.
        QCOMPARE(*s.currentPrediction(), reference);
        QCOMPARE(s.verify().uuid, std::optional<QString>(QStringLiteral("anna")));

        const QString otherPath = dir.filePath("other.png");
        QVERIFY(checkerboard().save(otherPath));
        QVERIFY(s.setCurrentPredictionFile(otherPath, kFaceBox).ok());
        QVERIFY(*s.currentPrediction() != reference);
        const FaceMatch none = s.verify();
        // Finding nobody is a successful answer with an empty uuid; ok() is false only when the
        // matching could not be done.
        QVERIFY(none.ok());
        QVERIFY(!none.uuid);

        // A failed computation keeps the previous prediction.
        const auto before = *s.currentPrediction();
        QVERIFY(!s.setCurrentPredictionFile(dir.filePath("missing.png"), kFaceBox).ok());
        // The box is inside out, with right and bottom at 400 before left and top at 500, and lies
        // wholly outside the 200 × 200 picture.
        QVERIFY(!s.setCurrentPredictionFile(facePath, QRectF(QPointF(500, 500), QPointF(400, 400))).ok());
        QCOMPARE(*s.currentPrediction(), before);
    }

    // A zero vector has no direction, and dividing by its length gives no usable number. It must
    // count as no match on either side, even against an equal zero vector.
    void zeroEmbeddingNeverMatches() {
        const std::vector<float> zero(192, 0.0f);
        std::vector<float> some(192, 0.0f);
        some[3] = 1;
        QVERIFY(!FaceNetService::verifyResult(some, {{"zero", zero}}));
        QVERIFY(!FaceNetService::verifyResult(zero, {{"some", some}}));
        QVERIFY(!FaceNetService::verifyResult(zero, {{"zero", zero}}));
    }

    // Direction decides, not length: three times the vector still matches. The orthogonal row has
    // the dot product 1·2 + 2·(−1) = 0. Lists of another length are refused, not compared over
    // their common part.
    void matchingCriteria_data() {
        QTest::addColumn<QVector<float>>("stored");
        QTest::addColumn<bool>("matches");
        QTest::newRow("equal") << QVector<float>{1, 2, 3, 4} << true;
        QTest::newRow("times 3") << QVector<float>{3, 6, 9, 12} << true;
        QTest::newRow("orthogonal") << QVector<float>{2, -1, 0, 0} << false;
        QTest::newRow("opposite") << QVector<float>{-1, -2, -3, -4} << false;
        QTest::newRow("other length") << QVector<float>{1, 2, 3} << false;
        QTest::newRow("empty") << QVector<float>{} << false;
    }
    void matchingCriteria() {
        QFETCH(QVector<float>, stored);
        QFETCH(bool, matches);
        const std::vector<float> current{1, 2, 3, 4};
        const auto r =
            FaceNetService::verifyResult(current, {{"x", std::vector<float>(stored.begin(), stored.end())}});
        QCOMPARE(bool(r), matches);
    }

    void firstMatchInStoredOrderWins() {
        QFile file(QStringLiteral(PELWICK_SOURCE_DIR "/tests/data/face/emb.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::ignoreMessage(QtInfoMsg, "emb.json: the embedding of x-not-numbers is not a list of numbers");
        EmbeddingList store(parseEmbeddingsJson(file.readAll()));
        const auto entries = store.embeddings();
        // The file runs from "e-" to "a-", against the alphabet, so reading it through
        // QJsonObject, which sorts its keys, would fail here.
        QCOMPARE(entries.size(), size_t(4));
        QCOMPARE(entries[0].uuid, QStringLiteral("e-orthogonal"));
        QCOMPARE(entries[3].uuid, QStringLiteral("a-exact"));
        // "c-match" comes before the exact "a-exact" in the file, and the file's order rules.
        QCOMPARE(FaceNetService::verifyResult({1, 0, 0, 0}, entries), std::optional<QString>("c-match"));
        // Saving again moves an entry last.
        store.saveEmbedding(QStringLiteral("c-match"), {2, 0.1f, 0, 0});
        QCOMPARE(FaceNetService::verifyResult({1, 0, 0, 0}, store.embeddings()),
                 std::optional<QString>("a-exact"));

        // An array at the top level, and a list nested 200000 deep, which must end in an error and
        // not exhaust the stack. The valid "e2" behind it is given up too, unlike the entries
        // beside a single bad one.
        for (const QByteArray& unreadable :
             {QByteArray("[1, 2]"),
              "{\"e1\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + ",\"e2\":[1]}"}) {
            QString error;
            QVERIFY(parseEmbeddingsJson(unreadable, &error).empty());
            QVERIFY(!error.isEmpty());
        }
        FaceNetService s(_tflite, Platform::DESKTOP);
        EmbeddingList empty;
        s.setStore(&empty);
        // With an empty store the missing prediction is no error; with an entry to match against,
        // as in the missing-model test, it is.
        QVERIFY(s.verify().ok() && !s.verify().uuid);
    }

    void photosForTheServerAndTheMark() {
        const FaceNetService android(_tflite, Platform::ANDROID);
        const RgbImage frameImage = patchImage(1280, 720, QRectF(0, 0, 10, 10));
        const QImage face =
            QImage::fromData(android.preprocessCameraImageToFace(bgraFrame(frameImage), kFaceBox));
        // The box is 120 × 160, so the square shows that the cut is also resized.
        QCOMPARE(face.size(), QSize(256, 256));
        // A 1280 × 720 front-camera frame is turned to 720 × 1280 and brought to 480 rows.
        const QImage mark = QImage::fromData(android.preprocessCameraImageForMark(bgraFrame(frameImage)));
        // 720 · 480 / 1280 = 270 columns.
        QCOMPARE(mark.size(), QSize(270, 480));
        CameraFrame other;
        QVERIFY(android.preprocessCameraImageForMark(other).isEmpty());
    }
};

// Painting shapes on a QImage works without a GUI application; drawing text would not.
QTEST_GUILESS_MAIN(TstFaceEmbedding)
#include "tst_face_embedding.moc"
