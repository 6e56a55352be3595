/*
 * Runs two image filters as OpenCL jobs on the shared context. A job uploads the source, sets the
 * kernel's arguments in order, enqueues it and reads the result into host memory. Failure is
 * noticed by comparing the context's error count from before the job with the one after it, and
 * dst is written only when the two are equal. The buffers are released at the end of the block
 * whether or not the job succeeded.
 */
#include "kernels/OpenCLFilters.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "kernels/Timing.h"
#include "kernels/VXCLContext.h"
#include "platform/Log.h"

using vx::VXCLContext;

void box_blur_argbf_cl(const float* src, float* dst, std::int32_t width, std::int32_t height, std::int32_t radius) {
    const double t0 = getTimeMS();
    if (width > 0 && height > 0 && radius >= 0) {
        // A size in bytes: four floats of four bytes a pixel.
        const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 16;
        VXCLContext::sharedContext().runBlock([&](VXCLContext& context) {
            const std::uint64_t errorsBefore = context.errorCount();
            _cl_mem* input = context.createBufferMode(n, vx::kVXCLReadWrite);
            _cl_mem* output = context.createBufferMode(n, vx::kVXCLReadWrite);
            context.writeBufferSizeMemObject(src, n, input);
            const double t1 = getTimeMS();
            auto kernel = context.cachedKernelFromSourceKernelName("box_blur_cl_source", "BoxColumns");
            // The kernel comes from a cache, so the arguments are counted from the start again for
            // this run.
            kernel->resetArgumentIndex();
            kernel->pushMemObject(input);
            kernel->pushMemObject(output);
            kernel->pushInt(width);
            kernel->pushInt(height);
            kernel->pushInt(radius);
            // Rounds width + 16 up to a multiple of the local size 64: width 48 gives 64, width 49
            // gives 128. The 64-bit sum keeps a width near the int limit from overflowing.
            const auto global = static_cast<std::uint32_t>((static_cast<std::int64_t>(width) + 79) / 64 * 64);
            context.enqueueKernelLocalWorkSizeGlobalWorkSize(*kernel, {64}, {global});
            // Taken before the read-back, so the figure leaves out the copy to host memory.
            VX_LOG_INFO("%s: %.3f ms", "  box_blur", static_cast<float>(getTimeMS() - t1));
            // Read into a copy first: a failed job must not leave half a result in dst.
            std::vector<float> result(n / sizeof(float));
            context.readBufferSizeMemObject(result.data(), n, output);
            if (context.errorCount() == errorsBefore) std::copy(result.begin(), result.end(), dst);
            context.deleteBuffer(input);
            context.deleteBuffer(output);
        });
    }
    VX_LOG_INFO("%s: %.3f ms", "box_blur end    ", static_cast<float>(getTimeMS() - t0));
}

bool bilateral_filter_gray_cl(const float* src, float* dst, std::int32_t width, std::int32_t height,
                              const char* /*sourcePath*/) {
    if (width <= 0 || height <= 0) return false;
    VXCLContext& shared = VXCLContext::sharedContext();
    if (!shared.isVallidContext()) {
        std::printf("Error: Failed to create a device group!\n");
        return false;
    }
    // The block sets this through a reference, so it must have run to its end before the return
    // below reads it.
    bool written = false;
    shared.runBlock([&](VXCLContext& context) {
        auto kernel = context.cachedKernelFromSourceKernelName("bilateral_filter_cl_source", "bilateral_filter");
        // Checked before the buffers exist, so returning here leaves nothing to release.
        if (!kernel->kernel()) {
            std::printf("Error: Failed to create compute kernel!\n");
            return;
        }
        const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(float);
        const std::uint64_t errorsBefore = context.errorCount();
        _cl_mem* input = context.createBufferMode(n, vx::kVXCLReadOnly);
        _cl_mem* output = context.createBufferMode(n, vx::kVXCLWriteOnly);
        // This branch goes on to the deletes below, so a buffer whose partner failed is released
        // too.
        if (!input || !output) {
            std::printf("Error: Failed to allocate device memory!\n");
        } else {
            context.writeBufferSizeMemObject(src, n, input);
            kernel->resetArgumentIndex();
            kernel->pushMemObject(input);
            kernel->pushMemObject(output);
            kernel->pushInt(width);
            kernel->pushInt(height);
            const std::uint64_t local = context.workGroupSizeForKernel(*kernel);
            // A size of 0 would also divide by zero in the rounding below.
            if (local == 0) {
                std::printf("Error: Failed to retrieve kernel work group info! %d\n", -1);
            } else {
                const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
                // The global size must be a multiple of the local one: 10000 pixels with local 256
                // give 10240, so 240 work-items run past the last pixel.
                const std::uint64_t global = (count + local - 1) / local * local;
                context.enqueueKernelLocalWorkSizeGlobalWorkSize(*kernel, {static_cast<std::uint32_t>(local)},
                                                                 {static_cast<std::uint32_t>(global)});
                context.finish();
                std::vector<float> result(n / sizeof(float));
                context.readBufferSizeMemObject(result.data(), n, output);
                if (context.errorCount() == errorsBefore) {
                    std::copy(result.begin(), result.end(), dst);
                    written = true;
                } else {
                    std::printf("Error: Failed to execute kernel!\n");
                }
            }
        }
        context.deleteBuffer(input);
        context.deleteBuffer(output);
    });
    return written;
}
