#include "platform/heap.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace darnovi {

namespace {

void returnFreedHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

void setUpHeap() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kHeapArenas);
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
#endif
}

void returnFreedHeapLater() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // The timer is the application's child, on its thread (found by its name); each call starts it anew.
    QMetaObject::invokeMethod(
        app,
        [app] {
            auto* timer =
                app->findChild<QTimer*>(QStringLiteral("returnFreedHeap"), Qt::FindDirectChildrenOnly);
            if (!timer) {
                timer = new QTimer(app);
                timer->setObjectName(QStringLiteral("returnFreedHeap"));
                timer->setSingleShot(true);
                timer->setInterval(kHeapSettleMs);
                QObject::connect(timer, &QTimer::timeout,
                                 [] { QThreadPool::globalInstance()->start([] { returnFreedHeap(); }); });
            }
            timer->start();
        },
        Qt::QueuedConnection);
}

}  // namespace darnovi
