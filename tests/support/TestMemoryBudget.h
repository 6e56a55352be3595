#pragma once
// The memory the test executables weigh images against. Opening a photograph
// refuses one the machine's free memory cannot render, and on a machine busy
// with other work that can be a 640 x 480 fixture; a test that is not about
// the budget must not depend on what else runs. Every test executable starts
// with a budget of its own (the variable the program reads for this), unless
// the environment already names one; the budget's own tests replace it in
// the process (vx::MemoryBudget::setAvailableBytes) or hand a program its own.

#include <cstdlib>

namespace vx::test {

inline constexpr const char* kTestMemoryBudgetMB = "4096";

inline void giveTestsAMemoryBudget() { ::setenv("QUENARA_AVAILABLE_MEMORY_MB", kTestMemoryBudgetMB, 0); }

}  // namespace vx::test
