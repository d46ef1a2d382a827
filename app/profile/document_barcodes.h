#pragma once
// The "account_barcode" field of a document: a JSON object {"format", "payload"} drawn as a barcode. The
// symbology is the first of a fixed list of keys whose name contains the format (case-insensitive). zxing-cpp
// draws what it has (ISBN as EAN-13, ITF-14 and ITF-16 as ITF, GS1-128 as Code 128 with FNC1); EAN-2,
// EAN-5, Telepen and RM4SCC are encoded here. zxing-cpp lives in a module of its own
// (pelwick/zxing_module.h), opened by the first code that needs it. A value that is not such an object, or a
// payload its symbology cannot hold (or a code zxing would draw while its module cannot be opened), is shown
// as the payload text, or "notStated" without one; a text to show is cut as shownText() cuts it.
#include <QImage>
#include <QObject>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace darnovi {

// The key chosen for a format text ("CodeITF16" for an empty one); empty when no key contains it.
QString barcodeSymbology(const QString& format);
// The bars (true = dark module) of an EAN-2 or EAN-5 add-on for 2 or 5 digits, guard included; none for other
// input.
std::optional<std::vector<bool>> eanAddOnModules(const QString& digits);
// The modules (true = dark) of a full-ASCII Telepen symbol: start "_", the characters, the modulo-127 check
// character and stop "z", from the first bar to the last; none when the text is empty or not all ASCII.
std::optional<std::vector<bool>> telepenModules(const QString& text);
// The bars of an RM4SCC (Royal Mail 4-state) symbol, one letter each: 'A' ascender, 'D' descender, 'F' full
// height, 'T' tracker only. The start bar, four bars per character, the check character and the stop bar;
// none when the text is empty or holds anything but digits and capital Latin letters.
std::optional<QString> rm4sccBars(const QString& text);

// The longest payload any symbology here holds (a QR code of digits only); a longer one is shown as text
// without an attempt to encode it.
inline constexpr qsizetype kMostBarcodeChars = 7089;
// The longest value that may hold a drawable code: such a payload with every character written as a
// six-character escape, and room for the rest of the object. A longer value is shown as text unread.
inline constexpr qsizetype kMostBarcodeValueChars = 6 * kMostBarcodeChars + 1024;

struct BarcodeDrawing {
    QImage image;  // null when the value cannot be drawn
    QString text;  // what to show instead
};
// A linear or four-state code is drawn in whole pixels per module, as many as fit in `maxWidth` (3 without
// one); a 2D code in 6 pixels per module.
BarcodeDrawing drawAccountBarcode(const QString& value, int maxWidth = 0);

// The "barcode" image provider: image://barcode/<width at hand>/<percent-encoded value>.
class BarcodeImageProvider : public QQuickImageProvider {
public:
    BarcodeImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// For QML: render(value, width at hand) gives {"image": provider address or "", "text": the text to show
// instead}.
class DocumentBarcodes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // No default constructor: Qt makes a default-constructible singleton itself and would skip create(),
    // which installs the image provider.
    explicit DocumentBarcodes(QObject* parent) : QObject(parent) {}
    static DocumentBarcodes* create(QQmlEngine* engine, QJSEngine*);
    Q_INVOKABLE QVariantMap render(const QString& value, int maxWidth = 0) const;
};

}  // namespace darnovi
