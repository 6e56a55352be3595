#pragma once
// The X server xvfb-run started, which a loaded machine may still be bringing
// up when the first test begins: waited for until a client connects to it.

#include "road/RoadSupport.h"
#include "support/WaitLimit.h"

#include <filesystem>

namespace desktop {

inline bool xDisplayAnswers() {
    using namespace std::chrono_literals;
    return vx::test::waitUntil(
        [] {
            return road::runProcess({"xdotool", "getdisplaygeometry"}, {}, std::filesystem::temp_directory_path())
                       .status == 0;
        },
        vx::test::kWaitLimit, 100ms);
}

}  // namespace desktop
