/*
 * Runs three patch computations on the OpenCL device: an 8 × 8 DCT per patch position, a
 * nearest-patch search and a table of patch distances over a window. Each entry rejects unusable
 * sizes, then does its work in one block on the shared context: note the error count, fill the
 * input buffers, bind a cached kernel, enqueue it, read back and free the buffers. Results land in
 * a host vector first and reach the caller's memory only if the error count has not moved. A false
 * return therefore means the outputs are as they were.
 */
#include "kernels/GPUTransforms.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kernels/VXCLContext.h"

using vx::VXCLContext;

namespace {
// Integer division drops the remainder after multiple − 1 is added: 100 with multiple 8 gives 107
// / 8 = 13, so 104, while 104 stays 104. The 64-bit value keeps the addition from overflowing for
// sizes near the int32 limit.
std::uint32_t roundUp(std::int64_t value, std::uint32_t multiple) {
    return static_cast<std::uint32_t>((value + multiple - 1) / multiple * multiple);
}
}  // namespace

// At a side of 8 or less no position satisfies x < width − 8 and y < height − 8, so there is
// nothing to compute and the answer is false.
bool VX_DCT8x8(const float* source, float* destination, std::int32_t width, std::int32_t height) {
    if (width <= 8 || height <= 8) return false;
    bool written = false;
    VXCLContext::sharedContext().runBlock([&](VXCLContext& context) {
        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        // Baseline for the single check after the read: the calls between are not tested one by
        // one, so it must be taken before the first buffer is created.
        const std::uint64_t errorsBefore = context.errorCount();
        _cl_mem* input = context.createBufferMode(4 * pixels, vx::kVXCLReadOnly);
        _cl_mem* output = context.createBufferMode(4 * 64 * pixels, vx::kVXCLWriteOnly);
        context.writeBufferSizeMemObject(source, 4 * pixels, input);
        auto kernel = context.cachedKernelFromSourceKernelName("dct_cl_source", "DCT2D8x8_new");
        // The kernel is cached and the pushes are positional, so the index has to restart before
        // the first push.
        kernel->resetArgumentIndex();
        kernel->pushMemObject(input);
        kernel->pushMemObject(output);
        kernel->pushInt(width);
        kernel->pushInt(height);
        // OpenCL wants the global size to be a multiple of the work-group size, so 100 × 50 is
        // enqueued as 112 × 56. The true width and height travel as arguments because the range no
        // longer tells them.
        context.enqueueKernelLocalWorkSizeGlobalWorkSize(*kernel, {16, 8}, {roundUp(width, 16), roundUp(height, 8)});
        // Positions the kernel does not write keep the caller's values: read
        // into a copy and take only the rows of patches that were computed.
        std::vector<float> result(64 * pixels);
        context.readBufferSizeMemObject(result.data(), 4 * 64 * pixels, output);
        context.deleteBuffer(input);
        context.deleteBuffer(output);
        // Leaves only the block, with written still false. It comes after the deletes so that a
        // failure does not leak the buffers.
        if (context.errorCount() != errorsBefore) return;
        // For 100 × 50 this copies rows 0 to 41, 92 positions of 64 floats each, with row y
        // starting at float 6400 × y.
        for (std::int32_t y = 0; y < height - 8; ++y) {
            const std::size_t first = 64 * (static_cast<std::size_t>(y) * width);
            std::copy(result.begin() + first, result.begin() + first + 64 * std::size_t(width - 8), destination + first);
        }
        written = true;
    });
    // The block captures written by reference; it stays false if the block never ran or stopped
    // early.
    return written;
}

namespace {

// The read-only inputs of the patch searches: the two lists and the image.
struct SearchInputs {
    _cl_mem* columns;
    _cl_mem* rows;
    _cl_mem* image;
    // Members are initialised in declaration order, so context_ is bound last; the buffers are
    // therefore created through the parameter context, not the member.
    SearchInputs(VXCLContext& context, const std::uint32_t* columnList, const std::uint32_t* rowList,
                 std::int32_t nCol, std::int32_t nRow, const float* plane, std::int32_t width, std::int32_t height)
        : columns(context.createBufferMode(4 * std::size_t(nCol), vx::kVXCLReadOnly)),
          rows(context.createBufferMode(4 * std::size_t(nRow), vx::kVXCLReadOnly)),
          image(context.createBufferMode(4 * std::size_t(width) * std::size_t(height), vx::kVXCLReadOnly)),
          context_(context) {
        context.writeBufferSizeMemObject(columnList, 4 * std::size_t(nCol), columns);
        context.writeBufferSizeMemObject(rowList, 4 * std::size_t(nRow), rows);
        context.writeBufferSizeMemObject(plane, 4 * std::size_t(width) * std::size_t(height), image);
    }
    // Runs when the enclosing block ends, on the early return after an error too, so the entries
    // free only their own output buffers.
    ~SearchInputs() {
        context_.deleteBuffer(columns);
        context_.deleteBuffer(rows);
        context_.deleteBuffer(image);
    }

private:
    VXCLContext& context_;
};

}  // namespace

