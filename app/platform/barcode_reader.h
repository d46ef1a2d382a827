#pragma once
// The client of the barcode-reader plug-in: "init", "setBarcodeFormats" with the format mask and
// "decodeImageBuffer" with a frame's bytes, width, height, row stride and pixel format.
#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pelwick {
class Messenger;
}

namespace darnovi {

struct BarcodeResult {
    QString text;  // the decoded bytes, one byte per character
    QString format;
};

// A failed call: a platform error of the plug-in (code and message) or no usable answer.
struct BarcodeFailure {
    bool platformError = false;
    QString code;
    QString message;
};

template <class T>
struct BarcodeCall {
    std::optional<T> value;
    std::optional<BarcodeFailure> failure;
    bool ok() const { return !failure; }
};

class BarcodeReader {
public:
    static constexpr qint64 kQrCodeMask = 0x04000000;
    static constexpr int kArgb8888 = 7;

    // Over the barcode reader channel of `messenger`; without one every call fails ("no barcode reader
    // channel").
    explicit BarcodeReader(pelwick::Messenger* messenger) : _messenger(messenger) {}

    QCoro::Task<BarcodeCall<bool>> init();
    QCoro::Task<BarcodeCall<bool>> setBarcodeFormats(qint64 mask);
    // The codes found, in the reader's order (possibly none).
    QCoro::Task<BarcodeCall<QList<BarcodeResult>>> decodeImageBuffer(QByteArray bytes, int width, int height,
                                                                     int stride, int format);

private:
    pelwick::Messenger* _messenger;
};

}  // namespace darnovi
