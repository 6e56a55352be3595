/*
 * Drives the denoiser's stages for one tile at a time as OpenCL launches over a single set of
 * device buffers. After a tile's upload, matching reads the guide from the plane buffer and leaves
 * the matches on the device; every plane filtered afterwards reuses them. The guide, the channel
 * planes and the finished estimate take turns in that plane buffer, so matching has to run before
 * the first channel upload, and each filter run needs a fresh upload. Failures surface as a change
 * in the context's error count, so a stage runs to its end even after a call in it has failed.
 */
#include "kernels/BlockMatchingGPU.h"

#include <algorithm>

#include "kernels/BlockMatchingCPU.h"
#include "kernels/VXCLContext.h"
#include "platform/Log.h"

namespace vx {

// The last number is the work-group size each launch below uses: 256 is 32 × 8, and 64 is 8 × 8 or
// 64 × 1. Changing a local size means changing it here too.
const BlockMatchingKernel kBlockMatchingKernels[7] = {
    {"zero_mem_cl_source", "zero_mem", 256},
    {"_patches_cl_source", "_patches", 64},
    {"dct_cl_source", "DCT8x8", 64},
    {"denoise_stack_cl_source", "denoise_stack", 64},
    {"apply_stack_cl_source", "apply_stack", 64},
    {"aggregate_cl_source", "aggregate", 256},
    {"idct_cl_source", "IDCT8x8", 64},
};

namespace {

// A global size has to be a multiple of the local size: 200 with multiple 32 gives 224, while 64
// stays 64. The sum is formed in 64 bits so that it cannot wrap, but the result must fit 32.
std::uint32_t roundUp(std::uint64_t value, std::uint32_t multiple) {
    return static_cast<std::uint32_t>((value + multiple - 1) / multiple * multiple);
}

// Runs body and answers whether no OpenCL call failed meanwhile.
template <typename Body>
bool withoutErrors(VXCLContext& context, Body&& body) {
    const std::uint64_t before = context.errorCount();
    body();
    return context.errorCount() == before;
}

}  // namespace

bool blockMatchingKernelsUsable(VXCLContext& context) {
    for (const BlockMatchingKernel& entry : kBlockMatchingKernels) {
        auto kernel = context.cachedKernelFromSourceKernelName(entry.resource, entry.kernel);
        const std::uint64_t size = context.workGroupSizeForKernel(*kernel);
        if (size < entry.requiredWorkGroupSize) {
            VX_LOG_WARNING("OpenCL: kernel %s of \"%s\" allows work-groups of %llu, needs %llu; "
                           "noise reduction runs on the CPU",
                           entry.kernel, entry.resource, static_cast<unsigned long long>(size),
                           static_cast<unsigned long long>(entry.requiredWorkGroupSize));
            return false;
        }
    }
    return true;
}

// The size table follows the order of the Buffer enum, since entry b becomes buffers_[b]. Nothing
// is thrown here for a null buffer or kernel handle; it only clears usable_, so callers must ask
// isUsable() first.
cl_rec_t::cl_rec_t(VXCLContext& context, int maxW, int maxH, std::size_t maxReferences) : context_(context) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(maxW) * static_cast<std::uint64_t>(maxH);
    // Both lists get room for the longer side, one index per pixel at most.
    const std::uint64_t listBytes = 4 * static_cast<std::uint64_t>(std::max(maxW, maxH));
    // Per reference this takes 64 bytes of matches, 4096 of groups and one float; per pixel, 256
    // bytes of coefficients, which dominate by area: a 512 × 512 tile needs 64 MiB for them alone.
    const struct {
        std::uint64_t bytes;
        std::uint32_t mode;
    } sizes[BufferCount] = {
        {listBytes, kVXCLReadOnly},
        {listBytes, kVXCLReadOnly},
        {4 * pixels, kVXCLReadWrite},
        {4 * pixels, kVXCLReadWrite},
        {4 * 16 * static_cast<std::uint64_t>(maxReferences), kVXCLReadWrite},
        {4 * 1024 * static_cast<std::uint64_t>(maxReferences), kVXCLReadWrite},
        {4 * static_cast<std::uint64_t>(maxReferences), kVXCLReadWrite},
        {4 * 64 * pixels, kVXCLReadWrite},
        {4 * 2 * pixels, kVXCLReadWrite},
    };
    usable_ = true;
    for (int b = 0; b < BufferCount; ++b) {
        buffers_[b] = context_.createBufferMode(sizes[b].bytes, sizes[b].mode);
        usable_ = usable_ && buffers_[b];
    }
    // Row k of the kernel table goes into slot order[k], so the table and this list must change
    // together.
    const Kernel order[KernelCount] = {ZeroMem, Patches, DCT, DenoiseStack, ApplyStack, Aggregate, IDCT};
    for (int k = 0; k < KernelCount; ++k) {
        const BlockMatchingKernel& entry = kBlockMatchingKernels[k];
        kernels_[order[k]] = context_.cachedKernelFromSourceKernelName(entry.resource, entry.kernel);
        usable_ = usable_ && kernels_[order[k]]->kernel();
    }
}

