#pragma once
// Giving freed heap back to the system. The C library keeps what a thread freed in that thread's own arena;
// after a worker of the thread pool has decoded a large answer, the arena it used holds the whole decoded tree
// as free space, and each worker holds its own. Without handing it back, a market reloaded every 30 s kept
// growing by one answer's worth per worker that happened to decode it.
namespace darnovi {

// The bytes of a decoded answer from which the space it left behind is handed back.
inline constexpr long long kLargeAnswerBytes = 1024 * 1024;

// Hands free pages of every arena back to the system. It walks the heap: call it on a worker thread, after
// work that freed much, not per small call.
void returnFreedHeap();

}  // namespace darnovi