// N = 0 is accepted, because each reference still yields its count.
bool patches_gcl(const std::uint32_t* columns, const std::uint32_t* rows, std::int32_t nCol, std::int32_t nRow,
                 const float* image, std::int32_t width, float threshold, std::int32_t height, std::int32_t p,
                 std::int32_t N, float* output) {
    if (nCol <= 0 || nRow <= 0 || width <= 0 || height <= 0 || N < 0) return false;
    bool written = false;
    VXCLContext::sharedContext().runBlock([&](VXCLContext& context) {
        const std::uint64_t errorsBefore = context.errorCount();
        // With 10 columns, 5 rows and N = 16 this is 50 × 17 = 850 floats.
        const std::size_t outputFloats = std::size_t(nCol) * std::size_t(nRow) * (std::size_t(N) + 1);
        SearchInputs inputs(context, columns, rows, nCol, nRow, image, width, height);
        _cl_mem* out = context.createBufferMode(4 * outputFloats, vx::kVXCLWriteOnly);
        _cl_mem* scratch = context.createBufferMode(4 * outputFloats, vx::kVXCLWriteOnly);
        auto kernel = context.cachedKernelFromSourceKernelName("patches_cl_source", "patches");
        // Arguments are set by explicit index, so no reset is needed. Their order is the kernel's,
        // not this function's: threshold comes last of the numbers, at 9.
        kernel->setMemObjectAtIndex(inputs.columns, 0);
        kernel->setMemObjectAtIndex(inputs.rows, 1);
        kernel->setIntAtIndex(nCol, 2);
        kernel->setIntAtIndex(nRow, 3);
        kernel->setMemObjectAtIndex(inputs.image, 4);
        kernel->setIntAtIndex(width, 5);
        kernel->setIntAtIndex(height, 6);
        kernel->setIntAtIndex(p, 7);
        kernel->setIntAtIndex(N, 8);
        kernel->setFloatAtIndex(threshold, 9);
        kernel->setMemObjectAtIndex(out, 10);
        kernel->setMemObjectAtIndex(scratch, 11);
        // The range covers list entries, not pixels: 10 × 5 references become 16 × 8.
        context.enqueueKernelLocalWorkSizeGlobalWorkSize(*kernel, {8, 8}, {roundUp(nCol, 8), roundUp(nRow, 8)});
        std::vector<float> result(outputFloats);
        context.readBufferSizeMemObject(result.data(), 4 * outputFloats, out);
        context.deleteBuffer(out);
        context.deleteBuffer(scratch);
        if (context.errorCount() != errorsBefore) return;
        std::copy(result.begin(), result.end(), output);
        written = true;
    });
    return written;
}

bool precompute_BM2_gcl(const std::uint32_t* columns, const std::uint32_t* rows, std::int32_t nCol,
                        std::int32_t nRow, const float* image, std::int32_t width, std::int32_t height,
                        std::int32_t K, std::int32_t p, float* distances, float* positions) {
    if (nCol <= 0 || nRow <= 0 || width <= 0 || height <= 0 || K <= 0) return false;
    bool written = false;
    VXCLContext::sharedContext().runBlock([&](VXCLContext& context) {
        const std::uint64_t errorsBefore = context.errorCount();
        // One float per window offset: 50 references with K = 16 make 50 × 256 = 12800 floats in
        // each of the two buffers.
        const std::size_t outputFloats = std::size_t(nCol) * std::size_t(nRow) * std::size_t(K) * std::size_t(K);
        SearchInputs inputs(context, columns, rows, nCol, nRow, image, width, height);
        _cl_mem* first = context.createBufferMode(4 * outputFloats, vx::kVXCLWriteOnly);
        _cl_mem* second = context.createBufferMode(4 * outputFloats, vx::kVXCLWriteOnly);
        auto kernel = context.cachedKernelFromSourceKernelName("patches_cl_source", "precompute_BM2");
        kernel->setMemObjectAtIndex(inputs.columns, 0);
        kernel->setMemObjectAtIndex(inputs.rows, 1);
        kernel->setIntAtIndex(nCol, 2);
        kernel->setIntAtIndex(nRow, 3);
        kernel->setMemObjectAtIndex(inputs.image, 4);
        kernel->setIntAtIndex(width, 5);
        kernel->setIntAtIndex(height, 6);
        // K precedes p here, whereas the other search kernel takes p at index 7.
        kernel->setIntAtIndex(K, 7);
        kernel->setIntAtIndex(p, 8);
        kernel->setMemObjectAtIndex(first, 9);
        kernel->setMemObjectAtIndex(second, 10);
        context.enqueueKernelLocalWorkSizeGlobalWorkSize(*kernel, {32, 8}, {roundUp(nCol, 32), roundUp(nRow, 8)});
        std::vector<float> firstResult(outputFloats), secondResult(outputFloats);
        context.readBufferSizeMemObject(firstResult.data(), 4 * outputFloats, first);
        context.readBufferSizeMemObject(secondResult.data(), 4 * outputFloats, second);
        context.deleteBuffer(first);
        context.deleteBuffer(second);
        // Both reads are covered before either copy starts, so distances and positions are
        // replaced together or not at all.
        if (context.errorCount() != errorsBefore) return;
        std::copy(firstResult.begin(), firstResult.end(), distances);
        std::copy(secondResult.begin(), secondResult.end(), positions);
        written = true;
    });
    return written;
}
