#include "platform/ThreadPriority.h"

#include "platform/Log.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace vx {

namespace {
std::atomic<int> requested{0};

// Linux keeps a niceness per thread; `id` is a thread's (a process's main thread's).
void lower(id_t id, int wanted) {
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, id);
    // Never raised: a program started nicer than this keeps its niceness.
    if (errno != 0 || current >= wanted) return;
    if (setpriority(PRIO_PROCESS, id, wanted) != 0)
        VX_LOG_DEBUG("Cannot lower the priority of background work: %s", std::strerror(errno));
}
}  // namespace

void lowerBackgroundPriority(int niceness) {
    niceness = std::clamp(niceness, 0, 19);
    int current = requested.load();
    while (niceness > current && !requested.compare_exchange_weak(current, niceness)) {}
}

int backgroundNiceness() { return requested.load(); }

void applyBackgroundPriority() {
    thread_local int applied = 0;
    const int wanted = requested.load(std::memory_order_relaxed);
    if (wanted <= applied) return;
    lower(static_cast<id_t>(gettid()), wanted);
    applied = wanted;
}

void applyBackgroundPriority(int processId) {
    const int wanted = requested.load(std::memory_order_relaxed);
    if (wanted > 0 && processId > 0) lower(static_cast<id_t>(processId), wanted);
}

}  // namespace vx
