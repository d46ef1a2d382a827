#include "platform/heap.h"

#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace darnovi {

void shareHeapArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

void returnFreedHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnFreedHeapLater() {
    QTimer::singleShot(kHeapSettleMs,
                       [] { QThreadPool::globalInstance()->start([] { returnFreedHeap(); }); });
}

}  // namespace darnovi
