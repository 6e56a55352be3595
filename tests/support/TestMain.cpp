// The test executables' entry. The thread that runs main is the main thread, as in the application.
#include "support/TestMemoryBudget.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    vx::test::giveTestsAMemoryBudget();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
