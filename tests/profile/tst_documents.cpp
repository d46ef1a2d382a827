// The documents screens: the list's status lines, the view's texts, the barcodes of "account_barcode", and
// the editor against the simulator: a document with two photos created and edited, the save's checks in
// their order, bad uploads, a save outliving its editor, picked files as they are sent and read off the UI
// thread, and the thumbnails loaded with the cookie, failed when they stall and ended when their engine goes.
#include <QBuffer>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageResponse>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/http_traffic.h"
#include "app_test_env.h"
#include "common/locale_table.h"
#include "common/shown_text.h"
#include "profile/document_barcodes.h"
#include "profile/document_edit_state.h"
#include "profile/document_images.h"
#include "profile/document_screen_state.h"
#include "profile/document_texts.h"
#include "profile/net_image.h"

using namespace darnovi;
using namespace darnovi::test;

namespace {

DocumentSearch doc(const Json& j) {
    return DocumentSearch::fromJson(j);
}

QString loc(const char* key) {
    return DvLocalizations::appValue(QString::fromLatin1(key)).value_or(QString());
}

// An image file of the given format in the folder.
QString imageFile(const QTemporaryDir& dir, const QString& name, const char* format) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    return image.save(path, format) ? path : QString();
}

QString bits(const std::vector<bool>& modules) {
    QString out;
    for (bool b : modules) out += b ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// The widths of the bars and spaces in turn, from the first bar: "3113" is a wide bar, two narrow elements
// and a wide space.
QString widths(const std::vector<bool>& modules) {
    QString out;
    for (std::size_t i = 0; i < modules.size();) {
        std::size_t j = i;
        while (j < modules.size() && modules[j] == modules[i]) ++j;
        out += QString::number(j - i);
        i = j;
    }
    return out;
}

// A picture on a slow disk: a pipe whose bytes come once released (or after 10 s). A reader on this thread
// would wait for them; waitedOut() tells that the bytes came only because the time ran out.
class SlowFile {
public:
    SlowFile(QString file, const char* format) : path(std::move(file)) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer(&_bytes);
        buffer.open(QIODevice::WriteOnly);
        _made = image.save(&buffer, format) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        if (!_made) return;
        _writer = std::thread([this] {
            QElapsedTimer waited;
            waited.start();
            while (!_released && waited.elapsed() < darnovi::test::scaledMs(10000))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            _waitedOut = !_released;
            // Written once a reader has opened the pipe (a reader that never comes leaves it unwritten).
            int fd = -1;
            while (waited.elapsed() < darnovi::test::scaledMs(20000) &&
                   (fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK)) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (fd < 0) return;
            ::fcntl(fd, F_SETFL, 0);
            for (qsizetype at = 0; at < _bytes.size();) {
                const ssize_t n = ::write(fd, _bytes.constData() + at, std::size_t(_bytes.size() - at));
                if (n <= 0) break;
                at += n;
            }
            ::close(fd);
        });
    }
    ~SlowFile() {
        release();
        if (_writer.joinable()) _writer.join();
    }
    bool made() const { return _made; }
    bool waitedOut() const { return _waitedOut; }
    void release() { _released = true; }

    const QString path;

private:
    QByteArray _bytes;
    bool _made = false;
    std::atomic<bool> _released = false;
    std::atomic<bool> _waitedOut = false;
    std::thread _writer;
};

}  // namespace

class TestDocuments : public QObject {
    Q_OBJECT
    AppTestEnv _env;
    QTemporaryDir _files;

    // Services of this test, signed in as the demo employee, holder filled as the dashboard fills it.
    void signIn(OwnServices& own) {
        const BaseModel<AuthData> r = QCoro::waitFor(own.repository.login(kDemoPhone, kDemoPassword));
        QVERIFY(r.data && r.data->user);
        own.users.setUser(*_env.prefs().getUser());
        own.users.setToken(QCoro::waitFor(_env.prefs().getToken()).value_or(QString()));
    }

    // An editor on the loaded types, the given type chosen.
    static void chooseType(DocumentEditState& editor, const QString& id) {
        QVERIFY(QCoro::waitFor(editor.getDocsData()));
        editor.selectType(id);
    }

private slots:
    void initTestCase() { QVERIFY2(_env.start(), qPrintable(_env.sim.error())); }
    void init() {
        _env.fresh();
        _env.sim.clearJournal();
    }

