/*
 * Wraps one OpenCL device: construction picks it and makes its context and command queue, and the
 * other methods move buffers, run kernels and compile programs on it. Work is meant to pass
 * through runBlock, which skips it without a valid context and otherwise runs it on a serial
 * queue; the program and kernel caches have no lock of their own and depend on that. OpenCL errors
 * are not thrown but go through failed, which logs and counts them, so callers learn of them from
 * null or 0 results or from the count.
 */
#include "kernels/VXCLContext.h"

#include <CL/cl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/ProcessEnvironment.h"
#include "platform/ResourceResolver.h"

namespace vx {

namespace {

constexpr cl_uint kMaxDevices = 100;
constexpr std::size_t kBuildLogBytes = 2048;

std::string deviceString(cl_device_id device, cl_device_info what) {
    // Zero-filled and passed on one byte short, so the text is terminated even if the query writes
    // nothing.
    char text[128] = {};
    clGetDeviceInfo(device, what, sizeof text - 1, text, nullptr);
    return text;
}

// GPU devices of every platform in order; CPU devices when none and allowed.
std::vector<cl_device_id> listDevices(bool allowCPU) {
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0) return {};
    std::vector<cl_platform_id> platforms(platformCount);
    clGetPlatformIDs(platformCount, platforms.data(), nullptr);
    // The first type that yields a device on any platform ends the search, so GPU and CPU devices
    // are never mixed in one list.
    for (cl_device_type type : {cl_device_type(CL_DEVICE_TYPE_GPU), cl_device_type(CL_DEVICE_TYPE_CPU)}) {
        if (type == CL_DEVICE_TYPE_CPU && !allowCPU) break;
        std::vector<cl_device_id> devices;
        for (cl_platform_id platform : platforms) {
            cl_device_id found[kMaxDevices];
            cl_uint count = 0;
            // A platform without devices of this type answers with an error too; it is passed over
            // so that the remaining platforms are still asked.
            if (clGetDeviceIDs(platform, type, kMaxDevices, found, &count) != CL_SUCCESS) continue;
            // count may exceed the number of entries asked for, and only kMaxDevices of them were
            // filled in.
            devices.insert(devices.end(), found, found + std::min(count, kMaxDevices));
        }
        if (!devices.empty()) return devices;
    }
    return {};
}

std::optional<std::string> resourceText(std::string_view name) { return ResourceResolver::contentsOfResource(name); }

}  // namespace

// Answers an index into the list, or -1 for an empty one. The last matching vendor wins and the
// first device is the fallback: matches at 1 and 3 give 3, no match gives 0. The comparison is
// case-sensitive.
int VXCLChooseDevice(const std::vector<std::pair<std::string, std::string>>& devices) {
    if (devices.empty()) return -1;
    int chosen = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string& vendor = devices[i].second;
        if (vendor.find("NVIDIA") != std::string::npos || vendor.find("ATI") != std::string::npos)
            chosen = static_cast<int>(i);
    }
    return chosen;
}

VXCLContext& VXCLContext::sharedContext() {
    // Made once and kept until the process ends, as its callers expect.
    static VXCLContext* shared = [] {
        // Read once, at the first call; later changes of the variable have no effect. Exactly
        // "cpu" admits CPU devices, and even then they are used only if no GPU is found.
        const char* devices = std::getenv("QUENARA_OPENCL_DEVICES");
        Options options;
        options.allowCPU = devices && std::strcmp(devices, "cpu") == 0;
        return new VXCLContext(std::move(options));
    }();
    return *shared;
}

VXCLContext::VXCLContext(Options options) : options_(std::move(options)) {
    // Filled in here so that kernelFromSourceKernelName can call the provider without testing it.
    if (!options_.sourceProvider) options_.sourceProvider = resourceText;
    queue_ = DispatchQueue::serial("com.veltrix.ocl");
    const bool allowCPU = options_.allowCPU;
    // The OpenCL driver sets variables of its own as it detects its devices.
    queue_->sync([this, allowCPU] { ProcessEnvironment::whileChanging([&] { create(allowCPU); }); });
}

