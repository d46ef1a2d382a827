#include "profile/document_barcodes.h"

#include <QDebug>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include "common/shown_text.h"
#include "models/decode.h"
#include "pelwick/modules.h"
#include "pelwick/zxing_module.h"
#include "shell/shell_services.h"

namespace darnovi {

namespace {

struct Symbology {
    const char* key;
    const char* zxing;  // zxing's name of the format; null: drawn here, or not at all
    bool linear;
};
// The order in which a format text is matched against the keys.
const std::vector<Symbology>& symbologies() {
    static const std::vector<Symbology> list = {
        {"CodeITF16", "ITF", true},   {"CodeITF14", "ITF", true},  {"CodeEAN13", "EAN13", true},
        {"CodeEAN8", "EAN8", true},   {"CodeEAN5", nullptr, true}, {"CodeEAN2", nullptr, true},
        {"CodeISBN", "EAN13", true},  {"Code39", "Code39", true},  {"Code93", "Code93", true},
        {"CodeUPCA", "UPCA", true},   {"CodeUPCE", "UPCE", true},  {"Code128", "Code128", true},
        {"GS128", "Code128", true},   {"Telepen", nullptr, true},  {"QrCode", "QRCode", false},
        {"Codabar", "Codabar", true}, {"PDF417", "PDF417", false}, {"DataMatrix", "DataMatrix", false},
        {"Aztec", "Aztec", false},    {"Rm4scc", nullptr, false},  {"Itf", "ITF", true}};
    return list;
}

// zxing's writer, from the module one folder above this library (or where PELWICK_ZXING_MODULE says), opened
// by the first code that needs it and kept open; null, with one warning, when it cannot be opened.
PelwickZxingEncode zxingEncode() {
    static const PelwickZxingEncode encode = [] {
        const QString own = pelwick::folderOf(reinterpret_cast<const void*>(&zxingEncode));
        QString error;
        const auto fn = reinterpret_cast<PelwickZxingEncode>(pelwick::openZxing(
            own.isEmpty() ? own : own + QStringLiteral("/.."), pelwick::kZxingEncodeSymbol, &error));
        if (!fn)
            qWarning().noquote() << "barcodes: zxing cannot be opened, its codes are shown as text:" << error;
        return fn;
    }();
    return encode;
}

const char* const kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                            "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                            "0111001", "0000101", "0010001", "0001001", "0010111"};
const char* const kEan5Parity[10] = {"GGLLL", "GLGLL", "GLLGL", "GLLLG", "LGGLL",
                                     "LLGGL", "LLLGG", "LGLGL", "LGLLG", "LLGLG"};
const char* const kEan2Parity[4] = {"LL", "LG", "GL", "GG"};

// RM4SCC: a character sits in a 6 x 6 table; its row gives the ascenders of its four bars, its column the
// descenders, both from these six patterns (1 = long), whose values 1..6 are also the checksum weights.
const char kRm4sccChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char* const kRm4sccHalves[6] = {"0011", "0101", "0110", "1001", "1010", "1100"};

// Pixels per module: the most that lets `units` modules fit in `maxWidth` (1 to 4), or 3 without a width.
int moduleScale(int units, int maxWidth) {
    if (maxWidth <= 0 || units <= 0) return 3;
    return std::clamp(maxWidth / units, 1, 4);
}

QImage linearImage(const std::vector<bool>& modules, int maxWidth) {
    const int quiet = 10, height = 80;
    const int scale = moduleScale(int(modules.size()) + 2 * quiet, maxWidth);
    QImage image(int(modules.size()) * scale + 2 * quiet * scale, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i]) p.fillRect(quiet * scale + int(i) * scale, 0, scale, height, Qt::black);
    return image;
}

QImage matrixImage(const PelwickZxingMatrix& m, bool linear, int maxWidth) {
    const int scale = linear ? moduleScale(m.width, maxWidth) : 6;
    const int h = linear ? 80 : m.height * scale;
    QImage image(m.width * scale, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.dark[std::size_t(y) * std::size_t(m.width) + std::size_t(x)])
                p.fillRect(x * scale, linear ? 0 : y * scale, scale, linear ? h : scale, Qt::black);
    return image;
}

// Four-state bars in units of the bar width w: bars w wide and w apart, a full bar 10 w high with the
// tracker the middle 4 w, a margin of w and a quiet zone of 4 w.
QImage fourStateImage(const QString& bars, int maxWidth) {
    const int w = moduleScale(int(bars.size()) * 2 - 1 + 8, maxWidth);
    const int quiet = 4 * w, margin = w, full = 10 * w, tracker = 4 * w;
    QImage image((int(bars.size()) * 2 - 1) * w + 2 * quiet, full + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const int trackerTop = margin + (full - tracker) / 2, trackerBottom = trackerTop + tracker;
    for (int i = 0; i < bars.size(); ++i) {
        const QChar bar = bars[i];
        const bool up = bar == QLatin1Char('A') || bar == QLatin1Char('F');
        const bool down = bar == QLatin1Char('D') || bar == QLatin1Char('F');
        const int top = up ? margin : trackerTop;
        const int bottom = down ? margin + full : trackerBottom;
        p.fillRect(quiet + 2 * i * w, top, w, bottom - top, Qt::black);
    }
    return image;
}

QString notStated() {
    return trText("notStated");
}

}  // namespace

QString barcodeSymbology(const QString& format) {
    const QString wanted = format.toUpper();
    for (const Symbology& s : symbologies())
        if (QString::fromLatin1(s.key).toUpper().contains(wanted)) return QString::fromLatin1(s.key);
    return QString();
}

std::optional<std::vector<bool>> eanAddOnModules(const QString& digits) {
    if (digits.size() != 2 && digits.size() != 5) return std::nullopt;
    std::vector<int> d;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        d.push_back(c.unicode() - '0');
    }
    const char* parity = nullptr;
    if (d.size() == 2) {
        parity = kEan2Parity[(d[0] * 10 + d[1]) % 4];
    } else {
        const int check = (3 * (d[0] + d[2] + d[4]) + 9 * (d[1] + d[3])) % 10;
        parity = kEan5Parity[check];
    }
    std::string bits = "1011";
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (i > 0) bits += "01";
        bits += parity[i] == 'L' ? kL[d[i]] : kG[d[i]];
    }
    std::vector<bool> out;
    for (char b : bits) out.push_back(b == '1');
    return out;
}

