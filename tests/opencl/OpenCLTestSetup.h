#pragma once
// The OpenCL tests run every kernel on a CPU device (PoCL): before the first
// OpenCL call they set QUENARA_OPENCL_DEVICES=cpu and, unless it is set
// already, POCL_CACHE_DIR to a program cache in the build folder, which every
// test process of a run shares.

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
