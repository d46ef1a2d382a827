#pragma once
// The "docfiles" image provider: image://docfiles/<attachment id> loads "files/<id>" from the documents base
// in use, asynchronously through the repository's ApiClient (console log, inspector) with the documents
// base's time-outs, with the header "Cookie: access_token=<token>" (the token never goes into an address),
// and decodes it on the thread pool. A failed or stalled load gives an error, which the thumbnail shows as
// "😢". A response always ends: a load dropped on the way ends as a failed one, and one the image loader
// lets go (its item went, or its engine is torn down) ends at once, its call left to run out unread, so that
// the loader deletes the response and, with the engine's last one, the provider.
#include <QPointer>
#include <QQuickAsyncImageProvider>

#include <memory>

namespace darnovi {

class AppServices;

class DocumentFilesProvider : public QQuickAsyncImageProvider {
public:
    explicit DocumentFilesProvider(AppServices* services);
    // Called on the image loader's thread.
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    // Made on the UI thread and read there only; the loader thread only passes it on.
    const std::shared_ptr<const QPointer<AppServices>> _services;
};

// Adds the provider to the engine of `object` once.
void installDocumentImages(QObject* object, AppServices* services);

}  // namespace darnovi
