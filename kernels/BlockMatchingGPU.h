#pragma once
// The per-tile stages of the block-matching denoiser as seven OpenCL kernels
// on the device of a VXCLContext. They compute what BlockMatchingCPU.h
// computes, with the same float operations in the same order: the matches
// are the CPU's to the bit, and so, on a device with correctly rounded
// division, is the estimate.
//
// Everything here runs inside VXCLContext::runBlock. A stage reports failure
// when any OpenCL call it made failed (the context logs each); what it read
// back is then not to be used.

#include <cstddef>
#include <cstdint>
#include <memory>

struct _cl_mem;

namespace vx {

class VXCLContext;
class VXCLKernel;

struct BlockMatchingKernel {
    const char* resource;
    const char* kernel;
    std::uint64_t requiredWorkGroupSize;
};
// In the order the job fetches them.
extern const BlockMatchingKernel kBlockMatchingKernels[7];

// Whether the context's device can run all seven kernels: each must build and
// allow at least its required work-group size. Builds the programs.
bool blockMatchingKernelsUsable(VXCLContext& context);

// The job record: device buffers sized for the largest tile of a job and the
// seven kernels. Smaller tiles use the leading part of each buffer.
class cl_rec_t {
public:
    cl_rec_t(VXCLContext& context, int maxW, int maxH, std::size_t maxReferences);
    ~cl_rec_t();
    cl_rec_t(const cl_rec_t&) = delete;
    cl_rec_t& operator=(const cl_rec_t&) = delete;

    // False when a buffer or kernel could not be had.
    bool isUsable() const { return usable_; }
    VXCLContext& context() const { return context_; }

    // Per tile: the reference lists, the threshold plane and the guide plane (into the plane buffer).
    bool uploadTile(const std::uint32_t* columns, std::uint32_t nCol, const std::uint32_t* rows, std::uint32_t nRow,
                    const float* threshold, const float* guide, int W, int H);
    // A channel plane into the plane buffer.
    bool uploadPlane(const float* plane, int W, int H);
    bool readMatches(std::uint32_t* matches, std::size_t references);

    enum Buffer { Columns, Rows, Plane, Threshold, Matches, Groups, PerReference, Dct, Accumulator, BufferCount };
    enum Kernel { ZeroMem, Patches, DCT, DenoiseStack, ApplyStack, Aggregate, IDCT, KernelCount };
    _cl_mem* buffer(Buffer b) const { return buffers_[b]; }
    VXCLKernel& kernel(Kernel k) const { return *kernels_[k]; }

private:
    VXCLContext& context_;
    _cl_mem* buffers_[BufferCount] = {};
    std::shared_ptr<VXCLKernel> kernels_[KernelCount];
    bool usable_ = false;
};

// Block matching of the tile whose guide plane was uploaded; true on success.
bool _denoise_BM(cl_rec_t& job, std::uint32_t nCol, std::uint32_t nRow, int W, int H, float matchingThreshold);

// Filters the plane in the plane buffer with the matches and copies the
// estimate into host estimate; true on success. The last two floats are not used.
bool _denoise_gcl(cl_rec_t& job, std::uint32_t nCol, std::uint32_t nRow, float* estimate, int W, int H, float sigma,
                  float unused1, float unused2);

}  // namespace vx
