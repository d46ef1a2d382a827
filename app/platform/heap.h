#pragma once
// Giving freed heap back to the system. The C library keeps what a thread freed in that thread's own arena;
// after a worker of the thread pool has decoded a large answer, the arena it used holds the whole decoded
// tree as free space, and each worker holds its own. Without handing it back, a market reloaded every 30 s
// kept growing by one answer's worth per worker that happened to decode it. With the arenas shared, large
// blocks mapped on their own and the replaced lists handed back too, the market of 20,000 demands stays at
// its resident set between reloads (bench/program/bench_memory_startup: "market").
namespace darnovi {

// The size of an answer's body from which the space it left behind is handed back, whether it was decoded or
// not (an unchanged reload reads nothing, yet the pieces its body came in are freed all the same).
inline constexpr long long kLargeAnswerBytes = 1024 * 1024;

// The heap's arenas shared by the program's threads: at most kHeapArenas. Each worker of the thread pool
// that decodes a large answer would otherwise get an arena of its own, and what it allocated stays there: the
// decoded list freed on the UI thread thirty seconds later is free space of that arena, which the next worker
// does not reuse. Two, not one: the UI thread waits less for the lock of an arena a worker is filling.
inline constexpr int kHeapArenas = 2;
// Blocks of kMappedBlockBytes and more (an answer's text, a list of thousands of demands) are mapped on their
// own and unmapped when freed; a camera frame of 1280 x 720 (3.7 MB) stays below, as mapping each frame anew
// would cost its page faults at every frame. Setting the size also keeps the C library from raising it on its
// own after such a block is freed, and with it the free space an arena keeps at its top (twice the largest
// block freed, up to 64 MB: a trim does not hand that space back from the workers' arenas).
inline constexpr int kMappedBlockBytes = 4 * 1024 * 1024;
// Both set when the program starts; arenas taken before the call are kept.
void setUpHeap();

// Hands the free pages of every arena back to the system, on the thread pool (it walks the heap),
// kHeapSettleMs after the last of these calls: a large answer's result and the lists it replaced are freed in
// several steps (the holders and the lists over them take the new one a moment after the answer was read, the
// old ones are let go on the thread pool). Callable from any thread; without an application object it does
// nothing.
inline constexpr int kHeapSettleMs = 2000;
void returnFreedHeapLater();

}  // namespace darnovi
