#include "profile/document_images.h"

#include <QCoreApplication>
#include <QImage>
#include <QMutex>
#include <QQmlEngine>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

#include "api/api_repo_provider.h"
#include "api/endpoints.h"
#include "shell/app_services.h"
#include "state/user_provider.h"

namespace darnovi {

namespace {

class FileResponse;

// What the UI thread's request and the decoding worker hold of a response: the response lives on the image
// loader's thread, which may delete it at any time, so it is reached only under this lock, and only while it
// still stands. The first outcome ends it; a later one, or one after the loader let the image go, is dropped.
struct Delivery {
    QMutex mutex;
    FileResponse* response = nullptr;  // cleared by the response as it goes
    bool done = false;
    void finish(QImage image, QString error);
};

// The load's hold on its delivery, kept by each step that carries the load on (the call posted to the UI
// thread, the request's coroutine, the decoding). A load dropped on the way without an outcome (a posted call
// the program's end discards, a coroutine torn down) ends as a failed one: no thumbnail waits on it.
class DocumentFileLoad {
public:
    explicit DocumentFileLoad(std::shared_ptr<Delivery> delivery) : _delivery(std::move(delivery)) {}
    ~DocumentFileLoad() { _delivery->finish({}, QStringLiteral("the file could not be loaded")); }
    DocumentFileLoad(const DocumentFileLoad&) = delete;
    DocumentFileLoad& operator=(const DocumentFileLoad&) = delete;
    void finish(QImage image, QString error) { _delivery->finish(std::move(image), std::move(error)); }

private:
    const std::shared_ptr<Delivery> _delivery;
};

class FileResponse : public QQuickImageResponse {
public:
    FileResponse() : delivery(std::make_shared<Delivery>()) { delivery->response = this; }
    ~FileResponse() override {
        QMutexLocker lock(&delivery->mutex);
        delivery->response = nullptr;
    }
    QQuickTextureFactory* textureFactory() const override {
        QMutexLocker lock(&_mutex);
        return QQuickTextureFactory::textureFactoryForImage(_image);
    }
    QString errorString() const override {
        QMutexLocker lock(&_mutex);
        return _error;
    }
    // Called from any thread with the delivery's lock held: the response keeps the outcome and tells it on
    // its own thread, where the loader has connected to it by then (a call posted to a response that goes
    // first is dropped with it).
    void finish(QImage image, QString error) {
        {
            QMutexLocker lock(&_mutex);
            _image = std::move(image);
            _error = std::move(error);
        }
        QMetaObject::invokeMethod(
            this, [this] { tell(); }, Qt::QueuedConnection);
    }
    // Called by the loader on its thread when it lets the image go: its item went, or its engine is being
    // torn down, after which the loader's thread ends and a call posted to it would never run. The load's
    // outcome is dropped, and the response ends at once: the loader deletes a response only once it ended,
    // and the response holds the provider until it is deleted.
    void cancel() override {
        {
            QMutexLocker lock(&delivery->mutex);
            delivery->done = true;
        }
        {
            QMutexLocker lock(&_mutex);
            if (_image.isNull() && _error.isEmpty()) _error = QStringLiteral("the load was cancelled");
        }
        tell();
    }

    const std::shared_ptr<Delivery> delivery;

private:
    // Tells the end once, whichever of the outcome and the cancel comes first.
    void tell() {
        if (!_told.exchange(true)) emit finished();
    }

    mutable QMutex _mutex;
    QImage _image;
    QString _error;
    std::atomic<bool> _told = false;
};

void Delivery::finish(QImage image, QString error) {
    QMutexLocker lock(&mutex);
    if (done) return;
    done = true;
    if (response) response->finish(std::move(image), std::move(error));
}

// Decoded and scaled on the thread pool.
void decodeAndFinish(std::shared_ptr<DocumentFileLoad> load, QByteArray bytes, QSize requestedSize) {
    QThreadPool::globalInstance()->start([load, bytes, requestedSize] {
        QImage image = QImage::fromData(bytes);
        if (image.isNull()) {
            load->finish({}, QStringLiteral("the file could not be loaded"));
            return;
        }
        if (requestedSize.isValid() && !requestedSize.isEmpty())
            image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        load->finish(std::move(image), {});
    });
}

// On the UI thread: the request through the repository's ApiClient with the documents base's time-outs (the
// cookie goes to that origin only); a request that stalls ends as a failed load.
QCoro::Task<> loadFile(std::shared_ptr<DocumentFileLoad> load, QPointer<AppServices> services, QString id,
                       QSize requestedSize) {
    bool numeric = false;
    id.toLongLong(&numeric);
    if (!services || !numeric) {
        load->finish({}, QStringLiteral("no such file"));
        co_return;
    }
    auto sending =
        services->repository().apiClient().run(endpoints::documentFile(id, services->users().token()));
    const ApiResult<QByteArray> result = co_await sending;
    if (!result.ok()) {
        const ApiFailure& failure = *result.failure;
        load->finish({}, QStringLiteral("the file could not be loaded: ") +
                             (failure.transport ? toString(failure.transport->kind) : failure.problem));
        co_return;
    }
    decodeAndFinish(load, *result.value, requestedSize);
}

}  // namespace

DocumentFilesProvider::DocumentFilesProvider(AppServices* services)
    : _services(std::make_shared<const QPointer<AppServices>>(services)) {}

QQuickImageResponse* DocumentFilesProvider::requestImageResponse(const QString& id,
                                                                 const QSize& requestedSize) {
    auto* response = new FileResponse;
    auto load = std::make_shared<DocumentFileLoad>(response->delivery);
    // The network access and the services live on the UI thread; the request is made there, and the guard
    // of the services is read there only.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [load, services = _services, id, requestedSize] { loadFile(load, *services, id, requestedSize); },
        Qt::QueuedConnection);
    return response;
}

void installDocumentImages(QObject* object, AppServices* services) {
    QQmlEngine* engine = qmlEngine(object);
    if (!engine || !services || engine->imageProvider(QStringLiteral("docfiles"))) return;
    engine->addImageProvider(QStringLiteral("docfiles"), new DocumentFilesProvider(services));
}

}  // namespace darnovi