std::optional<std::vector<bool>> telepenModules(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // Every byte goes with even parity (bit 7), least significant bit first.
    std::vector<bool> bits;
    const auto addByte = [&bits](int c) {
        int ones = 0;
        for (int i = 0; i < 7; ++i) ones += (c >> i) & 1;
        if (ones % 2) c |= 0x80;
        for (int i = 0; i < 8; ++i) bits.push_back((c >> i) & 1);
    };
    addByte('_');
    int sum = 0;
    for (QChar ch : text) {
        if (ch.unicode() > 127) return std::nullopt;
        sum += ch.unicode();
        addByte(ch.unicode());
    }
    addByte((127 - sum % 127) % 127);
    addByte('z');

    // The bit stream falls into single 1s and blocks 0 1* 0 (even parity pairs the zeros of each byte);
    // each becomes bar and space pairs of narrow (1) and wide (3) modules.
    std::vector<bool> modules;
    const auto pair = [&modules](int bar, int space) {
        modules.insert(modules.end(), bar, true);
        modules.insert(modules.end(), space, false);
    };
    for (std::size_t i = 0; i < bits.size();) {
        if (bits[i]) {
            pair(1, 1);  // 1
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < bits.size() && bits[j]) ++j;
        const std::size_t ones = j - i - 1;
        if (ones == 0) {
            pair(3, 1);  // 00
        } else if (ones == 1) {
            pair(3, 3);  // 010
        } else {
            pair(1, 3);  // the leading 01
            for (std::size_t k = 2; k < ones; ++k) pair(1, 1);
            pair(1, 3);  // the trailing 10
        }
        i = j + 1;
    }
    modules.pop_back();  // the last narrow space belongs to the quiet zone
    return modules;
}

std::optional<QString> rm4sccBars(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const auto barsOf = [](int row, int column) {
        QString out;
        for (int i = 0; i < 4; ++i) {
            const bool up = kRm4sccHalves[row][i] == '1', down = kRm4sccHalves[column][i] == '1';
            out += QLatin1Char(up && down ? 'F' : up ? 'A' : down ? 'D' : 'T');
        }
        return out;
    };
    QString bars = QStringLiteral("A");
    int rowSum = 0, columnSum = 0;
    for (QChar ch : text) {
        const char* at =
            ch.unicode() < 128 && ch.unicode() > 0 ? std::strchr(kRm4sccChars, char(ch.unicode())) : nullptr;
        if (!at) return std::nullopt;
        const int index = int(at - kRm4sccChars);
        rowSum += index / 6 + 1;
        columnSum += index % 6 + 1;
        bars += barsOf(index / 6, index % 6);
    }
    // The sums modulo 6 name the check character's row and column, 0 standing for the sixth.
    const int checkRow = (rowSum + 5) % 6, checkColumn = (columnSum + 5) % 6;
    bars += barsOf(checkRow, checkColumn);
    bars += QLatin1Char('F');
    return bars;
}

