/*
 * Looks for an OpenCL device, a GPU first and a CPU second, and pairs its name with a new serial
 * queue. The first call of queue() does the search under a once flag, and later calls return the
 * same pointer. No OpenCL context or command queue is created here, so the device's name is the
 * only link to it.
 */
#include "kernels/VXOpenCL.h"

#include <CL/cl.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/DispatchQueue.h"
#include "platform/ProcessEnvironment.h"

namespace vx {

namespace {
std::unique_ptr<GCLDispatchQueue> firstDeviceQueue(bool gpu) {
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0) return nullptr;
    std::vector<cl_platform_id> platforms(platformCount);
    clGetPlatformIDs(platformCount, platforms.data(), nullptr);
    for (cl_platform_id platform : platforms) {
        cl_device_id device = nullptr;
        cl_uint count = 0;
        // A platform without such a device returns an error here, which only moves the search on
        // to the next platform.
        if (clGetDeviceIDs(platform, gpu ? CL_DEVICE_TYPE_GPU : CL_DEVICE_TYPE_CPU, 1, &device, &count) !=
                CL_SUCCESS ||
            count == 0)
            continue;
        // Zeroed, with the last byte withheld from the query, so the name stays terminated.
        char name[128] = {};
        clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof name - 1, name, nullptr);
        auto made = std::make_unique<GCLDispatchQueue>();
        made->queue = DispatchQueue::serial("com.veltrix.gcl");
        made->deviceName = name;
        return made;
    }
    return nullptr;
}
}  // namespace

std::unique_ptr<GCLDispatchQueue> gcl_create_dispatch_queue(bool gpu) {
    // The OpenCL driver sets variables of its own as it detects its devices.
    std::unique_ptr<GCLDispatchQueue> made;
    ProcessEnvironment::whileChanging([&] { made = firstDeviceQueue(gpu); });
    return made;
}

std::shared_ptr<DispatchQueue> VXOpenCL::queue() {
    static std::once_flag once;
    static std::shared_ptr<DispatchQueue> shared;
    std::call_once(once, [] {
        std::unique_ptr<GCLDispatchQueue> made = gcl_create_dispatch_queue(true);
        if (!made) {
            std::printf(" == GCL is using CPU! ==\n");
            made = gcl_create_dispatch_queue(false);
        }
        // Returning normally still spends the once flag, so without a device of either type every
        // later call gets null too.
        if (!made) return;
        std::printf("Created a dispatch queue using the %s\n", made->deviceName.c_str());
        shared = made->queue;
    });
    return shared;
}

}  // namespace vx

std::shared_ptr<vx::DispatchQueue> VXOpenCL_queue() { return vx::VXOpenCL::queue(); }
