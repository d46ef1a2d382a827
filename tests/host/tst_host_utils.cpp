// Arguments as text and the window's geometry at a screen's DPI.
#include "dpi.h"
#include "utils.h"

#include <QTest>

using namespace pelwick::host;

Q_DECLARE_METATYPE(std::vector<std::string>)

class TestHostUtils : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with scaledWindowRect() by the _data suffix and runs that slot once per
    // row; column names and types must match its QFETCH lines.
    void scaledWindowRect_data() {
        QTest::addColumn<uint>("dpi");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("96") << 96u << QRect(380, 120, 720, 980);
        QTest::newRow("120") << 120u << QRect(475, 150, 900, 1225);
        QTest::newRow("144") << 144u << QRect(570, 180, 1080, 1470);
        // At 100/96 the exact values are 395.83, 125, 750 and 1020.83; rounding to nearest would
        // give 396 and 1021 instead.
        QTest::newRow("100 drops the fractions") << 100u << QRect(395, 125, 750, 1020);
        QTest::newRow("192") << 192u << QRect(760, 240, 1440, 1960);
    }
    void scaledWindowRect() {
        QFETCH(uint, dpi);
        QFETCH(QRect, expected);
        const PixelRect r = ScaledWindowRect(380, 120, 720, 980, dpi);
        QCOMPARE(QRect(r.x, r.y, r.width, r.height), expected);
    }

    void commandLineArguments_data() {
        QTest::addColumn<QByteArrayList>("argv");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::newRow("none") << QByteArrayList{"pelwick"} << QByteArrayList{};
        QTest::newRow("program name skipped") << QByteArrayList{"/opt/pelwick", "a"} << QByteArrayList{"a"};
        QTest::newRow("blank inside one argument")
            << QByteArrayList{"p", "two words"} << QByteArrayList{"two words"};
        QTest::newRow("cyrillic") << QByteArrayList{"p", "Привет"} << QByteArrayList{"Привет"};
        QTest::newRow("emoji") << QByteArrayList{"p", "\xF0\x9F\x98\x80"}
                               << QByteArrayList{"\xF0\x9F\x98\x80"};
        QTest::newRow("empty argument") << QByteArrayList{"p", "", "x"} << QByteArrayList{"", "x"};
        // Bad text becomes an empty string instead of being dropped, so "b" stays at index 2 of
        // the result.
        QTest::newRow("invalid byte keeps its place")
            << QByteArrayList{"p", "a", "\xFF\xFE", "b"} << QByteArrayList{"a", "", "b"};
        QTest::newRow("truncated sequence") << QByteArrayList{"p", "\xD0"} << QByteArrayList{""};
        // C0 AF would decode to U+002F, which has a one-byte form, so the longer spelling is
        // refused.
        QTest::newRow("overlong slash") << QByteArrayList{"p", "\xC0\xAF"} << QByteArrayList{""};
        // These bytes would decode to U+D800, half of a UTF-16 pair and no character by itself.
        QTest::newRow("encoded surrogate") << QByteArrayList{"p", "\xED\xA0\x80"} << QByteArrayList{""};
        // F4 90 80 80 would be U+110000, one past the last code point.
        QTest::newRow("past U+10FFFF") << QByteArrayList{"p", "\xF4\x90\x80\x80"} << QByteArrayList{""};
    }
    void commandLineArguments() {
        QFETCH(QByteArrayList, argv);
        QFETCH(QByteArrayList, expected);
        std::vector<const char*> raw;
        // The pointers borrow from argv's byte arrays, which must stay alive and unchanged until
        // the call returns. No closing null pointer is added, so the count alone marks the end.
        for (const QByteArray& a : argv) raw.push_back(a.constData());
        const auto got = CommandLineArgumentsUtf8(static_cast<int>(raw.size()), raw.data());
        // A failed QCOMPARE leaves the function, which keeps expected[i] in range in the loop
        // below.
        QCOMPARE(got.size(), size_t(expected.size()));
        for (size_t i = 0; i < got.size(); ++i) QCOMPARE(QByteArray::fromStdString(got[i]), expected[int(i)]);
    }

    void noArgv() { QVERIFY(CommandLineArgumentsUtf8(0, nullptr).empty()); }

    void wideToUtf8_data() {
        QTest::addColumn<QString>("wide");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ascii") << QStringLiteral("abc") << QByteArray("abc");
        QTest::newRow("cyrillic") << QStringLiteral("Щука") << QString("Щука").toUtf8();
        QTest::newRow("pair") << QString::fromUtf16(u"\xD83D\xDE00") << QByteArray("\xF0\x9F\x98\x80");
        // One unpaired unit empties the whole result, "a" and "b" included. The literal is split
        // because \xD83D would otherwise take the "b" as another hex digit.
        QTest::newRow("lone high surrogate") << QString::fromUtf16(
                                                    u"a\xD83D"
                                                    "b")
                                             << QByteArray();
        QTest::newRow("lone low surrogate") << QString::fromUtf16(u"\xDE00") << QByteArray();
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void wideToUtf8() {
        QFETCH(QString, wide);
        QFETCH(QByteArray, expected);
        const std::u16string w(reinterpret_cast<const char16_t*>(wide.utf16()), size_t(wide.size()));
        QCOMPARE(QByteArray::fromStdString(WideToUtf8(w.c_str())), expected);
        // Null gives the same empty result as empty or malformed text, so the result alone can't
        // tell them apart.
        QCOMPARE(QByteArray::fromStdString(WideToUtf8(nullptr)), QByteArray());
    }
};

QTEST_APPLESS_MAIN(TestHostUtils)
#include "tst_host_utils.moc"