// Runs on the serial queue while the constructor waits. The three handles are stored together at
// the very end, so a failure on the way leaves none of them set by this method.
void VXCLContext::create(bool allowCPU) {
    const std::vector<cl_device_id> devices = listDevices(allowCPU);
    if (devices.empty()) {
        VX_LOG_WARNING("OpenCL: no %s device; noise reduction runs on the CPU", allowCPU ? "GPU or CPU" : "GPU");
        return;
    }
    std::vector<std::pair<std::string, std::string>> described;
    for (cl_device_id device : devices) {
        // Kept in the order of devices, because the chosen index is used on both lists.
        described.emplace_back(deviceString(device, CL_DEVICE_NAME), deviceString(device, CL_DEVICE_VENDOR));
        std::printf("%s\n%s\n", described.back().first.c_str(), described.back().second.c_str());
    }
    const int chosen = VXCLChooseDevice(described);
    deviceName_ = described[chosen].first;
    VX_LOG_INFO("Device selected: %s", deviceName_.c_str());

    cl_device_id device = devices[chosen];
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    if (failed("clCreateContext", error) || !context) return;
    cl_command_queue commands = clCreateCommandQueue(context, device, 0, &error);
    if (failed("clCreateCommandQueue", error) || !commands) {
        // Not yet stored in context_, so the destructor would not release it.
        clReleaseContext(context);
        return;
    }
    device_id_ = device;
    context_ = context;
    commands_ = commands;
}

VXCLContext::~VXCLContext() {
    // Wrappers hold their own kernel references, so the programs can go first.
    cachedKernels_.clear();
    for (auto& [name, program] : cachedPrograms_)
        if (program) clReleaseProgram(program);
    if (commands_) clReleaseCommandQueue(commands_);
    if (context_) clReleaseContext(context_);
}

// Simulates one failure of the named function: a match clears the name, so the next call goes to
// the driver again. Callers then report an error through failed without having called OpenCL.
bool VXCLContext::injected(const char* function) {
    if (injectedFailure_.empty() || injectedFailure_ != function) return false;
    injectedFailure_.clear();
    return true;
}

// Answers true on an error, not on success. Several callers ignore the answer and use it just to
// log and count.
bool VXCLContext::failed(const char* function, int error) {
    if (error == CL_SUCCESS) return false;
    ++errorCount_;
    VX_LOG_ERROR("OCLError: %s: err: %d", function, error);
    return true;
}

void VXCLContext::runBlock(const std::function<void(VXCLContext&)>& block) {
    if (!block || !isVallidContext()) return;
    // A block may call runBlock again. Waiting on the serial queue from inside one of its own
    // blocks would never end, so the nested block runs directly.
    if (queue_->isCurrent()) {
        block(*this);
        return;
    }
    queue_->sync([&] { block(*this); });
}

// size is in bytes and mode holds the OpenCL memory flags. No host memory is attached, so the
// contents are undefined until something writes them. The caller owns the buffer and gives it back
// through deleteBuffer.
_cl_mem* VXCLContext::createBufferMode(std::uint64_t size, std::uint32_t mode) {
    if (injected("clCreateBuffer")) {
        failed("clCreateBuffer", CL_OUT_OF_RESOURCES);
        return nullptr;
    }
    cl_int error = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(context_, mode, size, nullptr, &error);
    return failed("clCreateBuffer", error) ? nullptr : buffer;
}

void VXCLContext::deleteBuffer(_cl_mem* buffer) {
    if (buffer) failed("clReleaseMemObject", clReleaseMemObject(buffer));
}

void VXCLContext::writeBufferSizeMemObject(const void* host, std::size_t size, _cl_mem* buffer) {
    if (injected("clEnqueueWriteBuffer")) {
        failed("clEnqueueWriteBuffer", CL_OUT_OF_RESOURCES);
        return;
    }
    // CL_TRUE makes the write blocking, so host may be reused or freed as soon as this returns.
    failed("clEnqueueWriteBuffer",
           clEnqueueWriteBuffer(commands_, buffer, CL_TRUE, 0, size, host, 0, nullptr, nullptr));
}

