#include "platform/Parallel.h"

#include "platform/DispatchQueue.h"
#include "platform/ThreadPriority.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

namespace vx {

namespace {
// Workers take the background priority as they join an arena.
class BackgroundWorkers : public tbb::task_scheduler_observer {
public:
    explicit BackgroundWorkers(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
    void on_scheduler_entry(bool isWorker) override {
        if (isWorker) applyBackgroundPriority();
    }
};

struct Arenas {
    tbb::task_arena normal{tbb::task_arena::automatic, 1, tbb::task_arena::priority::normal};
    tbb::task_arena high{tbb::task_arena::automatic, 1, tbb::task_arena::priority::high};
    // The main thread's loops (a picture for the screen, a thumbnail) have an
    // arena of their own, which workers serve first: in a shared one the
    // window would wait for a place that a render holds until it ends.
    tbb::task_arena main{tbb::task_arena::automatic, 1, tbb::task_arena::priority::high};
    BackgroundWorkers normalWorkers{normal}, highWorkers{high}, mainWorkers{main};
};

tbb::task_arena& arena(RowPriority priority) {
    // Never destroyed: a queue's worker can still be inside a loop while the
    // process exits, and must not find its arena and observer torn down.
    static Arenas* arenas = new Arenas;
    if (isMainThread()) return arenas->main;
    return priority == RowPriority::High ? arenas->high : arenas->normal;
}
thread_local int rowsOnThisThread = 0;
}  // namespace

RowsOnThisThread::RowsOnThisThread() { ++rowsOnThisThread; }
RowsOnThisThread::~RowsOnThisThread() { --rowsOnThisThread; }
bool rowsStayOnThisThread() { return rowsOnThisThread > 0; }

void parallelRows(std::size_t count, const std::function<void(std::size_t)>& body, RowPriority priority) {
    if (count == 0) return;
#if defined(QUENARA_SERIAL_ROWS)
    (void)priority;
    for (std::size_t i = 0; i < count; ++i) body(i);
#else
    if (count == 1 || rowsOnThisThread > 0) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }
    arena(priority).execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) body(i);
                          });
    });
#endif
}

int rowConcurrency(RowPriority priority) {
#if defined(QUENARA_SERIAL_ROWS)
    (void)priority;
    return 1;
#else
    if (rowsOnThisThread > 0) return 1;
    // A cap on the process's threads (tbb::global_control) holds for every arena.
    const auto cap = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(arena(priority).max_concurrency()), cap));
#endif
}

}  // namespace vx
