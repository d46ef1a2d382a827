#include "platform/file_picker.h"

#include <QVariantList>
#include <QVariantMap>

#include "pelwick/channels.h"
#include "pelwick/method_channel.h"
#include "platform/console.h"

namespace darnovi {

QStringList imageExtensions() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("gif"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("apng")};
}

QCoro::Task<std::optional<QString>> pickImageFile(pelwick::Messenger* messenger, QString title) {
    if (!messenger) co_return std::nullopt;
    pelwick::MethodChannel channel(*messenger, QString::fromLatin1(pelwick::channels::kFileSelector));
    const QVariantMap group{{QStringLiteral("label"), QStringLiteral("Images")},
                            {QStringLiteral("extensions"), imageExtensions()}};
    QVariantMap arguments{{QStringLiteral("acceptedTypeGroups"), QVariantList{group}},
                          {QStringLiteral("multiple"), false}};
    if (!title.isEmpty()) arguments.insert(QStringLiteral("title"), title);
    auto asking = channel.invokeMethod(QStringLiteral("openFile"), arguments);
    const pelwick::MethodReply reply = co_await asking;
    if (!reply.ok()) {
        consoleException(QStringLiteral("file selection failed: ") + reply.errorMessage);
        co_return std::nullopt;
    }
    const QString path = reply.value.toString();
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
}

}  // namespace darnovi
