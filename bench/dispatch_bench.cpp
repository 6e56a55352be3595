// Costs of the runtime's hot paths: the progress counter advanced from many
// threads at once, and a block's round trip through a serial queue.

#include "platform/DispatchQueue.h"
#include "platform/ProgressCounters.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace {

// Every thread advances the one process-wide counter; the maximum is large so
// that refreshes (whose handler is not installed here) stay rare, as in a render.
void BM_VXProgressUpdate(benchmark::State& state) {
    if (state.thread_index() == 0) {
        VXProgressReset();
        VXProgressSetMax(std::int64_t(1) << 40);
    }
    for (auto _ : state) VXProgressUpdate(1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VXProgressUpdate)->Threads(1)->Threads(8)->UseRealTime();

// async, then wait on the submitting thread until the block has run.
void BM_SerialQueueAsyncRoundTrip(benchmark::State& state) {
    auto queue = vx::DispatchQueue::serial("bench");
    std::mutex mutex;
    std::condition_variable cv;
    std::uint64_t done = 0, expected = 0;
    for (auto _ : state) {
        ++expected;
        queue->async([&] {
            std::lock_guard lock(mutex);
            ++done;
            cv.notify_one();
        });
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return done == expected; });
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialQueueAsyncRoundTrip)->UseRealTime();

// A burst of asyncs drained by one worker, closed by a sync.
void BM_SerialQueueAsyncBurst(benchmark::State& state) {
    auto queue = vx::DispatchQueue::serial("burst");
    const int n = int(state.range(0));
    std::uint64_t count = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) queue->async([&] { ++count; });
        queue->sync([] {});
    }
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SerialQueueAsyncBurst)->Arg(1000)->UseRealTime();

void BM_SerialQueueSyncOnIdleQueue(benchmark::State& state) {
    auto queue = vx::DispatchQueue::serial("sync");
    int x = 0;
    for (auto _ : state) queue->sync([&] { ++x; });
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_SerialQueueSyncOnIdleQueue);

}  // namespace

BENCHMARK_MAIN();
