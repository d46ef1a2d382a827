/*
 * Sends requests to the barcode plug-in over a method channel and turns each reply into a
 * BarcodeCall. The three calls follow one path: stop if there is no messenger, open the channel,
 * await the reply, then return either a value or a failure. Failures reported by the plug-in
 * travel in the result, so callers check ok() before they read value. The messenger is a borrowed
 * raw pointer and is not deleted here.
 */
#include "platform/barcode_reader.h"

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"

#include <QVariantMap>

namespace darnovi {

namespace {
// Meant for replies that are not ok(), since it sets a failure whatever it is given. Only an ERROR
// reply sets platformError and carries the plug-in's code and message; any other kind gets a fixed
// text and an empty code.
template <class T>
BarcodeCall<T> failedCall(const pelwick::MethodReply& reply) {
    BarcodeCall<T> call;
    if (reply.kind == pelwick::MethodReply::Kind::ERROR)
        call.failure = BarcodeFailure{true, reply.errorCode, reply.errorMessage};
    else
        call.failure = BarcodeFailure{false, {}, QStringLiteral("the barcode reader does not answer")};
    return call;
}

template <class T>
BarcodeCall<T> noChannel() {
    BarcodeCall<T> call;
    call.failure = BarcodeFailure{false, {}, QStringLiteral("no barcode reader channel")};
    return call;
}
}  // namespace

// The value true means only that the plug-in replied without an error; the content of the reply is
// not looked at. No member of the reader is used after the co_await.
QCoro::Task<BarcodeCall<bool>> BarcodeReader::init() {
    pelwick::Messenger* messenger = _messenger;
    if (!messenger) co_return noChannel<bool>();
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kBarcodeReader));
    const QString method = QStringLiteral("init");
    auto call = channel.invokeMethod(method, QVariant());
    const pelwick::MethodReply reply = co_await call;
    if (!reply.ok()) co_return failedCall<bool>(reply);
    co_return BarcodeCall<bool>{true, std::nullopt};
}

// The mask travels as a 64-bit number under "formats"; kQrCodeMask, 0x04000000, is sent as
// 67108864.
QCoro::Task<BarcodeCall<bool>> BarcodeReader::setBarcodeFormats(qint64 mask) {
    pelwick::Messenger* messenger = _messenger;
    if (!messenger) co_return noChannel<bool>();
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kBarcodeReader));
    const QString method = QStringLiteral("setBarcodeFormats");
    auto call = channel.invokeMethod(method, QVariantMap{{QStringLiteral("formats"), mask}});
    const pelwick::MethodReply reply = co_await call;
    if (!reply.ok()) co_return failedCall<bool>(reply);
    co_return BarcodeCall<bool>{true, std::nullopt};
}

// The bytes are taken by value so that the coroutine holds its own reference to the frame while it
// waits; a reference parameter could dangle by then. The stride is the length of a row in bytes:
// 640 by 480 pixels of four bytes without padding make a stride of 2560 and 1228800 bytes.
QCoro::Task<BarcodeCall<QList<BarcodeResult>>> BarcodeReader::decodeImageBuffer(QByteArray bytes, int width,
                                                                                int height, int stride,
                                                                                int format) {
    using Call = BarcodeCall<QList<BarcodeResult>>;
    pelwick::Messenger* messenger = _messenger;
    if (!messenger) co_return noChannel<QList<BarcodeResult>>();
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kBarcodeReader));
    QVariantMap arguments;
    arguments.insert(QStringLiteral("bytes"), bytes);
    arguments.insert(QStringLiteral("width"), width);
    arguments.insert(QStringLiteral("height"), height);
    arguments.insert(QStringLiteral("stride"), stride);
    arguments.insert(QStringLiteral("format"), format);
    const QString method = QStringLiteral("decodeImageBuffer");
    auto call = channel.invokeMethod(method, arguments);
    const pelwick::MethodReply reply = co_await call;
    if (!reply.ok()) co_return failedCall<QList<BarcodeResult>>(reply);
    // An invalid QVariant, the plug-in's null, passes this test and becomes an empty list below,
    // so it counts as "no codes found". A valid value of another type, such as a map, is a
    // failure.
    if (reply.value.isValid() && reply.value.typeId() != QMetaType::QVariantList)
        co_return Call{
            std::nullopt,
            BarcodeFailure{false, {}, QStringLiteral("the barcode reader's answer is not a list")}};
    QList<BarcodeResult> results;
    // An item that is not a map yields a result with empty text and format instead of being
    // skipped, so the results match the answer in number and order.
    for (const QVariant& item : reply.value.toList()) {
        const QVariantMap map = item.toMap();
        results << BarcodeResult{map.value(QStringLiteral("barcodeText")).toString(),
                                 map.value(QStringLiteral("barcodeFormat")).toString()};
    }
    co_return Call{results, std::nullopt};
}

}  // namespace darnovi
