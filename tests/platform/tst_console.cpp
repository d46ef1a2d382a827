// The console's lines: a line longer than kConsoleLineBytes bytes of UTF-8 is cut there, never inside a
// character, and every line comes out whole when threads write at once.
#include <QtTest>

#include <algorithm>
#include <thread>
#include <vector>

#include "../support/console_lines.h"
#include "platform/console.h"

using namespace darnovi;

namespace {
QString note(qsizetype units) {
    return QStringLiteral("… <cut: %1 characters in all>").arg(units);
}
}  // namespace

class TstConsole : public QObject {
    Q_OBJECT

private slots:
    // `head` then `unit` repeated `count` times; `kept`: the bytes of it the line keeps before the note (-1:
    // the line comes whole).
    void cutInBytes_data() {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("kept");
        const int b = int(kConsoleLineBytes);
        QTest::newRow("ASCII as long as the bound") << ""
                                                    << "a" << b << -1;
        QTest::newRow("ASCII one byte over") << ""
                                             << "a" << b + 1 << b;
        QTest::newRow("Cyrillic as long as the bound") << ""
                                                       << "д" << b / 2 << -1;
        QTest::newRow("Cyrillic one character over") << ""
                                                     << "д" << b / 2 + 1 << b;
        QTest::newRow("Cyrillic cut inside a character") << "a"
                                                         << "д" << b / 2 << b - 1;
        QTest::newRow("CJK cut inside a character") << ""
                                                    << "漢" << b / 3 + 1 << b / 3 * 3;
        QTest::newRow("emoji one over") << ""
                                        << "😀" << b / 4 + 1 << b;
        QTest::newRow("emoji cut inside a character") << "a"
                                                      << "😀" << b / 4 << b - 3;
        // The pair's halves are the line's units b and b + 1: the first b units end in half of it.
        QTest::newRow("emoji across the bound's unit")
            << QString(b - 1, QLatin1Char('a')) << "😀" << 1 << b - 1;
        // A refusal of megabytes: only its head is read.
        QTest::newRow("Cyrillic of 4 MB") << ""
                                          << "Длинное значение " << 250000 << b;
    }
    void cutInBytes() {
        QFETCH(QString, head);
        QFETCH(QString, unit);
        QFETCH(int, count);
        QFETCH(int, kept);
        const QString line = head + unit.repeated(count);
        ConsoleLines console(ConsoleLines::Echo::TEST_LOG);
        consoleLine(line);
        QCOMPARE(console.size(), 1);
        const QString written = console.first();
        const QByteArray whole = line.toUtf8();
        if (kept < 0) {
            QVERIFY(written == line);
            return;
        }
        // The kept bytes decode as they were: no half character became a replacement mark.
        QVERIFY(!written.contains(QChar::ReplacementCharacter));
        const QString expected = QString::fromUtf8(whole.left(kept)) + note(line.size());
        QCOMPARE(written.size(), expected.size());
        QVERIFY(written == expected);
        QVERIFY(written.toUtf8().size() <= kConsoleLineBytes + note(line.size()).toUtf8().size());
    }

    void anExceptionLineIsCutTheSameWay() {
        const QString error = QStringLiteral("Ошибка ").repeated(200000);
        ConsoleLines console(ConsoleLines::Echo::TEST_LOG);
        consoleException(error, QStringLiteral("trace"));
        QCOMPARE(console.size(), 1);
        const QString written = console.first();
        QVERIFY(written.startsWith(QStringLiteral("Exception occured: Ошибка Ошибка")));
        const QString tail = note(19 + error.size() + 13 + 5);
        QVERIFY2(written.endsWith(tail), qPrintable(written.right(60)));
        QVERIFY(!written.contains(QChar::ReplacementCharacter));
        QVERIFY(written.toUtf8().size() <= kConsoleLineBytes + tail.toUtf8().size());
    }

    // Lines of several threads at once (a failure's line comes from the thread pool while the UI thread
    // writes its own): each comes out whole, its '\n' right after it.
    void linesOfSeveralThreadsComeOutWhole() {
        constexpr int kThreads = 8;
        constexpr int kLines = 300;
        auto lineOf = [](int t, int i) {
            return QStringLiteral("thread %1 line %2 ").arg(t).arg(i) +
                   QString(100 + 37 * (i % 50), QChar('a' + t));
        };
        QStringList expected;
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kLines; ++i) expected << lineOf(t, i);
        ConsoleLines console(ConsoleLines::Echo::TEST_LOG);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, lineOf] {
                for (int i = 0; i < kLines; ++i) consoleLine(lineOf(t, i));
            });
        for (std::thread& thread : threads) thread.join();
        QStringList written = console.all();
        std::sort(written.begin(), written.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(written.size(), expected.size());
        for (qsizetype i = 0; i < written.size(); ++i)
            QVERIFY2(written[i] == expected[i], qPrintable(written[i].left(60)));
    }
};

QTEST_MAIN(TstConsole)
#include "tst_console.moc"