void VXCLContext::readBufferSizeMemObject(void* host, std::size_t size, _cl_mem* buffer) {
    if (injected("clEnqueueReadBuffer")) {
        failed("clEnqueueReadBuffer", CL_OUT_OF_RESOURCES);
        return;
    }
    // Blocking as well. The command queue was created without out-of-order execution, so the read
    // comes after the kernels enqueued before it and host then holds their results.
    failed("clEnqueueReadBuffer", clEnqueueReadBuffer(commands_, buffer, CL_TRUE, 0, size, host, 0, nullptr, nullptr));
}

// Enqueues the kernel without waiting for it; finish or a blocking read does that. The length of
// local sets the number of dimensions, at most 3, and a missing global size counts as 1: local {8,
// 8} with global {640, 480} runs 80 x 60 groups.
void VXCLContext::enqueueKernelLocalWorkSizeGlobalWorkSize(const VXCLKernel& kernel,
                                                           const std::vector<std::uint32_t>& local,
                                                           const std::vector<std::uint32_t>& global) {
    if (injected("clEnqueueNDRangeKernel")) {
        failed("clEnqueueNDRangeKernel", CL_OUT_OF_RESOURCES);
        return;
    }
    std::size_t localSize[3] = {1, 1, 1}, globalSize[3] = {1, 1, 1};
    const std::size_t dimensions = std::min<std::size_t>(local.size(), 3);
    for (std::size_t d = 0; d < dimensions; ++d) {
        localSize[d] = local[d];
        globalSize[d] = d < global.size() ? global[d] : 1;
    }
    failed("clEnqueueNDRangeKernel",
           clEnqueueNDRangeKernel(commands_, kernel.kernel(), static_cast<cl_uint>(dimensions), nullptr, globalSize,
                                  localSize, 0, nullptr, nullptr));
}

void VXCLContext::enqueueKernelLocalWorkSizeGlobalWorkSizeIterations(const VXCLKernel& kernel,
                                                                     const std::vector<std::uint32_t>& local,
                                                                     const std::vector<std::uint32_t>& global,
                                                                     std::int64_t iterations) {
    // Drains the normal queue first, so that earlier work does not run alongside the timed kernel.
    finish();
    if (iterations <= 0) return;
    cl_int error = CL_SUCCESS;
    // commands_ was created without profiling, hence a second queue for the measurement. The
    // kernel really runs in each iteration, so its effects on buffers repeat.
    cl_command_queue profiling = clCreateCommandQueue(context_, device_id_, CL_QUEUE_PROFILING_ENABLE, &error);
    if (failed("clCreateCommandQueue", error)) return;
    std::size_t localSize[3] = {1, 1, 1}, globalSize[3] = {1, 1, 1};
    const std::size_t dimensions = std::min<std::size_t>(local.size(), 3);
    for (std::size_t d = 0; d < dimensions; ++d) {
        localSize[d] = local[d];
        globalSize[d] = d < global.size() ? global[d] : 1;
    }
    double total = 0;
    for (std::int64_t i = 0; i < iterations; ++i) {
        cl_event event = nullptr;
        // Leaves the loop rather than the method, because the profiling queue still has to be
        // released.
        if (failed("clEnqueueNDRangeKernel",
                   clEnqueueNDRangeKernel(profiling, kernel.kernel(), static_cast<cl_uint>(dimensions), nullptr,
                                          globalSize, localSize, 0, nullptr, &event)))
            break;
        // The start and end times can be queried only once the command has completed.
        clWaitForEvents(1, &event);
        cl_ulong start = 0, end = 0;
        clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_START, sizeof start, &start, nullptr);
        clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_END, sizeof end, &end, nullptr);
        clReleaseEvent(event);
        // Profiling times are in nanoseconds: 2,500,000 becomes 2.5 ms.
        total += double(end - start) / 1e6;
    }
    clReleaseCommandQueue(profiling);
    std::printf("\nExecution time in milliseconds = %0.3f ms\n", total / double(iterations));
}

// The limit for this kernel on the chosen device, which can be lower than the device-wide one from
// workGroupSize. 0 stands for a null kernel or a failed query.
std::uint64_t VXCLContext::workGroupSizeForKernel(const VXCLKernel& kernel) {
    if (!kernel.kernel()) return 0;
    std::size_t size = 0;
    if (failed("clGetKernelWorkGroupInfo", clGetKernelWorkGroupInfo(kernel.kernel(), device_id_,
                                                                    CL_KERNEL_WORK_GROUP_SIZE, sizeof size, &size,
                                                                    nullptr)))
        return 0;
    return size;
}

