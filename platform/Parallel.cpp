#include "platform/Parallel.h"

#include "platform/DispatchQueue.h"
#include "platform/ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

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
    BackgroundWorkers normalWorkers{normal}, highWorkers{high};
};

tbb::task_arena& arena(RowPriority priority) {
    // Never destroyed: a queue's worker can still be inside a loop while the
    // process exits, and must not find its arena and observer torn down.
    static Arenas* arenas = new Arenas;
    return priority == RowPriority::High ? arenas->high : arenas->normal;
}

thread_local int rowsOnThisThread = 0;

// The process's cap on threads (tbb::global_control), which holds for every loop.
std::size_t threadCap() {
    return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
}

// The main thread's loops (a picture for the screen, a thumbnail) are shared
// with helpers of their own, started by the main thread and so at its
// priority. The workers run below it: a window that waited for a worker to
// finish its share of a loop would wait as long as a busy machine leaves that
// worker without a processor (seconds), and in a shared arena it would wait
// for a place that a render holds until it ends. Rows are taken in small
// blocks, by the main thread too, so that it waits at most for the blocks
// its helpers are still on.
class MainThreadLoops {
public:
    static MainThreadLoops& shared() {
        // Never destroyed: its helpers wait for loops until the process ends.
        static auto* loops = new MainThreadLoops;
        return *loops;
    }

    int concurrency() const {
        return int(std::max<std::size_t>(1, std::min<std::size_t>(kHelpers + 1, threadCap())));
    }

    void run(std::size_t count, const std::function<void(std::size_t)>& body) {
        const int threads = concurrency();
        if (threads <= 1 || inLoop_) {
            for (std::size_t i = 0; i < count; ++i) body(i);
            return;
        }
        startHelpers();
        Loop loop{count, std::max<std::size_t>(1, count / (std::size_t(threads) * 8)), &body, threads - 1};
        {
            std::lock_guard lock(mutex_);
            loop_ = &loop;
            ++generation_;
        }
        wake_.notify_all();
        inLoop_ = true;
        work(loop);
        inLoop_ = false;
        std::unique_lock lock(mutex_);
        loop_ = nullptr;
        done_.wait(lock, [&] { return loop.active == 0; });
    }

private:
    struct Loop {
        std::size_t count, block;
        const std::function<void(std::size_t)>* body;
        int seats;  // helpers that may still join
        std::atomic<std::size_t> next{0};
        int active = 0;  // helpers on it (under the mutex)
    };
    // One fewer than the processors (eight at most: its loops are the size of
    // a screen), as the main thread takes rows too.
    static inline const std::size_t kHelpers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;

    static void work(Loop& loop) {
        for (std::size_t first; (first = loop.next.fetch_add(loop.block)) < loop.count;) {
            const std::size_t end = std::min(loop.count, first + loop.block);
            for (std::size_t i = first; i < end; ++i) (*loop.body)(i);
        }
    }

    void startHelpers() {
        if (started_) return;
        started_ = true;
        for (std::size_t i = 0; i < kHelpers; ++i) std::thread([this] { help(); }).detach();
    }

    void help() {
        // A row's own loops stay on its helper, which the main thread may be waiting for.
        ++rowsOnThisThread;
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return loop_ && generation_ != seen && loop_->seats > 0; });
            seen = generation_;
            Loop* loop = loop_;
            --loop->seats;
            ++loop->active;
            lock.unlock();
            work(*loop);
            lock.lock();
            if (--loop->active == 0) done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    Loop* loop_ = nullptr;  // the main thread's loop under way, while helpers may join it
    std::uint64_t generation_ = 0;
    bool started_ = false;
    bool inLoop_ = false;  // a row of a main-thread loop starting a loop: it runs on the main thread
};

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
    if (isMainThread()) {
        MainThreadLoops::shared().run(count, body);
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
    if (isMainThread()) return MainThreadLoops::shared().concurrency();
    return static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(arena(priority).max_concurrency()), threadCap()));
#endif
}

}  // namespace vx
