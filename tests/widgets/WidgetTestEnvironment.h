#pragma once
// What the widget-test entry sets up, for tests to reach: the test skin
// provider (installed as the shared provider before every test, emptied) and a
// helper that runs the real Qt event loop for a while.

#include "support/WaitLimit.h"
#include "widgets/TestSkinProvider.h"

#include <functional>
#include <memory>

namespace vx::test {

class WidgetTestEnvironment {
public:
    static std::shared_ptr<TestSkinProvider> skins();
    // Runs the application's event loop (which waits for events and ends its
    // turns like the application's) until done() holds or the time is up.
    static bool runEventLoopUntil(const std::function<bool()>& done, int timeoutMs = kWaitLimitMs);
    static void runEventLoopFor(int ms);
};

}  // namespace vx::test