// The buffers are raw handles owned by the job and go back through the context, which therefore
// has to outlive it.
cl_rec_t::~cl_rec_t() {
    for (_cl_mem* b : buffers_) context_.deleteBuffer(b);
}

// Planes are packed with a stride of W, not of the reserved width, so the W and H of the later
// launches must be those given here.
bool cl_rec_t::uploadTile(const std::uint32_t* columns, std::uint32_t nCol, const std::uint32_t* rows,
                          std::uint32_t nRow, const float* threshold, const float* guide, int W, int H) {
    const std::size_t planeBytes = 4 * static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    return withoutErrors(context_, [&] {
        context_.writeBufferSizeMemObject(columns, 4 * std::size_t(nCol), buffers_[Columns]);
        context_.writeBufferSizeMemObject(rows, 4 * std::size_t(nRow), buffers_[Rows]);
        context_.writeBufferSizeMemObject(threshold, planeBytes, buffers_[Threshold]);
        context_.writeBufferSizeMemObject(guide, planeBytes, buffers_[Plane]);
    });
}

// Overwrites the guide, or the estimate the previous filter run left here.
bool cl_rec_t::uploadPlane(const float* plane, int W, int H) {
    return withoutErrors(context_, [&] {
        context_.writeBufferSizeMemObject(plane, 4 * static_cast<std::size_t>(W) * static_cast<std::size_t>(H),
                                          buffers_[Plane]);
    });
}

// 64 bytes are the 16 four-byte indices of one reference.
bool cl_rec_t::readMatches(std::uint32_t* matches, std::size_t references) {
    return withoutErrors(context_,
                         [&] { context_.readBufferSizeMemObject(matches, 64 * references, buffers_[Matches]); });
}

bool _denoise_BM(cl_rec_t& job, std::uint32_t nCol, std::uint32_t nRow, int W, int H, float matchingThreshold) {
    VXCLContext& context = job.context();
    return withoutErrors(context, [&] {
        VXCLKernel& patches = job.kernel(cl_rec_t::Patches);
        // Arguments are pushed by position, so the order of the pushes must be that of the
        // kernel's parameters.
        patches.resetArgumentIndex();
        patches.pushMemObject(job.buffer(cl_rec_t::Columns));
        patches.pushMemObject(job.buffer(cl_rec_t::Rows));
        patches.pushInt(static_cast<std::int32_t>(nCol));
        patches.pushInt(static_cast<std::int32_t>(nRow));
        patches.pushMemObject(job.buffer(cl_rec_t::Plane));
        patches.pushInt(W);
        patches.pushInt(H);
        // Scaled by the 64 pixels of a patch, as a distance is a sum over them.
        patches.pushFloat(matchingThreshold * 64.0f);
        patches.pushMemObject(job.buffer(cl_rec_t::Matches));
        // One 8 × 8 work-group per reference: 100 × 60 references make 800 × 480 items in 6000
        // groups.
        context.enqueueKernelLocalWorkSizeGlobalWorkSize(patches, {8, 8}, {nCol * 8, nRow * 8});
        context.finish();
    });
}

