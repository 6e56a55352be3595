#pragma once
// The calling thread's own time: the time that passed, less the time the
// thread was ready to run but waited for a processor. On a busy machine other
// processes take the processor from a thread; that is no hold-up of the
// thread's own, while its work and its blocking waits (a lock, a pipe, a
// sleep) count. Linux keeps that wait per thread in /proc/thread-self/schedstat;
// where it cannot be read the clock is the plain one.

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>

namespace vx::test {

class ThreadClock {
public:
    // Milliseconds. Only the difference between two readings on one thread means anything.
    static double milliseconds() {
        const double now =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        return now - waitedForProcessor();
    }

private:
    static double waitedForProcessor() {
        // Opened on the thread that reads it: thread-self names that thread once opened.
        struct Stats {
            int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
            ~Stats() {
                if (fd >= 0) ::close(fd);
            }
        };
        thread_local const Stats stats;
        if (stats.fd < 0) return 0;
        char text[96];
        const ssize_t n = ::pread(stats.fd, text, sizeof(text) - 1, 0);
        if (n <= 0) return 0;
        text[n] = '\0';
        // Nanoseconds on a processor, nanoseconds waiting for one, time slices.
        unsigned long long running = 0, waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return 0;
        return double(waiting) / 1e6;
    }
};

}  // namespace vx::test
