#pragma once
// The notices the log says while a piece of work runs, for tests that hold a
// road to its lines. One collector at a time (the log has one sink).

#include "platform/Log.h"

#include <string>
#include <vector>

namespace fixtures {

inline std::vector<std::string>& collectedNotices() {
    static std::vector<std::string> notices;
    return notices;
}

template <class Work>
std::vector<std::string> noticesOf(Work&& work) {
    collectedNotices().clear();
    vx::setLogSink([](vx::LogLevel level, const char* line) {
        if (level == vx::LogLevel::Notice) collectedNotices().emplace_back(line);
    });
    work();
    vx::setLogSink(nullptr);
    return collectedNotices();
}

}  // namespace fixtures
