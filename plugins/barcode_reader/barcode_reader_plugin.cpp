// The barcode reader, with zxing-cpp from its module beside this plug-in (pelwick/zxing_module.h), opened by
// the first frame to read (without the module, a frame reads as one without a code, and a warning is logged):
//   "init"                                                    -> null
//   "setBarcodeFormats" {"formats": mask}                     -> null
//   "decodeImageBuffer" {"bytes", "width", "height", "stride", "format"}
//                                                             -> [{"barcodeText", "barcodeFormat",
//                                                             "barcodeBytes",
//                                                                  "localizationPoints"}] in zxing's order
// The mask uses the reader SDK's bits: 0x04000000 QR code, 0x02000000 PDF417, 0x08000000 DataMatrix,
// 0x10000000 Aztec, 0x000007FF the linear codes; before "setBarcodeFormats" every format is read. Pixel
// formats: 2 grey (one byte), 6 R,G,B, 7 A,R,G,B. "barcodeText" is the decoded bytes, one byte per character.
#include "pelwick_plugins/plugins.h"

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "pelwick/modules.h"
#include "pelwick/plugin_registrar.h"
#include "pelwick/zxing_module.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDebug>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

using namespace pelwick;

namespace {

constexpr qint64 kQrCode = 0x04000000, kPdf417 = 0x02000000, kDataMatrix = 0x08000000, kAztec = 0x10000000,
                 kLinear = 0x000007FF;
constexpr int kGrey = 2, kRgb888 = 6, kArgb8888 = 7;

struct ReaderState {
    bool restricted = false;  // false: every format
    QByteArray formats;       // zxing's names, "|" between them
};

QByteArray formatsOf(qint64 mask) {
    QList<QByteArray> names;
    if (mask & kQrCode) names << "QRCode";
    if (mask & kPdf417) names << "PDF417";
    if (mask & kDataMatrix) names << "DataMatrix";
    if (mask & kAztec) names << "Aztec";
    if (mask & kLinear) names << "LinearCodes";
    return names.join('|');
}

// zxing's reader, opened once, on the first frame to read, and never unloaded.
PelwickZxingDecode zxingDecode() {
    static const PelwickZxingDecode decode = [] {
        QString error;
        const auto fn = reinterpret_cast<PelwickZxingDecode>(
            pelwick::openZxing(pelwick::folderOf(reinterpret_cast<const void*>(&zxingDecode)),
                               pelwick::kZxingDecodeSymbol, &error));
        if (!fn) qWarning().noquote() << "barcode reader: zxing cannot be opened, no code is read:" << error;
        return fn;
    }();
    return decode;
}

void decode(const ReaderState& state, const QVariantMap& args, MethodResponder r) {
    const QByteArray bytes = args.value(QStringLiteral("bytes")).toByteArray();
    bool okW = false, okH = false, okS = false, okF = false;
    const qint64 width = args.value(QStringLiteral("width")).toLongLong(&okW);
    const qint64 height = args.value(QStringLiteral("height")).toLongLong(&okH);
    const qint64 stride = args.value(QStringLiteral("stride")).toLongLong(&okS);
    const int format = args.value(QStringLiteral("format")).toInt(&okF);
    if (!okW || !okH || !okS || !okF || width <= 0 || height <= 0 || width > 1 << 15 || height > 1 << 15)
        return r.error(QStringLiteral("InvalidArgument"),
                       QStringLiteral("width, height, stride and format are needed"));
    int pixelBytes = 0;
    switch (format) {
        case kGrey:
            pixelBytes = 1;
            break;
        case kRgb888:
            pixelBytes = 3;
            break;
        case kArgb8888:
            pixelBytes = 4;
            break;
        default:
            return r.error(QStringLiteral("InvalidArgument"),
                           QStringLiteral("Unsupported pixel format %1").arg(format));
    }
    if (stride < width * pixelBytes || bytes.size() < stride * (height - 1) + width * pixelBytes)
        return r.error(QStringLiteral("InvalidArgument"),
                       QStringLiteral("%1 bytes do not hold %2 × %3 pixels with rows of %4 bytes")
                           .arg(bytes.size())
                           .arg(width)
                           .arg(height)
                           .arg(stride));
    if (state.restricted && state.formats.isEmpty()) return r.success(QVariantList());

    const PelwickZxingDecode read = zxingDecode();
    if (!read) return r.success(QVariantList());

    const PelwickZxingImage image{reinterpret_cast<const unsigned char*>(bytes.constData()), int(width),
                                  int(height), int(stride), pixelBytes};
    std::vector<PelwickZxingFound> found;
    std::string error;
    if (!read(&image, state.restricted ? state.formats.constData() : nullptr, &found, &error))
        return r.error(QStringLiteral("DecodeFailed"), QString::fromStdString(error));
    QVariantList results;
    for (const PelwickZxingFound& f : found) {
        const QByteArray content = QByteArray::fromStdString(f.bytes);
        QVariantList points;
        for (int i = 0; i < 4; ++i)
            points << QVariantMap{{QStringLiteral("x"), f.corners[2 * i]},
                                  {QStringLiteral("y"), f.corners[2 * i + 1]}};
        results << QVariantMap{{QStringLiteral("barcodeText"), QString::fromLatin1(content)},
                               {QStringLiteral("barcodeFormat"), QString::fromStdString(f.format)},
                               {QStringLiteral("barcodeBytes"), content},
                               {QStringLiteral("localizationPoints"), points}};
    }
    r.success(results);
}

}  // namespace

void BarcodeReaderPluginRegisterWithRegistrar(pelwick::PluginRegistrar* registrar) {
    auto state = std::make_shared<ReaderState>();
    registrar->messenger().setMethodHandler(
        channels::kBarcodeReader, [state](const MethodCall& call, MethodResponder r) {
            if (call.method == QLatin1String("init")) {
                *state = ReaderState();
                return r.success();
            }
            if (call.method == QLatin1String("setBarcodeFormats")) {
                bool ok = false;
                const QVariant value = call.arguments.typeId() == QMetaType::QVariantMap
                                           ? call.arguments.toMap().value(QStringLiteral("formats"))
                                           : call.arguments;
                const qint64 mask = value.toLongLong(&ok);
                if (!ok)
                    return r.error(QStringLiteral("InvalidArgument"),
                                   QStringLiteral("the format mask is not a number"));
                state->restricted = true;
                state->formats = formatsOf(mask);
                return r.success();
            }
            if (call.method == QLatin1String("decodeImageBuffer")) {
                try {
                    return decode(*state, call.arguments.toMap(), std::move(r));
                } catch (const std::exception& e) {
                    return r.error(QStringLiteral("DecodeFailed"), QString::fromLocal8Bit(e.what()));
                }
            }
            r.notImplemented();
        });
}
