#pragma once
// The program's one gateway to an OpenCL device: it chooses the device,
// creates a context and an in-order command queue on it, builds programs from
// the OpenCL C texts among the resources (by exact name, no extension), hands
// out cached kernels, and creates, fills, reads and releases buffers.
//
// All GPU work runs inside runBlock, synchronously on the context's own serial
// queue "com.veltrix.ocl", so OpenCL calls never overlap and the caches need
// no lock. Every failing OpenCL call is logged as "OCLError: <function>: err:
// <code>" and counted (errorCount), so a job can tell afterwards whether what
// it read back can be trusted.
//
// Devices: GPU devices only, unless QUENARA_OPENCL_DEVICES is "cpu" when the
// shared context is first made; then a CPU device is taken when no GPU is
// there (how tests and CI run every kernel on PoCL).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/VXCLKernel.h"

struct _cl_device_id;
struct _cl_context;
struct _cl_command_queue;
struct _cl_program;
struct _cl_mem;

namespace vx {

class DispatchQueue;

// OpenCL memory flags as createBuffer takes them.
inline constexpr std::uint32_t kVXCLReadWrite = 1;
inline constexpr std::uint32_t kVXCLWriteOnly = 2;
inline constexpr std::uint32_t kVXCLReadOnly = 4;

// The device the context takes from a list of (name, vendor): the last whose
// vendor contains "NVIDIA" or "ATI" (case-sensitive), else the first; -1 for
// an empty list.
int VXCLChooseDevice(const std::vector<std::pair<std::string, std::string>>& devices);

class VXCLContext {
public:
    struct Options {
        bool allowCPU = false;  // take a CPU device when no GPU is there
        // Program texts by resource name; the default reads the resources.
        std::function<std::optional<std::string>(std::string_view)> sourceProvider;
    };

    explicit VXCLContext(Options options);
    ~VXCLContext();
    VXCLContext(const VXCLContext&) = delete;
    VXCLContext& operator=(const VXCLContext&) = delete;

    // The process-wide context, made on first use with the options of the environment.
    static VXCLContext& sharedContext();
    static bool isVallidContextShared() { return sharedContext().isVallidContext(); }
    static void runBlockShared(const std::function<void(VXCLContext&)>& block) { sharedContext().runBlock(block); }

    bool isVallidContext() const { return context_ && device_id_ && commands_; }
    // Runs block on the context's queue and returns when it is done; does
    // nothing when the context is invalid. From inside a block it runs the
    // nested block at once (a nested synchronous dispatch would wait for itself).
    void runBlock(const std::function<void(VXCLContext&)>& block);

    // The chosen device's name, empty without one.
    const std::string& deviceName() const { return deviceName_; }

    // Everything below is called from inside runBlock.
    _cl_mem* createBufferMode(std::uint64_t size, std::uint32_t mode);
    void deleteBuffer(_cl_mem* buffer);
    void writeBufferSizeMemObject(const void* host, std::size_t size, _cl_mem* buffer);
    void readBufferSizeMemObject(void* host, std::size_t size, _cl_mem* buffer);
    // One launch, not waited for; the dimensions are the local sizes' count.
    void enqueueKernelLocalWorkSizeGlobalWorkSize(const VXCLKernel& kernel, const std::vector<std::uint32_t>& local,
                                                  const std::vector<std::uint32_t>& global);
    // Waits, launches iterations times on a profiling queue of its own and
    // prints the mean kernel time.
    void enqueueKernelLocalWorkSizeGlobalWorkSizeIterations(const VXCLKernel& kernel,
                                                            const std::vector<std::uint32_t>& local,
                                                            const std::vector<std::uint32_t>& global,
                                                            std::int64_t iterations);
    // The largest work-group size the device allows for kernel; 0 when the
    // query fails (an empty kernel), so a probe comparing sizes rejects it.
    std::uint64_t workGroupSizeForKernel(const VXCLKernel& kernel);
    std::uint64_t workGroupSize();
    void finish();

    // A new wrapper for kernelName of the program of sourceName (built once per
    // process, failed builds included). The wrapper's kernel is null when the
    // source is missing, failed to build or lacks the kernel.
    std::shared_ptr<VXCLKernel> kernelFromSourceKernelName(const std::string& sourceName,
                                                           const std::string& kernelName);
    // The one wrapper of (sourceName, kernelName) for the life of the context.
    std::shared_ptr<VXCLKernel> cachedKernelFromSourceKernelName(const std::string& sourceName,
                                                                 const std::string& kernelName);

    // The number of OpenCL errors logged so far.
    std::uint64_t errorCount() const { return errorCount_; }
    // Test hook: the next call of the named OpenCL function fails with
    // CL_OUT_OF_RESOURCES without being made, as a device would.
    void injectFailure(std::string functionName) { injectedFailure_ = std::move(functionName); }
    // How many programs were built (or failed to build) so far.
    std::size_t programBuildCount() const { return programBuilds_; }

private:
    void create(bool allowCPU);
    bool failed(const char* function, int error);
    bool injected(const char* function);

    Options options_;
    _cl_device_id* device_id_ = nullptr;
    _cl_context* context_ = nullptr;
    _cl_command_queue* commands_ = nullptr;
    std::shared_ptr<DispatchQueue> queue_;
    std::map<std::string, _cl_program*> cachedPrograms_;
    std::map<std::string, std::map<std::string, std::shared_ptr<VXCLKernel>>> cachedKernels_;
    std::string deviceName_;
    std::atomic<std::uint64_t> errorCount_{0};
    std::string injectedFailure_;
    std::size_t programBuilds_ = 0;
};

}  // namespace vx