std::uint64_t VXCLContext::workGroupSize() {
    std::size_t size = 0;
    if (failed("clGetDeviceInfo", clGetDeviceInfo(device_id_, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof size, &size,
                                                  nullptr)))
        return 0;
    return size;
}

void VXCLContext::finish() {
    if (injected("clFinish")) {
        failed("clFinish", CL_OUT_OF_RESOURCES);
        return;
    }
    failed("clFinish", clFinish(commands_));
}

// Compiles each source once and creates a new kernel at each call. The returned pointer is never
// null, but the wrapper holds a null kernel if any step failed, so callers have to test kernel().
std::shared_ptr<VXCLKernel> VXCLContext::kernelFromSourceKernelName(const std::string& sourceName,
                                                                    const std::string& kernelName) {
    auto found = cachedPrograms_.find(sourceName);
    if (found == cachedPrograms_.end()) {
        cl_program program = nullptr;
        const std::optional<std::string> text = options_.sourceProvider(sourceName);
        if (!text) {
            // Kept as a null program, so the missing text is reported once.
            VX_LOG_ERROR("OpenCL: the program text \"%s\" is missing from the resources", sourceName.c_str());
        } else {
            const char* chars = text->c_str();
            const std::size_t length = text->size();
            cl_int error = CL_SUCCESS;
            program = clCreateProgramWithSource(context_, 1, &chars, &length, &error);
            if (failed("clCreateProgramWithSource", error)) program = nullptr;
        }
        if (program) {
            // Counts attempts, so a build that fails is included.
            ++programBuilds_;
            if (failed("clBuildProgram", clBuildProgram(program, 1, &device_id_, nullptr, nullptr, nullptr))) {
                std::size_t logSize = 0;
                std::string log;
                if (!failed("clGetProgramBuildInfo",
                            clGetProgramBuildInfo(program, device_id_, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize))) {
                    log.resize(logSize);
                    if (failed("clGetProgramBuildInfo", clGetProgramBuildInfo(program, device_id_, CL_PROGRAM_BUILD_LOG,
                                                                              logSize, log.data(), nullptr)))
                        log.clear();
                }
                // The reported size includes the terminating zero; strlen drops it, and a log of
                // 5000 characters is printed up to 2048.
                log.resize(std::min(std::strlen(log.c_str()), kBuildLogBytes));
                std::printf("%s\n", log.c_str());
            }
        }
        // Stored whatever the outcome, so a program that failed to build is not built again;
        // clCreateKernel then reports the error at each request.
        found = cachedPrograms_.emplace(sourceName, program).first;
    }
    cl_kernel kernel = nullptr;
    if (found->second) {
        cl_int error = CL_SUCCESS;
        kernel = clCreateKernel(found->second, kernelName.c_str(), &error);
        if (failed("clCreateKernel", error)) kernel = nullptr;
    }
    auto wrapper = std::make_shared<VXCLKernel>(kernel);
    // The wrapper has taken its own reference by now, so this gives up the one from
    // clCreateKernel, which would otherwise leak.
    if (kernel) failed("clReleaseKernel", clReleaseKernel(kernel));
    return wrapper;
}

// Hands the same wrapper to everyone who asks for this source and kernel, so arguments set on it
// by one user are still there for the next. Failed lookups are cached too and come back without
// another error.
std::shared_ptr<VXCLKernel> VXCLContext::cachedKernelFromSourceKernelName(const std::string& sourceName,
                                                                          const std::string& kernelName) {
    auto& kernels = cachedKernels_[sourceName];
    auto found = kernels.find(kernelName);
    if (found != kernels.end()) return found->second;
    // The reference kernels stays valid across this call, which changes only cachedPrograms_.
    auto wrapper = kernelFromSourceKernelName(sourceName, kernelName);
    kernels.emplace(kernelName, wrapper);
    return wrapper;
}

}  // namespace vx
