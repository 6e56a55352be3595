// Background work of the window program runs below the main thread: the
// row loops' workers, serial queues and decoder helpers.

#include "platform/DecoderProcess.h"
#include "platform/DispatchQueue.h"
#include "platform/Parallel.h"
#include "platform/ThreadPriority.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace {

int nicenessOf(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// Lowering cannot be undone in a process, so each check runs in a fresh one.
TEST(ThreadPriorityDeathTest, BackgroundWorkRunsBelowTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int start = nicenessOf(gettid());
            vx::lowerBackgroundPriority(7);
            vx::lowerBackgroundPriority(3);  // only ever lowers
            const int expected = std::max(start, 7);
            bool ok = vx::backgroundNiceness() == 7;

            // A render's rows, asked for off the main thread: the workers that take them.
            std::mutex mutex;
            std::set<int> workers;
            std::atomic<bool> workerTookOne{false};
            std::thread render([&] {
                const pid_t caller = gettid();
                vx::parallelRows(2048, [&](std::size_t) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
                    while (std::chrono::steady_clock::now() < until) {}
                    if (gettid() == caller) {
#if !QUENARA_SERIAL_ROWS
                        // On a busy machine the workers wake late: the caller's rows
                        // wait until one has taken a row, rather than take them all.
                        vx::test::waitUntil([&] { return workerTookOne.load(); }, vx::test::kWaitLimit,
                                            std::chrono::milliseconds(1));
#endif
                        return;
                    }
                    std::lock_guard lock(mutex);
                    workers.insert(nicenessOf(gettid()));
                    workerTookOne = true;
                });
            });
            render.join();
#if QUENARA_SERIAL_ROWS
            // This build runs row loops on the caller's thread: no worker takes one.
            if (!workers.empty()) ok = false;
#else
            if (workers != std::set<int>{expected}) ok = false;
#endif

            // A serial queue's block (sync would run it on this thread).
            std::promise<int> ran;
            vx::DispatchQueue::serial("test.priority")->async([&] { ran.set_value(nicenessOf(gettid())); });
            const int queued = ran.get_future().get();
            if (queued != expected) ok = false;

            auto helper = vx::DecoderProcess::start();
            const int helperNiceness = helper ? nicenessOf((*helper)->processId()) : -100;
            if (helperNiceness != expected) ok = false;

            if (nicenessOf(gettid()) != start) ok = false;
            std::fprintf(stderr, "main %d, worker nicenesses %zu (first %d), queue %d, helper %d, expected %d\n",
                         nicenessOf(gettid()), workers.size(), workers.empty() ? -100 : *workers.begin(), queued,
                         helperNiceness, expected);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The main thread's loops (pictures for the screen) are run by threads of its
// own priority, also once the workers of the shared loops are lowered: a
// window waiting for a lowered worker's rows would wait as long as a busy
// machine leaves that worker without a processor.
TEST(ThreadPriorityDeathTest, TheMainThreadsLoopsRunAtItsPriority) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int start = nicenessOf(gettid());
            vx::lowerBackgroundPriority(9);
            bool ok = vx::isMainThread();
            // The shared loops' workers exist and are lowered.
            std::thread([] { vx::parallelRows(256, [](std::size_t) {}); }).join();

            const pid_t self = gettid();
            std::mutex mutex;
            std::set<int> nicenesses;
            std::atomic<bool> otherTookOne{false};
            vx::parallelRows(512, [&](std::size_t) {
                if (gettid() == self) {
#if !QUENARA_SERIAL_ROWS
                    // Until another thread has a row: a helper woken late still takes one.
                    vx::test::waitUntil([&] { return otherTookOne.load(); }, vx::test::kWaitLimit,
                                        std::chrono::milliseconds(1));
#endif
                } else {
                    otherTookOne = true;
                }
                std::lock_guard lock(mutex);
                nicenesses.insert(nicenessOf(gettid()));
            });
            if (nicenesses != std::set<int>{start}) ok = false;
#if !QUENARA_SERIAL_ROWS
            if (std::thread::hardware_concurrency() > 1 && !otherTookOne) ok = false;
#endif
            std::fprintf(stderr, "main %d, loop nicenesses %zu (highest %d), shared %d\n", start, nicenesses.size(),
                         nicenesses.empty() ? -100 : *nicenesses.rbegin(), int(otherTookOne.load()));
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