BarcodeDrawing drawAccountBarcode(const QString& value, int maxWidth) {
    BarcodeDrawing out;
    // The text comes from a field of a server record: read with the decoders' depth limit, and only the two
    // texts are taken out of it (nothing else is copied).
    const Decoded<Json> parsed =
        value.size() <= kMostBarcodeValueChars ? parseJson(value.toUtf8()) : Decoded<Json>{};
    if (!parsed || !parsed.value->is_object()) {
        out.text = value.isEmpty() ? notStated() : shownText(value);
        return out;
    }
    const auto textOf = [&j = *parsed.value](std::string_view key) {
        const Json* v = json::member(j, key);
        return v && v->is_string() ? json::toQString(*v) : QString();
    };
    const QString payload = textOf("payload");
    const QString format = textOf("format");
    out.text = payload.isEmpty() ? notStated() : shownText(payload);
    if (payload.isEmpty() || payload.size() > kMostBarcodeChars) return out;
    const QString key = barcodeSymbology(format);
    if (key.isEmpty()) return out;
    if (key == QLatin1String("CodeEAN5") || key == QLatin1String("CodeEAN2")) {
        if (payload.size() != (key == QLatin1String("CodeEAN5") ? 5 : 2)) return out;
        if (auto modules = eanAddOnModules(payload)) out.image = linearImage(*modules, maxWidth);
        return out;
    }
    if (key == QLatin1String("Telepen")) {
        if (auto modules = telepenModules(payload)) out.image = linearImage(*modules, maxWidth);
        return out;
    }
    if (key == QLatin1String("Rm4scc")) {
        if (auto bars = rm4sccBars(payload)) out.image = fourStateImage(*bars, maxWidth);
        return out;
    }
    const Symbology* symbology = nullptr;
    for (const Symbology& s : symbologies())
        if (QLatin1String(s.key) == key) symbology = &s;
    if (!symbology || !symbology->zxing) return out;
    std::wstring contents = payload.toStdWString();
    if (key == QLatin1String("CodeISBN"))
        contents.erase(std::remove(contents.begin(), contents.end(), L'-'), contents.end());
    if (key == QLatin1String("GS128")) contents.insert(contents.begin(), wchar_t(0x00F1));  // FNC1 first
    if ((key == QLatin1String("CodeITF14") && contents.size() != 14) ||
        (key == QLatin1String("CodeITF16") && contents.size() != 16))
        return out;
    const PelwickZxingEncode encode = zxingEncode();
    PelwickZxingMatrix m;
    if (encode && encode(symbology->zxing, contents, symbology->linear ? 10 : 2, &m) &&
        m.dark.size() == std::size_t(m.width) * std::size_t(m.height))
        out.image = matrixImage(m, symbology->linear, maxWidth);
    return out;
}

QImage BarcodeImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const int maxWidth = slash > 0 ? id.left(slash).toInt() : 0;
    const BarcodeDrawing d =
        drawAccountBarcode(QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()), maxWidth);
    if (size) *size = d.image.size();
    return d.image;
}

DocumentBarcodes* DocumentBarcodes::create(QQmlEngine* engine, QJSEngine*) {
    if (engine && !engine->imageProvider(QStringLiteral("barcode")))
        engine->addImageProvider(QStringLiteral("barcode"), new BarcodeImageProvider);
    return new DocumentBarcodes(nullptr);
}

QVariantMap DocumentBarcodes::render(const QString& value, int maxWidth) const {
    const BarcodeDrawing d = drawAccountBarcode(value);
    QVariantMap out;
    out[QStringLiteral("text")] = d.text;
    out[QStringLiteral("image")] = d.image.isNull()
                                       ? QString()
                                       : QStringLiteral("image://barcode/%1/").arg(std::max(maxWidth, 0)) +
                                             QString::fromLatin1(QUrl::toPercentEncoding(value));
    return out;
}

}  // namespace darnovi
