#pragma once
// The OpenCL tests run every kernel on a CPU device (PoCL). ctest sets the
// environment; a direct run of the executable gets the same from here, before
// the first OpenCL call.

#include <string>
#include <vector>

#include "kernels/VXCLContext.h"

namespace clt {

// The shared context; the test fails when it is not valid.
vx::VXCLContext& sharedContext();

// Log lines written while an object of this type lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    static std::vector<std::string> lines();
};

}  // namespace clt
