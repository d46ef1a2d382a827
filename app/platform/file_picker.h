#pragma once
// Picking one image file through the file-selection plug-in: a file dialog with the "Images" filter (jpg,
// jpeg, png, bmp, webp, gif, tif, tiff, apng). Without a plug-in, or when the choice is cancelled, nothing.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace pelwick {
class Messenger;
}

namespace darnovi {

QStringList imageExtensions();
// The path of the file chosen through the selector of `messenger`, whose dialog is titled `title`; none when
// cancelled, when no selector answers or without a messenger.
QCoro::Task<std::optional<QString>> pickImageFile(pelwick::Messenger* messenger, QString title = {});

}  // namespace darnovi
