#include "kernels/GPUTransforms.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kernels/VXCLContext.h"

using vx::VXCLContext;

namespace {
std::uint32_t roundUp(std::int64_t value, std::uint32_t multiple) {
    return static_cast<std::uint32_t>((value + multiple - 1) / multiple * multiple);
}
}  // namespace

bool VX_DCT8x8(const float* source, float* destination, std::int32_t width, std::int32_t height) {
    if (width <= 8 || height <= 8) return false;
    bool written = false;
    VXCLContext::sharedContext().runBlock([&](VXCLContext& context) {
        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        const std::uint64_t errorsBefore = context.errorCount();
        _cl_mem* input = context.createBufferMode(4 * pixels, vx::kVXCLReadOnly);
        _cl_mem* output = context.createBufferMode(4 * 64 * pixels, vx::kVXCLWriteOnly);
        context.writeBufferSizeMemObject(source, 4 * pixels, input);
        auto kernel = context.cachedKernelFromSourceKernelName("dct_cl_source", "DCT2D8x8_new");
        kernel->resetArgumentIndex();
        kernel->pushMemObject(input);
        kernel->pushMemObject(output);
        kernel->pushInt(width);
        kernel->pushInt(height);
        context.enqueueKernelLocalWorkSizeGlobalWorkSize(*kernel, {16, 8}, {roundUp(width, 16), roundUp(height, 8)});
        // Positions the kernel does not write keep the caller's values: read
        // into a copy and take only the rows of patches that were computed.
        std::vector<float> result(64 * pixels);
        context.readBufferSizeMemObject(result.data(), 4 * 64 * pixels, output);
        context.deleteBuffer(input);
        context.deleteBuffer(output);
        if (context.errorCount() != errorsBefore) return;
        for (std::int32_t y = 0; y < height - 8; ++y) {
            const std::size_t first = 64 * (static_cast<std::size_t>(y) * width);
            std::copy(result.begin() + first, result.begin() + first + 64 * std::size_t(width - 8), destination + first);
        }
        written = true;
    });
    return written;
}
