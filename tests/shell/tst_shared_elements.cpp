// The one toast and the round image's decoding.
#include "shell/app_services.h"
#include "shell/widgets/round_image.h"
#include "shell/widgets/toast_utils.h"

#include "manual_clock.h"
#include "pelwick/engine.h"

#include <algorithm>
#include <functional>

#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace darnovi;
using darnovi::test::kNoBoundMs;
using darnovi::test::ManualClock;
using darnovi::test::scaledMs;

class TestSharedElements : public QObject {
    Q_OBJECT
private slots:
    // A toast shows for 2,000 ms of its time source; a second one within them is dropped, one after them
    // shows, and the end clears the text.
    void secondToastWithinTwoSecondsIsDropped() {
        ManualClock time;
        ToastUtils t(nullptr, time);
        QVERIFY(t.show("первое"));
        QVERIFY(t.showing());
        time.advance(ToastUtils::kDurationMs / 4);
        QVERIFY(!t.show("второе"));
        QCOMPARE(t.text(), QStringLiteral("первое"));
        time.advance(ToastUtils::kDurationMs * 3 / 4 - 1);
        QVERIFY(t.showing());
        time.advance(1);
        QVERIFY(!t.showing());
        QVERIFY(t.text().isEmpty());
        time.advance(100);
        QVERIFY(t.show("третье"));
        QCOMPARE(t.text(), QStringLiteral("третье"));
        time.advance(ToastUtils::kDurationMs);
        QVERIFY(!t.showing());
        QVERIFY(t.text().isEmpty());
    }

    // A message that must not be dropped (the PIN lock-out's) follows the toast showing the moment it has
    // gone, for its full time; with no toast up it shows at once.
    void messageAfterTheCurrentToast() {
        ManualClock time;
        ToastUtils t(nullptr, time);
        QVERIFY(t.show("неверный пин"));
        time.advance(ToastUtils::kDurationMs - 1);
        t.showAfterCurrent("сессия окончена");
        QCOMPARE(t.text(), QStringLiteral("неверный пин"));
        time.advance(1);
        QCOMPARE(t.text(), QStringLiteral("сессия окончена"));
        time.advance(ToastUtils::kDurationMs - 1);
        QVERIFY(t.showing());
        time.advance(1);
        QVERIFY(!t.showing());
        t.showAfterCurrent("снова");
        QCOMPARE(t.text(), QStringLiteral("снова"));
        time.advance(ToastUtils::kDurationMs);
        QVERIFY(t.text().isEmpty());  // shown once
    }

