// The canvas tests' entry: one QApplication, on the offscreen platform unless
// an X display is there (the GL tests run under xvfb-run).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "engine/VXLayerController.h"
#include "support/TestMemoryBudget.h"

int main(int argc, char** argv) {
    vx::test::giveTestsAMemoryBudget();
    if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Renders and face detection started by a test may still run; static
    // objects must not be destroyed under them.
    VXLayerController::waitForBackgroundWork();
    return status;
}
