#include "platform/ProgressCounters.h"

#include <atomic>

namespace {
std::atomic<std::int64_t> g_current{0};
std::atomic<std::int64_t> g_maximum{0};
std::atomic<std::int64_t> g_lastRefreshed{0};
// A maximum of 0 (all the work answered from caches) shows the bar full: one
// refresh says so, however many advances follow.
std::atomic<bool> g_fullShown{false};
std::atomic<vx::ProgressRefreshHandler> g_refresh{nullptr};
}  // namespace

void VXProgressReset() {
    g_current.store(0);
    g_lastRefreshed.store(0);
    g_fullShown.store(false);
}

void VXProgressSetMax(std::int64_t maximum) {
    g_maximum.store(maximum);
    g_fullShown.store(false);
}

void VXProgressUpdate(std::int64_t amount) {
    std::int64_t current = g_current.fetch_add(amount) + amount;
    std::int64_t maximum = g_maximum.load(std::memory_order_relaxed);
    if (maximum == 0) {
        if (!g_fullShown.exchange(true, std::memory_order_relaxed))
            if (auto handler = g_refresh.load()) handler();
        return;
    }
    if (maximum < 0) return;
    std::int64_t last = g_lastRefreshed.load(std::memory_order_relaxed);
    double d = double(current - last) / double(maximum);
    // Only the thread that moves the mark forward refreshes: a plain store from a
    // thread that read an older value would move the mark back and multiply refreshes.
    if (d > 0.01 && g_lastRefreshed.compare_exchange_strong(last, current, std::memory_order_relaxed)) {
        if (auto handler = g_refresh.load()) handler();
    }
}

std::int64_t VXProgressGet() { return g_current.load(); }
std::int64_t VXProgressGetMax() { return g_maximum.load(); }

namespace vx {

void setProgressRefreshHandler(ProgressRefreshHandler handler) { g_refresh.store(handler); }

double progressFraction() {
    std::int64_t maximum = g_maximum.load();
    if (maximum == 0) return 1.0;
    if (maximum < 0) return 0.0;
    return double(g_current.load()) / double(maximum);
}

}  // namespace vx