    // The toast of the program's window, watched every frame from before it is shown until it is over (its
    // time ended, its play stopped and the box gone): it comes in once, its text on it whenever it can be
    // seen, and once faded it stays gone (the end of a toast played it again, empty). The next toast plays
    // again.
    void aToastPlaysOncePerToastShown() {
        pelwick::ViewController view(
            720, 980, pelwick::EngineProject::fromFolder(QStringLiteral(PELWICK_BIN_DIR "/data")));
        QVERIFY2(view.engine(), qPrintable(view.lastError()));
        QQuickWindow& window = view.engine()->window();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ToastUtils& toast = AppServices::of(&view.engine()->qmlEngine())->toast();
        QQuickItem* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = window.contentItem()->findChild<QQuickItem*>("toastBox")),
                                 scaledMs(10000));
        auto* text = box->findChild<QQuickItem*>("toastText");
        QVERIFY(text);
        auto* play = window.contentItem()->findChild<QObject*>("toastPlay");
        QVERIFY(play);

        struct Sample {
            qint64 ms;
            bool seen;
            qreal opacity;
            QString text;
        };
        QList<Sample> samples;
        QElapsedTimer clock;
        const auto sample = [&] {
            const bool seen = box->isVisible() && box->opacity() > 0;
            samples.append({clock.elapsed(), seen, box->opacity(), text->property("text").toString()});
        };
        // Samples every frame (and every turn of the wait) until `over` holds.
        const auto watch = [&](const std::function<bool()>& over) {
            samples.clear();
            const QMetaObject::Connection frames =
                connect(&window, &QQuickWindow::afterAnimating, this, sample, Qt::DirectConnection);
            clock.start();
            const bool ended = QTest::qWaitFor(
                [&] {
                    sample();
                    return over();
                },
                kNoBoundMs);
            disconnect(frames);
            return ended;
        };
        // The toast's time has ended (the moment its text is cleared), its play has stopped, the box is gone.
        const auto toastOver = [&] {
            return !toast.showing() && !play->property("running").toBool() && !box->isVisible();
        };
        // The toast's life in the samples: when it is first seen, when it has faded, and every time after
        // that it is seen again.
        const auto check = [&](const QString& shown) {
            qsizetype first = -1;
            qsizetype faded = -1;
            qreal fullest = 0;
            for (qsizetype i = 0; i < samples.size(); ++i) {
                const Sample& s = samples[i];
                if (s.seen && first < 0) first = i;
                if (s.seen) {
                    fullest = qMax(fullest, s.opacity);
                    QVERIFY2(faded < 0,
                             qPrintable(QStringLiteral("seen again at %1 ms, opacity %2, text \"%3\"")
                                            .arg(s.ms)
                                            .arg(s.opacity)
                                            .arg(s.text)));
                    QCOMPARE(s.text, shown);
                } else if (first >= 0 && faded < 0) {
                    faded = i;
                }
            }
            QVERIFY2(first >= 0, "never seen");
            QCOMPARE(fullest, 1.0);
            QVERIFY2(faded >= 0, "never faded");
        };

        QVERIFY(watch([&] { return clock.elapsed() >= 50; }));  // before: nothing shows
        QVERIFY(std::none_of(samples.cbegin(), samples.cend(), [](const Sample& s) { return s.seen; }));
        for (const QString& shown :
             {QStringLiteral("Успешно"), QStringLiteral("Отклик на эту смену закрыт")}) {
            QVERIFY(toast.show(shown));
            QVERIFY(watch(toastOver));
            check(shown);
            if (QTest::currentTestFailed()) return;
        }
    }

    // A photo larger than the circle needs is decoded with its shorter side at kDecodedSide, its proportions
    // kept; a small one and a resource as they are; a file that is no image, or none, loads nothing.
    void roundImageDecodesAtMostWhatTheCircleNeeds() {
        QTemporaryDir dir;
        const auto photo = [&dir](const char* name, QSize size, const char* format) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            const QString path = dir.filePath(QString::fromLatin1(name));
            return image.save(path, format) ? QUrl::fromLocalFile(path) : QUrl();
        };
        const int side = RoundImage::kDecodedSide;
        const struct {
            QUrl source;
            QSize decoded;
        } cases[] = {
            {photo("camera.jpg", QSize(3000, 2000), "JPG"), QSize(side * 3 / 2, side)},
            {photo("tall.png", QSize(600, 1200), "PNG"), QSize(side, side * 2)},
            {photo("small.jpg", QSize(160, 120), "JPG"), QSize(160, 120)},
            {QUrl(QStringLiteral("qrc:/Darnovi/assets/images/dv_nophoto1.svg")), QSize()},  // its own size
            {QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.jpg"))), QSize(0, 0)},
        };
        RoundImage image;
        for (const auto& c : cases) {
            image.setSource(c.source);
            if (c.decoded.isValid()) {
                QCOMPARE(image.decodedSize(), c.decoded);
                QCOMPARE(image.loaded(), !c.decoded.isEmpty());
            } else {
                QVERIFY(image.loaded());
                QVERIFY(std::min(image.decodedSize().width(), image.decodedSize().height()) <= side);
            }
        }
        QFile junk(dir.filePath(QStringLiteral("junk.jpg")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not an image");
        junk.close();
        image.setSource(QUrl::fromLocalFile(junk.fileName()));
        QVERIFY(!image.loaded());
    }
};

QTEST_MAIN(TestSharedElements)
#include "tst_shared_elements.moc"