    void listStatusLineAndIcon_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("icon");
        QTest::newRow("comment wins") << R"({"comment":"Нечитаемо","status":"gone","state":"declined"})"
                                      << "Нечитаемо"
                                      << "declined";
        QTest::newRow("expired beside the check")
            << R"({"status":"gone","state":"approved"})" << loc("expired") << "approved";
        QTest::newRow("expires soon")
            << R"({"status":"almost_gone","state":"new"})" << loc("expiresSoon") << "pending";
        QTest::newRow("on verification")
            << R"({"comment":"","state":"new"})" << loc("onVerification") << "pending";
        QTest::newRow("unknown state") << R"({"state":"archived"})"
                                       << ""
                                       << "pending";
    }
    void listStatusLineAndIcon() {
        QFETCH(QString, json);
        const DocumentSearch d = doc(Json::parse(json.toStdString()));
        QTEST(documentStatusLine(d), "status");
        QTEST(documentStateIcon(d), "icon");
    }

    void viewTexts() {
        QCOMPARE(loc("onVerification"), QStringLiteral("На верификации"));
        for (const auto& date : {std::optional<QString>(), std::optional<QString>(QString()),
                                 std::optional<QString>(QStringLiteral("31.12.2024"))})
            QCOMPARE(documentDateText(date), loc("notStated"));
        QCOMPARE(documentDateText(QStringLiteral("2024-03-05")), QStringLiteral("05 марта 2024"));

        // Without its type object: no title, no fields (and nothing dereferenced).
        const DocumentSearch bare = doc(Json{{"uuid", "u"}, {"fields", {{"a", "1"}}}});
        QCOMPARE(documentTitle(bare), QString());
        QVERIFY(documentFieldRows(bare).isEmpty());

        const DocumentSearch typed = doc(Json::parse(R"({"fields":{"a":"","b":"7"},
            "document_type":{"id":1,"description":"Паспорт","fields":{
              "a":{"id":1,"field_description":"A","is_required":true},
              "b":{"id":2,"field_description":"B","is_required":false},
              "c":{"id":3,"field_description":"C","is_required":false}}}})"));
        const QVariantList rows = documentFieldRows(typed);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toMap().value("value").toString(), loc("notStated"));  // present but empty
        QCOMPARE(rows[1].toMap().value("value").toString(), QStringLiteral("7"));
        QCOMPARE(rows[2].toMap().value("value").toString(), loc("notStated"));  // missing
    }

    void barcodeSymbologyByFormat_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("key");
        QTest::newRow("EAN13") << "EAN13"
                               << "CodeEAN13";
        QTest::newRow("itf is the first key holding it") << "itf"
                                                         << "CodeITF16";
        QTest::newRow("128") << "128"
                             << "Code128";
        QTest::newRow("empty") << ""
                               << "CodeITF16";
        QTest::newRow("gs1") << "gs128"
                             << "GS128";
        QTest::newRow("none") << "ean99"
                              << "";
    }
    void barcodeSymbologyByFormat() {
        QFETCH(QString, format);
        QTEST(barcodeSymbology(format), "key");
    }

    void eanAddOnsMatchReferencePatterns() {
        // EAN-2 "12": 12 mod 4 = 0, parity LL; EAN-5 "52495": checksum 1, parity GLGLL.
        QCOMPARE(bits(*eanAddOnModules("12")), QStringLiteral("1011"
                                                              "0011001"
                                                              "01"
                                                              "0010011"));
        QCOMPARE(bits(*eanAddOnModules("52495")), QStringLiteral("1011"
                                                                 "0111001"
                                                                 "01"
                                                                 "0010011"
                                                                 "01"
                                                                 "0011101"
                                                                 "01"
                                                                 "0001011"
                                                                 "01"
                                                                 "0110001"));
        QCOMPARE(bits(*eanAddOnModules("05")), QStringLiteral("1011"
                                                              "0001101"
                                                              "01"
                                                              "0111001"));  // 5: LG
        QVERIFY(!eanAddOnModules("123"));
        QVERIFY(!eanAddOnModules("1a"));
    }

    // Full-ASCII Telepen by hand: even-parity bytes, least significant bit first; "1" is a narrow bar and
    // space (11), "00" wide bar narrow space (31), "010" wide bar wide space (33), a longer 0 1* 0 a narrow
    // bar and wide space (13) at each end with narrow pairs between. Start "_" and stop "z" as published.
    void telepenMatchesHandEncodings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("widths");  // characters split by "|", bar-space pairs by spaces
        // A 0x41: 1 00 00 010; B 0x42: 010 00 010; check 127 - 131 % 127 = 123 "{" 0x7B: 1 1 011110.
        QTest::newRow("AB")
            << "AB"
            << "11 11 11 11 11 33 | 11 31 31 33 | 33 31 33 | 11 11 13 11 11 13 | 33 11 11 11 11 1";
        // ? 0x3F: six 1s, 00; @ 0x40 takes parity, 0xC0: 00 00 00 1 1; the sum 127 gives check 0 (NUL).
        QTest::newRow("check character 0")
            << "?@"
            << "11 11 11 11 11 33 | 11 11 11 11 11 11 31 | 31 31 31 11 11 | 31 31 31 31 | 33 11 11 11 11 1";
    }
    void telepenMatchesHandEncodings() {
        QFETCH(QString, text);
        const std::optional<std::vector<bool>> modules = telepenModules(text);
        QVERIFY(modules);
        QFETCH(QString, widths);
        QCOMPARE(::widths(*modules), widths.remove(QLatin1Char(' ')).remove(QLatin1Char('|')));
        QCOMPARE(int(modules->size() % 16), 15);  // 16 modules a character, the last space left to the margin
    }

    // RM4SCC from the published 6 x 6 table (row = ascenders, column = descenders of "0011" "0101" "0110"
    // "1001" "1010" "1100"), start bar A and stop bar F.
    void rm4sccMatchesPublishedSymbols() {
        // A scanner's report of "B15AJ6T": ADHTATDAHDDAADADAADTHTADHHDATHTADH (H = full), check R.
        QCOMPARE(*rm4sccBars("B15AJ6T"), QStringLiteral("A"
                                                        "DFTA"  // B
                                                        "TDAF"  // 1
                                                        "DDAA"  // 5
                                                        "DADA"  // A
                                                        "ADTF"  // J
                                                        "TADF"  // 6
                                                        "FDAT"  // T
                                                        "FTAD"  // R, the check
                                                        "F"));
        // "BX11LT1A": row values 2 6 1 1 4 5 1 2 sum 22 (4), column values 6 4 2 2 4 6 2 5 sum 31 (1): I.
        QCOMPARE(*rm4sccBars("BX11LT1A"), QStringLiteral("A"
                                                         "DFTA"  // B
                                                         "FATD"  // X
                                                         "TDAF"  // 1
                                                         "TDAF"  // 1
                                                         "FTTF"  // L
                                                         "FDAT"  // T
                                                         "TDAF"  // 1
                                                         "DADA"  // A
                                                         "ATDF"  // I, the check
                                                         "F"));
        // A row sum of 6 (0) picks the sixth row: "Z" alone is row 6, column 6, its own check.
        QCOMPARE(*rm4sccBars("Z"), QStringLiteral("A"
                                                  "FFTT"
                                                  "FFTT"
                                                  "F"));
        for (const char* bad : {"", "bx11", "BX1 1LT", "B-15", "Б15"}) QVERIFY2(!rm4sccBars(bad), bad);
        QVERIFY(!telepenModules(""));
        QVERIFY(!telepenModules(QStringLiteral("Пропуск")));
    }

    // The four states drawn: every bar crosses the tracker band, ascenders reach the top, descenders the
    // bottom.
    void rm4sccDrawnAsFourStates() {
        const BarcodeDrawing d = drawAccountBarcode(R"({"format":"RM4SCC","payload":"B15AJ6T"})");
        QVERIFY(!d.image.isNull());
        const QString bars = *rm4sccBars("B15AJ6T");
        int dark = 0;
        for (int x = 0; x < d.image.width(); ++x) dark += qGray(d.image.pixel(x, d.image.height() / 2)) < 128;
        QCOMPARE(dark, 3 * int(bars.size()));  // no more bars than letters: each 3 px wide on the tracker
        for (int i = 0, x = 0; i < bars.size(); ++i, ++x) {
            while (qGray(d.image.pixel(x, d.image.height() / 2)) >= 128) ++x;
            const bool up = qGray(d.image.pixel(x, 5)) < 128,
                       down = qGray(d.image.pixel(x, d.image.height() - 6)) < 128;
            QCOMPARE(QString(QLatin1Char(up && down ? 'F' : up ? 'A' : down ? 'D' : 'T')), QString(bars[i]));
            x += 2;
        }
    }

    // A linear or four-state code takes whole pixels per module, as many as the width at hand allows (1 to
    // 4); the view's address carries that width to the image provider.
    void barcodeDrawnToTheWidthAtHand() {
        const QString telepen = R"({"format":"telepen","payload":"AB"})";  // 79 modules, quiet zones 2 x 10
        QCOMPARE(drawAccountBarcode(telepen).image.width(), 99 * 3);
        QCOMPARE(drawAccountBarcode(telepen, 688).image.width(), 99 * 4);
        QCOMPARE(drawAccountBarcode(telepen, 250).image.width(), 99 * 2);
        QCOMPARE(drawAccountBarcode(telepen, 50).image.width(), 99);
        const QString rm4scc = R"({"format":"RM4SCC","payload":"B15AJ6T"})";  // 34 bars and gaps, quiet 2 x 4
        QCOMPARE(drawAccountBarcode(rm4scc, 230).image.width(), 75 * 3);

        const QString address = DocumentBarcodes(nullptr).render(telepen, 300).value("image").toString();
        QVERIFY2(address.startsWith("image://barcode/300/"), qPrintable(address));
        BarcodeImageProvider provider;
        QSize size;
        const QImage image = provider.requestImage(address.mid(16), &size, QSize());
        QCOMPARE(image.width(), 99 * 3);
        QCOMPARE(size, image.size());
    }

    void accountBarcodeDrawnOrShownAsText_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<QString>("text");
        QTest::newRow("EAN-13") << R"({"format":"EAN13","payload":"4006381333931"})" << true
                                << "4006381333931";
        QTest::newRow("QR") << R"({"format":"qr","payload":"ACC-1"})" << true << "ACC-1";
        QTest::newRow("GS1-128") << R"({"format":"GS128","payload":"0104006381333931"})" << true
                                 << "0104006381333931";
        QTest::newRow("EAN-5") << R"({"format":"EAN5","payload":"52495"})" << true << "52495";
        QTest::newRow("ITF-14 with letters")
            << R"({"format":"ITF14","payload":"ABCDEFGHIJKLMN"})" << false << "ABCDEFGHIJKLMN";
        QTest::newRow("EAN-13 too long")
            << R"({"format":"EAN13","payload":"40063813339312"})" << false << "40063813339312";
        QTest::newRow("not JSON") << "12345" << false << "12345";
        QTest::newRow("no payload") << R"({"format":"EAN13"})" << false << loc("notStated");
        QTest::newRow("missing") << "" << false << loc("notStated");
        QTest::newRow("Telepen") << R"({"format":"telepen","payload":"AB-12"})" << true << "AB-12";
        QTest::newRow("Telepen not ASCII")
            << R"({"format":"Telepen","payload":"Пропуск 12"})" << false << "Пропуск 12";
        QTest::newRow("RM4SCC") << R"({"format":"RM4SCC","payload":"BX11LT1A"})" << true << "BX11LT1A";
        QTest::newRow("RM4SCC with a space")
            << R"({"format":"rm4scc","payload":"BX11 1LT"})" << false << "BX11 1LT";
        // A server kept serving a payload nested 300,000 levels deep: refused unread, shown as it came, as
        // much of it as a screen shows.
        const QString deep = QStringLiteral(R"({"format":"QR","payload":)") +
                             QString(300000, QLatin1Char('[')) + QString(300000, QLatin1Char(']')) +
                             QLatin1Char('}');
        QTest::newRow("payload nested 300,000 deep") << deep << false << deep.left(kShownTextChars) + "…";
        // A payload longer than any code holds: not encoded (a Telepen symbol of it would be an image 128,000
        // pixels wide), shown cut.
        const QString letters(8000, QLatin1Char('A'));
        QTest::newRow("Telepen too long to encode")
            << QStringLiteral(R"({"format":"telepen","payload":"%1"})").arg(letters) << false
            << letters.left(kShownTextChars) + "…";
        const QString limit = QStringLiteral(R"({"format":"QR","payload":"ACC-2","x":)") +
                              QString(255, QLatin1Char('[')) + QString(255, QLatin1Char(']')) +
                              QLatin1Char('}');
        QTest::newRow("nested to the decoders' limit") << limit << true << "ACC-2";
    }
    void accountBarcodeDrawnOrShownAsText() {
        QFETCH(QString, value);
        const BarcodeDrawing d = drawAccountBarcode(value);
        QTEST(!d.image.isNull(), "drawn");
        QTEST(d.text, "text");
    }

    // The employee adds a passport with two photos (PNG as it is, BMP re-encoded to JPEG), sees it on
    // verification, then edits it.
    void createWithTwoPhotosThenEdit() {
        OwnServices own(_env.storage);
        signIn(own);
        DocumentEditState editor;
        editor.setServices(&own.services);
        chooseType(editor, "1");
        QVERIFY(editor.typeChosen());
        editor.setFieldValue("series", "4512");
        editor.setFieldValue("number", "654321");
        editor.setDate(1, QDateTime(QDate(2020, 1, 15), QTime(10, 0)));
        QVERIFY(editor.addPhotoFile(imageFile(_files, "front page.png", "PNG")));
        QVERIFY(editor.addPhotoFile(imageFile(_files, "back.bmp", "BMP")));
        QVERIFY(QCoro::waitFor(editor.runSave()));
        QVERIFY(!own.repository.isUploadingDocument());
        QVERIFY(own.users.refreshDocs());

        const auto uploads = _env.calls("/quarnApi/upload");
        QCOMPARE(uploads.size(), std::size_t(2));
        QVERIFY(js(uploads[0]["query"]).contains("mime_type=image%2Fpng"));
        QVERIFY(js(uploads[0]["query"]).contains("filename=front%20page.png"));
        QCOMPARE(AppTestEnv::header(uploads[0], "Content-Type").value_or(""), std::string("image/png"));
        QVERIFY(js(uploads[1]["query"]).contains("filename=back.jpg"));
        QCOMPARE(AppTestEnv::header(uploads[1], "Content-Type").value_or(""), std::string("image/jpeg"));

        const auto docs = QCoro::waitFor(own.repository.documents());
        QVERIFY(docs);
        const auto created = std::find_if(docs->begin(), docs->end(), [](const DocumentSearch& d) {
            return d.fields && d.fields->value("number", "") == "654321";
        });
        QVERIFY(created != docs->end());
        QCOMPARE(documentStatusLine(*created), QStringLiteral("На верификации"));
        QCOMPARE(created->attaches->size(), std::size_t(2));

        // Edit: the shown values are what the form saves, without typing into them.
        own.users.setDocs(*docs);
        DocumentEditState edit;
        edit.setServices(&own.services);
        edit.setDocument(*created);
        QVERIFY(QCoro::waitFor(edit.getDocsData()));
        QCOMPARE(edit.selectedTypeId(), QStringLiteral("1"));
        QCOMPARE(edit.photos().size(), std::size_t(2));
        QCOMPARE(edit.fieldValues().value("series"), QStringLiteral("4512"));
        edit.setFieldValue("issued_by", "МВД");
        _env.sim.clearJournal();
        QVERIFY(QCoro::waitFor(edit.runSave()));
        QVERIFY(_env.calls("/quarnApi/upload").empty());  // kept attachments are not uploaded again
        const auto puts = _env.sent("PUT", "/documents-ms/documents/" + *created->uuid);
        QCOMPARE(puts.size(), 1);
        const Json body = Json::parse(puts[0]["body"].get<std::string>());
        QVERIFY(body["fields"] == (Json{{"series", "4512"}, {"number", "654321"}, {"issued_by", "МВД"}}) ||
                body["fields"] == (Json{{"issued_by", "МВД"}, {"number", "654321"}, {"series", "4512"}}));
        QCOMPARE(body["attaches"].size(), std::size_t(2));

        // The view takes the saved document over, and the listed one with it.
        DocumentScreenState view;
        view.setServices(&own.services);
        view.setDocument(*created);
        DocumentSearch saved = *created;
        saved.state = QStringLiteral("approved");
        view.takeEdited(saved);
        QCOMPARE(view.verification(), loc("verificationPassedShort"));
        const auto listed = std::find_if(own.users.docs().begin(), own.users.docs().end(),
                                         [&](const DocumentSearch& d) { return d.uuid == created->uuid; });
        QCOMPARE(listed->state.value_or(""), QStringLiteral("approved"));
    }

    // The WebP and TIFF photos the dialog offers (fixtures made by another program than the one reading them,
    // picked under extensions in either case) attach in the editor and arrive at the service as JPEGs of the
    // same picture: red on the left, blue on the right.
    void webpAndTiffArriveAsJpegs() {
        const QList<QPair<QString, QString>> picked{
            {"p.webp", "p.webp"}, {"t.tiff", "t.tiff"}, {"IMG_0002.WEBP", "p.webp"}, {"SCAN.TIF", "t.tiff"}};
        OwnServices own(_env.storage);
        signIn(own);
        DocumentEditState editor;
        editor.setServices(&own.services);
        chooseType(editor, "1");
        editor.setFieldValue("series", "4513");
        editor.setFieldValue("number", "654322");
        editor.setDate(1, QDateTime(QDate(2021, 3, 1), QTime(9, 0)));
        for (const auto& [name, fixture] : picked) {
            const QString path = _files.filePath(name);
            QFile::remove(path);
            QVERIFY(QFile::copy(QStringLiteral(PELWICK_SOURCE_DIR "/tests/data/pictures/") + fixture, path));
            QVERIFY2(editor.addPhotoFile(path), qPrintable(name));
        }
        QVERIFY(!own.toast.showing());
        QVERIFY(QCoro::waitFor(editor.runSave()));

        const auto uploads = _env.calls("/quarnApi/upload");
        QCOMPARE(uploads.size(), std::size_t(picked.size()));
        for (std::size_t i = 0; i < uploads.size(); ++i) {
            const QString name = picked[int(i)].first;
            const QUrlQuery query(js(uploads[i]["query"]));
            QCOMPARE(query.queryItemValue("filename", QUrl::FullyDecoded),
                     name.left(name.lastIndexOf('.')) + QStringLiteral(".jpg"));
            QCOMPARE(query.queryItemValue("mime_type", QUrl::FullyDecoded), QStringLiteral("image/jpeg"));
            QCOMPARE(AppTestEnv::header(uploads[i], "Content-Type").value_or(""), std::string("image/jpeg"));
            const QImage sent = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(
                                                     uploads[i].value("body_base64", std::string()))),
                                                 "JPEG");
            QCOMPARE(sent.size(), QSize(48, 32));
            const QColor left = sent.pixelColor(4, 16), right = sent.pixelColor(44, 16);
            QVERIFY2(left.red() > 150 && left.blue() < 100, qPrintable(name + " " + left.name()));
            QVERIFY2(right.blue() > 150 && right.red() < 100, qPrintable(name + " " + right.name()));
        }
        const auto created = _env.sent("POST", "/documents-ms/documents");
        QCOMPARE(created.size(), 1);
        QCOMPARE(Json::parse(created[0]["body"].get<std::string>())["attaches"].size(),
                 std::size_t(picked.size()));
    }

    // After a type change the document's values of the new type's fields still show, and are saved.
    void typeChangeKeepsShownValues() {
        OwnServices own(_env.storage);
        signIn(own);
        DocumentEditState edit;
        edit.setServices(&own.services);
        edit.setDocument(doc(Json{{"uuid", "x"}, {"document_type_id", 4}, {"fields", {{"number", "77"}}}}));
        QVERIFY(QCoro::waitFor(edit.getDocsData()));
        edit.selectType("1");
        const QVariantList fields = edit.fields();
        QCOMPARE(fields[0].toMap().value("text").toString(), QString());  // "series": the document has none
        QCOMPARE(fields[1].toMap().value("text").toString(), QStringLiteral("77"));
        QCOMPARE(edit.fieldValues().value("number"), QStringLiteral("77"));
        QVERIFY(edit.photos().empty());
    }

    void unknownTypeSelectsPlaceholderAndSavesNothing() {
        OwnServices own(_env.storage);
        signIn(own);
        DocumentEditState edit;
        edit.setServices(&own.services);
        edit.setDocument(doc(Json{{"uuid", "x"}, {"document_type_id", 999}, {"date_start", "2020-01-01"}}));
        QVERIFY(QCoro::waitFor(edit.getDocsData()));
        QCOMPARE(edit.selectedTypeId(), QStringLiteral("-1"));
        QVERIFY(!edit.typeChosen());
        QVERIFY(!QCoro::waitFor(edit.runSave()));
        QVERIFY(!own.repository.isUploadingDocument());
        QVERIFY(!own.toast.showing());
    }

    void garbageTypeListLeavesNoForm() {
        OwnServices own(_env.storage);
        signIn(own);
        _env.rawAnswer("GET", "/documents-ms/document-types", 200, "[1, \"x\"]", false);
        DocumentEditState edit;
        edit.setServices(&own.services);
        QVERIFY(!QCoro::waitFor(edit.getDocsData()));
        QVERIFY(own.users.docTypes().empty());
        QVERIFY(QCoro::waitFor(edit.getDocsData()));  // asked again, and loaded
    }

    void checksInTheirOrder_data() {
        QTest::addColumn<bool>("photo");
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no photo, no date") << false << false << loc("needToAddDocumentPhotos");
        QTest::newRow("no date") << true << false << loc("needToSpecifyDocumentDates");
        QTest::newRow("fields") << true << true
                                << DvLocalizations::appValue("needToFillMandatoryFields",
                                                             {QStringLiteral("Серия,Номер")})
                                       .value_or("");
    }
    void checksInTheirOrder() {
        QFETCH(bool, photo);
        QFETCH(bool, start);
        OwnServices own(_env.storage);
        signIn(own);
        DocumentEditState edit;
        edit.setServices(&own.services);
        chooseType(edit, "1");
        edit.setFieldValue("issued_by", "x");
        edit.setDate(2, QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
        if (photo) QVERIFY(edit.addPhotoFile(imageFile(_files, "p.png", "PNG")));
        if (start) edit.setDate(1, QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
        QVERIFY(!QCoro::waitFor(edit.runSave()));
        QTEST(own.toast.text(), "toast");
        QVERIFY(!own.repository.isUploadingDocument());
        QVERIFY(_env.calls("/quarnApi/upload").empty());
    }

    void badUploadsEndWithTheToast_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("answer not JSON") << "html";
        QTest::newRow("file vanished") << "vanished";
    }
    void badUploadsEndWithTheToast() {
        QFETCH(QString, how);
        OwnServices own(_env.storage);
        signIn(own);
        DocumentEditState edit;
        edit.setServices(&own.services);
        chooseType(edit, "3");
        edit.setFieldValue("number", "1");
        edit.setDate(1, QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
        const QString path = imageFile(_files, "gone.jpg", "JPEG");
        QVERIFY(edit.addPhotoFile(path));
        if (how == "html")
            _env.rawAnswer("POST", "/quarnApi/upload", 200, "<html>oops</html>", false);
        else
            QVERIFY(QFile::remove(path));
        QVERIFY(!QCoro::waitFor(edit.runSave()));
        QCOMPARE(own.toast.text(), loc("fileLoadingError"));
        QVERIFY(!own.repository.isUploadingDocument());
        QCOMPARE(edit.photos().size(), std::size_t(1));
        QVERIFY(_env.sent("POST", "/documents-ms/documents").isEmpty());
    }

    void notAnImageIsRefusedWhenPicked() {
        OwnServices own(_env.storage);
        DocumentEditState edit;
        edit.setServices(&own.services);
        QFile text(_files.filePath("notes.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        QVERIFY(!edit.addPhotoFile(text.fileName()));
        QVERIFY(!edit.addPhotoFile(_files.filePath("nothing-here.jpg")));
        QVERIFY(edit.photos().empty());
        QCOMPARE(own.toast.text(), loc("fileLoadingError"));
    }

    // The editor closes while its save runs: the save finishes quietly and still asks for a reload.
    void saveOutlivesItsEditor() {
        OwnServices own(_env.storage);
        signIn(own);
        own.users.setRefreshDocs(false);
        auto* edit = new DocumentEditState;
        edit->setServices(&own.services);
        chooseType(*edit, "3");
        edit->setFieldValue("number", "123-456");
        edit->setDate(1, QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
        QSignalSpy flag(&own.repository, &ApiRepoProvider::changed);
        edit->save();
        QVERIFY(own.repository.isUploadingDocument());
        delete edit;
        QTRY_VERIFY_WITH_TIMEOUT(!own.repository.isUploadingDocument(), scaledMs(10000));
        QVERIFY(own.users.refreshDocs());
        QVERIFY(!own.toast.showing());
        QCOMPARE(_env.sent("POST", "/documents-ms/documents").size(), 1);
    }

    // The three screens build on their state without QML errors, the view on a document handed to its route.
    void screensLoad_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("route");
        QTest::newRow("list") << "DocumentsScreen"
                              << "/documents";
        QTest::newRow("view") << "DocumentScreen"
                              << "/document";
        QTest::newRow("editor") << "AddDocumentScreen"
                                << "/adddocument";
    }
    void screensLoad() {
        QFETCH(QString, screen);
        QFETCH(QString, route);
        OwnServices own(_env.storage);
        signIn(own);
        const DocumentSearch passport = doc(Json::parse(R"({"uuid":"p","document_type_id":1,"state":"new",
            "fields":{"series":"1"},"attaches":[{"id":9001}],
            "document_type":{"id":1,"description":"Паспорт","fields":{"series":{"field_description":"Серия"}}}})"));
        own.users.setDocs({passport});
        own.navigator.push(route, route == "/documents" ? QVariant() : QVariant::fromValue(passport));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));  // as the program's engine: the module's QML types
        AppServices::provide(engine, &own.services);
        QQmlComponent component(&engine);
        component.loadUrl(own.navigator.screenUrl(route));
        std::unique_ptr<QObject> page(component.create());
        QVERIFY2(page, qPrintable(component.errorString()));
        if (route == "/document")
            QCOMPARE(page->findChild<QObject*>("documentState")->property("title").toString(),
                     QStringLiteral("Паспорт"));
        if (route == "/adddocument")
            QTRY_COMPARE(page->findChild<QObject*>("documentEditState")->property("phase").toString(),
                         QStringLiteral("ready"));
    }

    // A picked file goes as it is when it is a PNG or a JPEG, whatever the case of its extension; any other
    // picture goes re-encoded to JPEG under the name's stem.
    void pickedFilesUploadedAs_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("asItIs");
        QTest::newRow("png") << "a.png" << QByteArray("PNG") << "a.png"
                             << "image/png" << true;
        QTest::newRow("PNG in capitals") << "B.PNG" << QByteArray("PNG") << "B.jpg"
                                         << "image/jpeg" << false;
        QTest::newRow("JPG in capitals") << "C.JPG" << QByteArray("JPEG") << "C.JPG"
                                         << "image/jpeg" << true;
        QTest::newRow("Jpeg mixed") << "d.Jpeg" << QByteArray("JPEG") << "d.Jpeg"
                                    << "image/jpeg" << true;
        QTest::newRow("bmp") << "e.bmp" << QByteArray("BMP") << "e.jpg"
                             << "image/jpeg" << false;
        QTest::newRow("BMP in capitals") << "F.BMP" << QByteArray("BMP") << "F.jpg"
                                         << "image/jpeg" << false;
        QTest::newRow("apng is no png") << "g.apng" << QByteArray("PNG") << "g.jpg"
                                        << "image/jpeg" << false;
    }
    void pickedFilesUploadedAs() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QString, sentName);
        QFETCH(QString, mime);
        QFETCH(bool, asItIs);
        OwnServices own(_env.storage);
        signIn(own);
        const QString path = imageFile(_files, name, format.constData());
        QVERIFY(!path.isEmpty());
        _env.sim.clearJournal();
        QVERIFY(QCoro::waitFor(own.repository.uploadFile(PickedFile{name, {}, path})));
        const auto uploads = _env.calls("/quarnApi/upload");
        QCOMPARE(uploads.size(), std::size_t(1));
        const QUrlQuery query(js(uploads[0]["query"]));
        QCOMPARE(query.queryItemValue("filename", QUrl::FullyDecoded), sentName);
        QCOMPARE(query.queryItemValue("mime_type", QUrl::FullyDecoded), mime);
        QCOMPARE(QString::fromStdString(AppTestEnv::header(uploads[0], "Content-Type").value_or("")), mime);
        const QByteArray sent =
            QByteArray::fromBase64(QByteArray::fromStdString(uploads[0].value("body_base64", std::string())));
        QCOMPARE(sent == AppTestEnv::readFile(path), asItIs);
        QByteArray copy = sent;
        QBuffer sentBuffer(&copy);
        QVERIFY(sentBuffer.open(QIODevice::ReadOnly));
        QCOMPARE(QImageReader::imageFormat(&sentBuffer), asItIs ? format.toLower() : QByteArray("jpeg"));
    }

    // A picture with transparency that goes re-encoded is drawn over white: its transparent part arrives
    // white, a half-transparent black grey and an opaque colour as it was, within JPEG's error. Each part is
    // a column 16 pixels wide, so that no JPEG block mixes two of them. As a PNG keeps it: full colours with
    // alpha, or a palette with a transparent entry. A picture with a colour profile (a Display P3 photo)
    // arrives with it, one without arrives without.
    void aTransparentPictureArrivesOnWhite_data() {
        QTest::addColumn<bool>("palette");
        QTest::addColumn<QColorSpace>("space");
        QTest::newRow("colours with alpha") << false << QColorSpace();
        QTest::newRow("a palette with transparency") << true << QColorSpace();
        QTest::newRow("Display P3, colours with alpha") << false << QColorSpace(QColorSpace::DisplayP3);
    }
    void aTransparentPictureArrivesOnWhite() {
        QFETCH(bool, palette);
        QFETCH(QColorSpace, space);
        const QList<QRgb> colours{qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 128), qRgba(200, 40, 40, 255)};
        QImage picture(48, 16, palette ? QImage::Format_Indexed8 : QImage::Format_ARGB32);
        if (palette) picture.setColorTable(colours);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                palette ? picture.setPixel(x, y, uint(x / 16)) : picture.setPixel(x, y, colours[x / 16]);
        picture.setColorSpace(space);
        const QString path = _files.filePath(QStringLiteral("clear.PNG"));
        QVERIFY(picture.save(path, "PNG"));
        QCOMPARE(QImage(path).colorSpace(), space);  // the file carries the profile
        OwnServices own(_env.storage);
        signIn(own);
        _env.sim.clearJournal();
        QVERIFY(QCoro::waitFor(own.repository.uploadFile(PickedFile{QStringLiteral("clear.PNG"), {}, path})));
        const auto uploads = _env.calls("/quarnApi/upload");
        QCOMPARE(uploads.size(), std::size_t(1));
        const QImage sent = QImage::fromData(
            QByteArray::fromBase64(QByteArray::fromStdString(uploads[0].value("body_base64", std::string()))),
            "JPEG");
        QCOMPARE(sent.size(), picture.size());
        QCOMPARE(sent.colorSpace(), space);
        const auto near = [&sent](int x, QColor expected, int error) {
            const QColor got = sent.pixelColor(x, 8);
            return qAbs(got.red() - expected.red()) <= error &&
                   qAbs(got.green() - expected.green()) <= error &&
                   qAbs(got.blue() - expected.blue()) <= error;
        };
        QVERIFY2(near(8, Qt::white, 10), qPrintable(sent.pixelColor(8, 8).name()));  // each channel >= 245
        QVERIFY2(near(24, QColor(127, 127, 127), 8), qPrintable(sent.pixelColor(24, 8).name()));
        QVERIFY2(near(40, QColor(200, 40, 40), 12), qPrintable(sent.pixelColor(40, 8).name()));
    }

    // A picked picture is read and re-encoded off the UI thread: the save goes on while a slow disk holds the
    // file back, and the upload follows once the bytes come.
    void reEncodingLeavesTheUiThreadFree() {
        OwnServices own(_env.storage);
        signIn(own);
        SlowFile slow(_files.filePath("slow.bmp"), "BMP");
        QVERIFY(slow.made());
        _env.sim.clearJournal();
        auto upload = own.repository.uploadFile(PickedFile{QStringLiteral("slow.bmp"), {}, slow.path});
        QVERIFY2(!slow.waitedOut(), "the file was read on this thread");
        slow.release();
        const std::optional<Attach> attach = QCoro::waitFor(upload);
        QVERIFY(attach);
        QCOMPARE(_env.calls("/quarnApi/upload").size(), std::size_t(1));
    }

    // A photo item decodes its file off the UI thread, and shows it once decoded.
    void photoItemDecodesOffTheUiThread() {
        SlowFile slow(_files.filePath("slow.png"), "PNG");
        QVERIFY(slow.made());
        NetImage item;
        item.setSource(QUrl::fromLocalFile(slow.path));
        QVERIFY2(!slow.waitedOut(), "the file was read on this thread");
        QVERIFY(!item.loaded());
        slow.release();
        QTRY_VERIFY(item.loaded());
    }

    void thumbnailsCarryTheCookie() {
        OwnServices own(_env.storage);
        signIn(own);
        DocumentFilesProvider provider(&own.services);
        const auto load = [&](const QString& id) {
            std::unique_ptr<QQuickImageResponse> r(provider.requestImageResponse(id, QSize(80, 80)));
            QSignalSpy done(r.get(), &QQuickImageResponse::finished);
            if (!done.wait(scaledMs(10000))) return QStringLiteral("timeout");
            return r->errorString();
        };
        QCOMPARE(load("9001"), QString());
        const auto calls = _env.calls("/documents-ms/files/9001");
        QCOMPARE(calls.size(), std::size_t(1));
        QVERIFY(AppTestEnv::header(calls[0], "Cookie").value_or("").rfind("access_token=", 0) == 0);
        QVERIFY(!js(calls[0]["query"]).contains("token"));
        // A call of the repository like any other: in the inspector and the console, the cookie masked and
        // the picture shown as its size.
        const TrafficCall& seen = own.storage.session().inspector().calls().back();
        QVERIFY2(seen.url.endsWith(QStringLiteral("/documents-ms/files/9001")), qPrintable(seen.url));
        QVERIFY(seen.requestHeaders.contains(QStringLiteral("Cookie: ***")));
        QVERIFY(seen.responseBody.startsWith("<binary, "));
        QVERIFY(_env.consoleHides(own.users.token()));
        _env.lines.clear();
        QVERIFY(!load("424242").isEmpty());
        QCOMPARE(int(_env.lines.filter(QStringLiteral("Exception occured: TransportFailure{")).size()), 1);
        own.users.setToken("wrong");
        QVERIFY(!load("9002").isEmpty());
    }

    // A thumbnail whose server never answers ends as a failed one at the documents base's time-out.
    void stalledThumbnailFails() {
        qputenv("PELWICK_DOCS_TIMEOUT_MS", "1500");
        OwnServices own(_env.storage);
        qunsetenv("PELWICK_DOCS_TIMEOUT_MS");
        signIn(own);
        _env.queue(Json{{"method", "GET"}, {"path", "/documents-ms/files/9003"}, {"drop", true}});
        DocumentFilesProvider provider(&own.services);
        std::unique_ptr<QQuickImageResponse> r(provider.requestImageResponse("9003", QSize(80, 80)));
        QSignalSpy done(r.get(), &QQuickImageResponse::finished);
        QVERIFY(done.wait(scaledMs(15000)));
        QVERIFY(!r->errorString().isEmpty());
        QCOMPARE(_env.calls("/documents-ms/files/9003").size(), std::size_t(1));
    }

    // A thumbnail still loading when its item goes, or its engine is torn down, ends at once: the image
    // loader deletes the response, and the engine's provider, which each response holds, goes with the
    // engine (not when the stalled call ends, nor never, its response waiting on a loader thread that ended).
    void thumbnailLetGoEndsWithItsEngine_data() {
        QTest::addColumn<bool>("itemFirst");
        QTest::newRow("item, then engine") << true;
        QTest::newRow("engine under the item") << false;
    }
    void thumbnailLetGoEndsWithItsEngine() {
        QFETCH(bool, itemFirst);
        OwnServices own(_env.storage);
        signIn(own);
        _env.queue(Json{{"method", "GET"}, {"path", "/documents-ms/files/9004"}, {"drop", true}});
        auto engine = std::make_unique<QQmlEngine>();
        auto* provider = new DocumentFilesProvider(&own.services);
        std::atomic<bool> providerGone = false;
        QObject::connect(provider, &QObject::destroyed, [&providerGone] { providerGone = true; });
        engine->addImageProvider(QStringLiteral("docfiles"), provider);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nImage { source: \"image://docfiles/9004\" }", QUrl());
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        QTRY_COMPARE(_env.calls("/documents-ms/files/9004").size(), std::size_t(1));
        QCOMPARE(image->property("progress").toReal(), 0.0);  // still loading
        if (itemFirst) image.reset();
        engine.reset();
        QTRY_VERIFY(providerGone);
    }
};

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
