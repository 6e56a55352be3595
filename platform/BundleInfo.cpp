/*
 * Holds two optional strings behind one mutex: set() replaces both under a single lock, and each
 * getter returns a copy, so callers never hold a reference into the shared state.
 */
#include "platform/BundleInfo.h"

#include <mutex>

namespace vx {

namespace {
std::mutex gMutex;
std::optional<std::string> gName, gVersion;
}  // namespace

void BundleInfo::set(std::optional<std::string> name, std::optional<std::string> shortVersion) {
    std::lock_guard lock(gMutex);
    gName = std::move(name);
    gVersion = std::move(shortVersion);
}

std::optional<std::string> BundleInfo::name() {
    std::lock_guard lock(gMutex);
    return gName;
}

std::optional<std::string> BundleInfo::shortVersion() {
    std::lock_guard lock(gMutex);
    return gVersion;
}

}  // namespace vx