bool _denoise_gcl(cl_rec_t& job, std::uint32_t nCol, std::uint32_t nRow, float* estimate, int W, int H, float sigma,
                  float /*unused1*/, float /*unused2*/) {
    VXCLContext& context = job.context();
    const auto w = static_cast<std::uint32_t>(W);
    const auto h = static_cast<std::uint32_t>(H);
    return withoutErrors(context, [&] {
        VXCLKernel& zero = job.kernel(cl_rec_t::ZeroMem);
        zero.resetArgumentIndex();
        // The accumulator holds two floats a pixel and is cleared as a plane 2 × W wide. The exact
        // extent is passed because the rounded launch can reach past it.
        zero.pushInt(2 * W);
        zero.pushInt(H);
        zero.pushMemObject(job.buffer(cl_rec_t::Accumulator));
        context.enqueueKernelLocalWorkSizeGlobalWorkSize(zero, {32, 8}, {roundUp(2 * w, 32), roundUp(h, 8)});
        context.finish();

        VXCLKernel& dct = job.kernel(cl_rec_t::DCT);
        dct.resetArgumentIndex();
        dct.pushMemObject(job.buffer(cl_rec_t::Plane));
        dct.pushMemObject(job.buffer(cl_rec_t::Dct));
        dct.pushInt(W);
        dct.pushInt(H);
        // Eight items per pixel of width, one row deep: W = 100 gives 800, rounded up to 832, or
        // 13 groups a row.
        context.enqueueKernelLocalWorkSizeGlobalWorkSize(dct, {64, 1}, {roundUp(8 * std::uint64_t(w), 64), h});
        context.finish();

        VXCLKernel& stack = job.kernel(cl_rec_t::DenoiseStack);
        stack.resetArgumentIndex();
        stack.pushMemObject(job.buffer(cl_rec_t::Columns));
        stack.pushMemObject(job.buffer(cl_rec_t::Rows));
        stack.pushInt(static_cast<std::int32_t>(nCol));
        stack.pushInt(static_cast<std::int32_t>(nRow));
        stack.pushMemObject(job.buffer(cl_rec_t::Matches));
        stack.pushMemObject(job.buffer(cl_rec_t::Groups));
        stack.pushMemObject(job.buffer(cl_rec_t::PerReference));
        stack.pushMemObject(job.buffer(cl_rec_t::Dct));
        stack.pushMemObject(job.buffer(cl_rec_t::Threshold));
        stack.pushInt(W);
        stack.pushInt(H);
        stack.pushFloat(kVXDenoiseHardThresholdFactor);
        stack.pushFloat(sigma);
        context.enqueueKernelLocalWorkSizeGlobalWorkSize(stack, {8, 8}, {nCol * 8, nRow * 8});
        context.finish();

        VXCLKernel& idct = job.kernel(cl_rec_t::IDCT);
        idct.resetArgumentIndex();
        // Source and destination are the same buffer, so the blocks are transformed in place.
        idct.pushMemObject(job.buffer(cl_rec_t::Groups));
        idct.pushMemObject(job.buffer(cl_rec_t::Groups));
        idct.pushInt(static_cast<std::int32_t>(nCol * 16));
        idct.pushInt(static_cast<std::int32_t>(nRow));
        // Each reference has 16 blocks at 8 items each, so the width is a multiple of 64 without
        // rounding.
        context.enqueueKernelLocalWorkSizeGlobalWorkSize(idct, {64, 1}, {nCol * 128, nRow});
        context.finish();

        VXCLKernel& apply = job.kernel(cl_rec_t::ApplyStack);
        apply.resetArgumentIndex();
        // These two zeros hold the phase's argument positions, so that the pushes after them land
        // on the right ones; the loop replaces them.
        apply.pushInt(0);
        apply.pushInt(0);
        apply.pushInt(static_cast<std::int32_t>(nCol));
        apply.pushInt(static_cast<std::int32_t>(nRow));
        apply.pushMemObject(job.buffer(cl_rec_t::Matches));
        apply.pushMemObject(job.buffer(cl_rec_t::Groups));
        apply.pushMemObject(job.buffer(cl_rec_t::PerReference));
        apply.pushInt(W);
        apply.pushInt(H);
        apply.pushMemObject(job.buffer(cl_rec_t::Accumulator));
        // Groups of neighbouring references overlap in the accumulator. With references five
        // pixels apart, those of one phase are 25 apart, while a group reaches from x − 8 to x +
        // 14, 23 pixels, so groups launched together add to different pixels.
        for (std::uint32_t py = 0; py < 5; ++py) {
            for (std::uint32_t px = 0; px < 5; ++px) {
                // Of 12 columns, phase 0 takes 0, 5 and 10, and phase 2 takes 2 and 7; with only 3
                // columns, phases 3 and 4 are empty.
                const std::uint32_t phaseCols = denoisePhaseCount(nCol, px);
                const std::uint32_t phaseRows = denoisePhaseCount(nRow, py);
                // An empty phase has nothing to add; a launch of size 0 would be an error.
                if (phaseCols == 0 || phaseRows == 0) continue;
                // Only the phase is set again; the other arguments keep their values between
                // launches.
                apply.resetArgumentIndex();
                apply.pushInt(static_cast<std::int32_t>(px));
                apply.pushInt(static_cast<std::int32_t>(py));
                context.enqueueKernelLocalWorkSizeGlobalWorkSize(apply, {8, 8}, {phaseCols * 8, phaseRows * 8});
            }
        }
        context.finish();

        VXCLKernel& aggregate = job.kernel(cl_rec_t::Aggregate);
        aggregate.resetArgumentIndex();
        aggregate.pushInt(W);
        aggregate.pushInt(H);
        aggregate.pushMemObject(job.buffer(cl_rec_t::Accumulator));
        // The estimate replaces the input plane, which no later stage reads.
        aggregate.pushMemObject(job.buffer(cl_rec_t::Plane));
        context.enqueueKernelLocalWorkSizeGlobalWorkSize(aggregate, {32, 8}, {roundUp(w, 32), roundUp(h, 8)});
        context.readBufferSizeMemObject(estimate, 4 * std::size_t(w) * h, job.buffer(cl_rec_t::Plane));
        context.finish();
    });
}

}  // namespace vx
