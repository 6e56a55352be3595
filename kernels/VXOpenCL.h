#pragma once
// A process-wide serial queue bound to an OpenCL device: a GPU when there is
// one, else a CPU device. Nothing in the program submits work to it.

#include <memory>
#include <string>

namespace vx {

class DispatchQueue;

// A serial queue for the OpenCL device of the given type, or null when no
// platform has a device of that type.
struct GCLDispatchQueue {
    std::shared_ptr<DispatchQueue> queue;
    std::string deviceName;
};
std::unique_ptr<GCLDispatchQueue> gcl_create_dispatch_queue(bool gpu);

class VXOpenCL {
public:
    // Made once per process; prints the device it is bound to.
    static std::shared_ptr<DispatchQueue> queue();
};

}  // namespace vx

std::shared_ptr<vx::DispatchQueue> VXOpenCL_queue();
