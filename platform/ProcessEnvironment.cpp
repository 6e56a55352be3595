/*
 * Guards the process environment with one shared mutex: readers hold it shared, work that may set
 * variables holds it alone.
 */
#include "platform/ProcessEnvironment.h"

#include <cstdlib>
#include <mutex>

namespace vx {

namespace {
std::shared_mutex& lock() {
    static std::shared_mutex m;
    return m;
}
}  // namespace

void ProcessEnvironment::whileChanging(const std::function<void()>& work) {
    std::unique_lock hold(lock());
    work();
}

std::optional<std::string> ProcessEnvironment::value(const char* name) {
    std::shared_lock hold(lock());
    // getenv points into the environment itself, so the text is copied before the lock goes.
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::shared_lock<std::shared_mutex> ProcessEnvironment::reading() { return std::shared_lock(lock()); }

}  // namespace vx
