#include "kernels/VXDenoise.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "kernels/BlockMatchingCPU.h"
#include "kernels/BlockMatchingGPU.h"
#include "kernels/DenoiseTiling.h"
#include "kernels/Progress.h"
#include "kernels/VXCLContext.h"
#include "kernels/VXDenoisePipeline.h"
#include "platform/BufferPool.h"
#include "platform/Log.h"
#include "platform/MemoryBudget.h"
#include "platform/Parallel.h"

namespace {

using vx::parallelRows;

enum class Engine { Color, Luma, Gray };

struct Job {
    Engine engine;
    int width;
    int height;
    float amount;
    const float* source;  // ARGB for Color and Luma, a plane for Gray
    const float* guide;   // ARGB for Color, a plane for Gray, unused for Luma
    float* destination;
};

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

inline float lumaOf(const float* argb) { return 0.299f * argb[1] + 0.587f * argb[2] + 0.114f * argb[3]; }

inline std::size_t pixelIndex(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Recombines a denoised luma with the chroma of the source pixel.
inline void writeLumaPixel(const float* source, float luma, float* destination) {
    const float r = source[1], g = source[2], b = source[3];
    const float cb = -0.169f * r - 0.331f * g + 0.5f * b;
    const float cr = 0.5f * r - 0.419f * g - 0.081f * b;
    destination[1] = luma + 1.402f * cr;
    destination[2] = luma - 0.344f * cb - 0.714f * cr;
    destination[3] = luma + 1.772f * cb;
}

// Every working buffer of one call, sized for its largest tile and reused by
// its tiles, so memory is claimed once and a shortage shows before anything
// is written.
struct CallBuffers {
    // The planes come from the buffer pool uninitialised (every tile writes
    // what it reads): a slider's renders ask for them again and again.
    CallBuffers(int maxW, int maxH, std::size_t maxReferences)
        : guide(takePlane(maxW, maxH)),
          threshold(takePlane(maxW, maxH)),
          channel(takePlane(maxW, maxH)),
          estimate(takePlane(maxW, maxH)),
          matches(maxReferences * vx::kVXDenoiseGroupSize),
          maxW(maxW),
          maxH(maxH),
          maxReferences(maxReferences) {}

    static vx::BufferPool::Floats takePlane(int w, int h) {
        vx::BufferPool::Floats plane = vx::BufferPool::takeFloats(static_cast<std::size_t>(w) * h);
        if (!plane) throw std::bad_alloc();
        return plane;
    }

    // The CPU pipeline's large buffers, made when a tile first runs on the CPU.
    vx::BlockMatchingBuffers& cpuFilter() {
        if (!filter) filter = std::make_unique<vx::BlockMatchingBuffers>(maxW, maxH, maxReferences);
        return *filter;
    }

    vx::BufferPool::Floats guide;
    vx::BufferPool::Floats threshold;
    vx::BufferPool::Floats channel;
    vx::BufferPool::Floats estimate;
    std::vector<std::uint32_t> matches;
    int maxW;
    int maxH;
    std::size_t maxReferences;
    std::unique_ptr<vx::BlockMatchingBuffers> filter;
};

// The call's size: its tile grid and the largest bordered tile.
struct CallGeometry {
    int nTX = 0;
    int nTY = 0;
    int border = 0;
    int maxW = 0;
    int maxH = 0;
    std::size_t maxReferences = 0;
};

int largestSpan(int extent, int tiles) {
    int largest = 0;
    for (int i = 0; i < tiles; ++i) largest = std::max(largest, vx::denoiseTileSpan(extent, tiles, i).count);
    return largest;
}

// Leaves the image as the filter would at noise level 0, when the working
// buffers cannot be had.
void writeUnfiltered(const Job& job) {
    parallelRows(static_cast<std::size_t>(job.height), [&](std::size_t yy) {
        const int y = static_cast<int>(yy);
        for (int x = 0; x < job.width; ++x) {
            const std::size_t p = pixelIndex(x, y, job.width);
            switch (job.engine) {
                case Engine::Color:
                    for (int c = 1; c < 4; ++c) job.destination[4 * p + c] = clamp01(job.source[4 * p + c]);
                    break;
                case Engine::Luma:
                    writeLumaPixel(job.source + 4 * p, clamp01(lumaOf(job.source + 4 * p)), job.destination + 4 * p);
                    break;
                case Engine::Gray:
                    job.destination[p] = job.source[p];
                    break;
            }
        }
    });
}

CallGeometry callGeometry(const Job& job) {
    CallGeometry g;
    g.nTX = vx::denoiseTileCount(job.width);
    g.nTY = vx::denoiseTileCount(job.height);
    if (g.nTY < 1 || g.nTX < 1) return g;
    g.border = job.engine == Engine::Color ? vx::kVXDenoiseColorBorder : vx::kVXDenoisePlaneBorder;
    g.maxW = largestSpan(job.width, g.nTX) + 2 * g.border;
    g.maxH = largestSpan(job.height, g.nTY) + 2 * g.border;
    g.maxReferences = static_cast<std::size_t>(ind_size(g.maxW - 7, vx::kVXDenoiseReferenceStart,
                                                        vx::kVXDenoiseReferenceStep)) *
                      ind_size(g.maxH - 7, vx::kVXDenoiseReferenceStart, vx::kVXDenoiseReferenceStep);
    return g;
}

constexpr int kAllTilesDone = -1;

// Runs the tiles nextTile() hands out (a negative number when there are no
// more) on the GPU job when one is given, else on the CPU. A tile whose GPU
// work fails writes nothing of its failed plane; the answer is then that
// tile's number, so the caller can redo it and the rest on the CPU, else
// kAllTilesDone.
int runTiles(const Job& job, const CallGeometry& geometry, CallBuffers& buffers, const std::function<int()>& nextTile,
             vx::cl_rec_t* gpu, int ownThreadBelow = 0) {
    const int nTX = geometry.nTX;
    const int nTY = geometry.nTY;
    const float sigma = job.amount * 100.0f;
    const float matchingThreshold = vx::denoiseMatchingThreshold(sigma);
    const int border = geometry.border;
    const std::uint32_t start = vx::kVXDenoiseReferenceStart;
    const std::uint32_t step = vx::kVXDenoiseReferenceStep;
    const std::int64_t progressPerTile =
        static_cast<std::int64_t>(job.width) * job.height / (static_cast<std::int64_t>(nTX) * nTY);
    std::vector<std::uint32_t> columns;
    std::vector<std::uint32_t> rows;
    std::vector<int> mirrorU, mirrorV, clampU, clampV;

    for (int tile = nextTile(); tile >= 0; tile = nextTile()) {
        std::optional<vx::RowsOnThisThread> ownThread;
        if (tile < ownThreadBelow) ownThread.emplace();
        const int ty = tile / nTX;
        const int tx = tile % nTX;
        const vx::DenoiseTileSpan spanY = vx::denoiseTileSpan(job.height, nTY, ty);
        {
            const vx::DenoiseTileSpan spanX = vx::denoiseTileSpan(job.width, nTX, tx);
            const int W = spanX.count + 2 * border;
            const int H = spanY.count + 2 * border;
            ind_initialize(columns, static_cast<std::uint32_t>(W - 7), start, step);
            ind_initialize(rows, static_cast<std::uint32_t>(H - 7), start, step);
            const auto nCol = static_cast<std::uint32_t>(columns.size());
            const auto nRow = static_cast<std::uint32_t>(rows.size());

            mirrorU.resize(W);
            clampU.resize(W);
            mirrorV.resize(H);
            clampV.resize(H);
            for (int x = 0; x < W; ++x) {
                mirrorU[x] = vx::denoiseMirror(spanX.first - border + x, job.width);
                clampU[x] = vx::denoiseClamp(spanX.first - border + x, job.width);
            }
            for (int y = 0; y < H; ++y) {
                mirrorV[y] = vx::denoiseMirror(spanY.first - border + y, job.height);
                clampV[y] = vx::denoiseClamp(spanY.first - border + y, job.height);
            }

            float* guide = buffers.guide.get();
            float* threshold = buffers.threshold.get();
            parallelRows(static_cast<std::size_t>(H), [&](std::size_t yy) {
                const int y = static_cast<int>(yy);
                float* guideRow = guide + pixelIndex(0, y, W);
                float* thresholdRow = threshold + pixelIndex(0, y, W);
                for (int x = 0; x < W; ++x) {
                    const std::size_t m = pixelIndex(mirrorU[x], mirrorV[y], job.width);
                    switch (job.engine) {
                        case Engine::Color:
                            guideRow[x] = clamp01(lumaOf(job.guide + 4 * m));
                            thresholdRow[x] = job.source[4 * pixelIndex(clampU[x], clampV[y], job.width)];
                            break;
                        case Engine::Luma:
                            guideRow[x] = clamp01(lumaOf(job.source + 4 * m));
                            thresholdRow[x] = job.source[4 * pixelIndex(clampU[x], clampV[y], job.width)];
                            break;
                        case Engine::Gray:
                            guideRow[x] = job.guide[m];
                            thresholdRow[x] = 1.0f;
                            break;
                    }
                }
            });

            std::uint32_t* matches = buffers.matches.data();
            if (gpu) {
                if (!gpu->uploadTile(columns.data(), nCol, rows.data(), nRow, threshold, guide, W, H) ||
                    !vx::_denoise_BM(*gpu, nCol, nRow, W, H, matchingThreshold))
                    return tile;
            } else {
                vx::_denoise_BM_CPU(columns.data(), rows.data(), nCol, nRow, guide, W, H, matchingThreshold, matches);
            }

            float* estimate = buffers.estimate.get();
            // Answers false when the GPU failed; the estimate is then not to be written back.
            auto filter = [&](const float* channel) {
                if (!gpu) {
                    buffers.cpuFilter().filterPlane(nCol, nRow, matches, channel, threshold, estimate, W, H, sigma);
                    return true;
                }
                // The luma engine filters its guide, which is in the plane buffer already.
                if (channel != guide && !gpu->uploadPlane(channel, W, H)) return false;
                return vx::_denoise_gcl(*gpu, nCol, nRow, estimate, W, H, sigma, 0.0f, 0.0f);
            };
            // Rows of the tile's own pixels: bordered row border + y is image row spanY.first + y.
            auto forOwnRows = [&](auto&& body) {
                parallelRows(static_cast<std::size_t>(spanY.count), [&](std::size_t yy) {
                    const int y = static_cast<int>(yy);
                    body(spanY.first + y, estimate + pixelIndex(border, border + y, W));
                });
            };

            switch (job.engine) {
                case Engine::Color: {
                    float* channel = buffers.channel.get();
                    for (int c = 1; c < 4; ++c) {
                        parallelRows(static_cast<std::size_t>(H), [&](std::size_t yy) {
                            const int y = static_cast<int>(yy);
                            float* row = channel + pixelIndex(0, y, W);
                            for (int x = 0; x < W; ++x)
                                row[x] = clamp01(job.source[4 * pixelIndex(mirrorU[x], mirrorV[y], job.width) + c]);
                        });
                        if (!filter(channel)) return tile;
                        forOwnRows([&](int v, const float* estimateRow) {
                            float* out = job.destination + 4 * pixelIndex(spanX.first, v, job.width);
                            for (int x = 0; x < spanX.count; ++x) out[4 * x + c] = clamp01(estimateRow[x]);
                        });
                    }
                    break;
                }
                case Engine::Luma:
                    if (!filter(guide)) return tile;
                    forOwnRows([&](int v, const float* estimateRow) {
                        const std::size_t first = pixelIndex(spanX.first, v, job.width);
                        for (int x = 0; x < spanX.count; ++x)
                            writeLumaPixel(job.source + 4 * (first + x), estimateRow[x],
                                           job.destination + 4 * (first + x));
                    });
                    break;
                case Engine::Gray: {
                    float* channel = buffers.channel.get();
                    parallelRows(static_cast<std::size_t>(H), [&](std::size_t yy) {
                        const int y = static_cast<int>(yy);
                        float* row = channel + pixelIndex(0, y, W);
                        for (int x = 0; x < W; ++x) row[x] = job.source[pixelIndex(mirrorU[x], mirrorV[y], job.width)];
                    });
                    if (!filter(channel)) return tile;
                    forOwnRows([&](int v, const float* estimateRow) {
                        std::copy(estimateRow, estimateRow + spanX.count,
                                  job.destination + pixelIndex(spanX.first, v, job.width));
                    });
                    break;
                }
            }
            on_progress_step(progressPerTile);
        }
    }
    return kAllTilesDone;
}

// Set after a GPU job failed: the rest of the process runs on the CPU.
std::atomic<bool> gpuFailed{false};

bool probeGPUPipeline() {
    vx::VXCLContext& context = vx::VXCLContext::sharedContext();
    if (!context.isVallidContext()) return false;
    bool usable = false;
    context.runBlock([&](vx::VXCLContext& c) { usable = vx::blockMatchingKernelsUsable(c); });
    return usable;
}

}  // namespace

bool can_use_GPU() {
    static std::once_flag once;
    static bool useGPU = false;
    std::call_once(once, [] { useGPU = probeGPUPipeline(); });
    return useGPU;
}

namespace {

// Tiles of one call the CPU runs at once, each lane with its own buffers
// (about 20 MB for the colour engine's tiles). Tiles write disjoint pixels,
// so the order they finish in changes nothing. Lanes stop at one per core and
// at the tiles there are, and their buffers together stay within
// kLanesBytes, kLanesAtLeast lanes in any case; a machine short of memory
// gives them an eighth of what is available at most.
//
// When every thread has a lane, each tile but those of the last round runs
// all its stages on its lane's thread: its planes, rings and sums stay in
// that core's caches, and no thread waits at the end of a stage for another
// one's rows, so the processor time a tile takes does not grow with the
// number of cores. The last round's tiles spread their stages again, so the
// threads whose lanes have run out of tiles help finish them. With fewer
// lanes than threads every tile spreads its stages.
constexpr std::size_t kLanesBytes = std::size_t(192) << 20;
constexpr int kLanesAtLeast = 2;

std::size_t laneBytes(const CallGeometry& geometry) {
    const std::size_t planes = 4 * sizeof(float) * static_cast<std::size_t>(geometry.maxW) * geometry.maxH;
    return planes + geometry.maxReferences * vx::kVXDenoiseGroupSize * sizeof(std::uint32_t) +
           vx::BlockMatchingBuffers::bytesFor(geometry.maxW, geometry.maxH, geometry.maxReferences);
}

int laneCount(const CallGeometry& geometry, int tiles) {
    const std::size_t bytes = std::max<std::size_t>(laneBytes(geometry), 1);
    const std::size_t spare = vx::MemoryBudget::availableBytes() / 8;
    const std::size_t byRoom = std::max<std::size_t>(kLanesBytes / bytes, kLanesAtLeast);
    const std::size_t byMemory = std::max<std::size_t>(spare / bytes, 1);
    const std::size_t lanes = std::min({byRoom, byMemory, static_cast<std::size_t>(std::max(1, vx::rowConcurrency())),
                                        static_cast<std::size_t>(std::max(1, tiles))});
    return static_cast<int>(lanes);
}

// Runs the tiles on the CPU from firstTile on; the large buffers are claimed
// before anything is written. Lanes whose buffers cannot be had leave their
// tiles to the others.
void runOnCPU(const Job& job, const CallGeometry& geometry, std::unique_ptr<CallBuffers>& buffers, int firstTile) {
    try {
        if (!buffers) buffers = std::make_unique<CallBuffers>(geometry.maxW, geometry.maxH, geometry.maxReferences);
        buffers->cpuFilter();
    } catch (const std::bad_alloc&) {
        VX_LOG_ERROR("vx_denoise: no memory for a %d x %d tile; the image is left unfiltered", geometry.maxW,
                     geometry.maxH);
        writeUnfiltered(job);
        return;
    }
    const int tiles = geometry.nTX * geometry.nTY;
    std::vector<std::unique_ptr<CallBuffers>> more;
    const int lanes = laneCount(geometry, tiles - firstTile);
    for (int lane = 1; lane < lanes; ++lane) {
        try {
            auto extra = std::make_unique<CallBuffers>(geometry.maxW, geometry.maxH, geometry.maxReferences);
            extra->cpuFilter();
            more.push_back(std::move(extra));
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    const int running = static_cast<int>(more.size()) + 1;
    const int ownThreadBelow = running >= vx::rowConcurrency() ? tiles - running : 0;
    std::atomic<int> next{firstTile};
    const std::function<int()> nextTile = [&] {
        const int tile = next.fetch_add(1);
        return tile < tiles ? tile : -1;
    };
    parallelRows(static_cast<std::size_t>(running), [&](std::size_t lane) {
        runTiles(job, geometry, lane == 0 ? *buffers : *more[lane - 1], nextTile, nullptr, ownThreadBelow);
    });
}

// Runs every tile in one block on the OpenCL context's queue. After an OpenCL
// error the failed tile and the rest are done on the CPU and the process
// stays there; nothing the device returned after the error is written.
vx::DenoiseRun runOnGPU(const Job& job, const CallGeometry& geometry, std::unique_ptr<CallBuffers>& buffers) {
    int failedTile = 0;
    bool ran = false;
    try {
        buffers = std::make_unique<CallBuffers>(geometry.maxW, geometry.maxH, geometry.maxReferences);
    } catch (const std::bad_alloc&) {
        runOnCPU(job, geometry, buffers, 0);
        return {false, false};
    }
    vx::VXCLContext::sharedContext().runBlock([&](vx::VXCLContext& context) {
        if (!vx::blockMatchingKernelsUsable(context)) return;
        ran = true;
        vx::cl_rec_t record(context, geometry.maxW, geometry.maxH, geometry.maxReferences);
        int next = 0;
        const std::function<int()> nextTile = [&] {
            return next < geometry.nTX * geometry.nTY ? next++ : -1;
        };
        failedTile = record.isUsable() ? runTiles(job, geometry, *buffers, nextTile, &record) : 0;
    });
    if (ran && failedTile == kAllTilesDone) return {true, false};
    if (ran) {
        gpuFailed = true;
        VX_LOG_ERROR("vx_denoise: the OpenCL job failed at tile %d; it and the rest of this process run on the CPU",
                     failedTile);
    }
    runOnCPU(job, geometry, buffers, ran ? failedTile : 0);
    return {false, ran};
}

vx::DenoiseRun runEngine(const Job& job, vx::DenoisePipeline pipeline) {
    const CallGeometry geometry = callGeometry(job);
    if (geometry.nTX < 1 || geometry.nTY < 1) return {false, false};
    bool useGPU = false;
    switch (pipeline) {
        case vx::DenoisePipeline::Automatic: useGPU = can_use_GPU(); break;
        case vx::DenoisePipeline::CPU: useGPU = false; break;
        case vx::DenoisePipeline::GPU: useGPU = vx::VXCLContext::sharedContext().isVallidContext(); break;
    }
    std::unique_ptr<CallBuffers> buffers;
    if (useGPU && !gpuFailed) return runOnGPU(job, geometry, buffers);
    runOnCPU(job, geometry, buffers, 0);
    return {false, false};
}

vx::DenoiseRun denoise_gcl(const float* source, const float* guide, float* destination, int width, int height,
                           float amount, vx::DenoisePipeline pipeline = vx::DenoisePipeline::Automatic) {
    return runEngine({Engine::Color, width, height, amount, source, guide, destination}, pipeline);
}

vx::DenoiseRun denoise_luma_gcl(const float* source, float* destination, int width, int height, float amount,
                                vx::DenoisePipeline pipeline = vx::DenoisePipeline::Automatic) {
    return runEngine({Engine::Luma, width, height, amount, source, nullptr, destination}, pipeline);
}

vx::DenoiseRun denoise_gray_gcl(const float* source, const float* guide, float* destination, int width, int height,
                                float amount, vx::DenoisePipeline pipeline = vx::DenoisePipeline::Automatic) {
    return runEngine({Engine::Gray, width, height, amount, source, guide, destination}, pipeline);
}

void setSourceAlpha(float* source, int width, int height) {
    if (width <= 0 || height <= 0) return;
    parallelRows(static_cast<std::size_t>(height), [&](std::size_t y) {
        float* row = source + 4 * pixelIndex(0, static_cast<int>(y), width);
        for (int x = 0; x < width; ++x) row[4 * x] = 1.0f;
    });
}
}  // namespace

void vx_denoise(float* source, const float* guide, float* destination, std::int32_t width, std::int32_t height,
                float amount) {
    setSourceAlpha(source, width, height);
    denoise_gcl(source, guide, destination, width, height, amount);
}

void vx_denoise_luma(const float* source, float* destination, std::int32_t width, std::int32_t height, float amount) {
    denoise_luma_gcl(source, destination, width, height, amount);
}

void vx_denoise_gray(const float* source, const float* guide, float* destination, std::int32_t width,
                     std::int32_t height, float amount) {
    denoise_gray_gcl(source, guide, destination, width, height, amount);
}

void vx_denoiseCalcProgress(std::int32_t /*width*/, std::int32_t /*height*/, std::int64_t* /*work*/) {}

namespace vx {

DenoiseRun vx_denoise_on(DenoisePipeline pipeline, float* source, const float* guide, float* destination,
                         std::int32_t width, std::int32_t height, float amount) {
    setSourceAlpha(source, width, height);
    return denoise_gcl(source, guide, destination, width, height, amount, pipeline);
}

DenoiseRun vx_denoise_luma_on(DenoisePipeline pipeline, const float* source, float* destination, std::int32_t width,
                              std::int32_t height, float amount) {
    return denoise_luma_gcl(source, destination, width, height, amount, pipeline);
}

DenoiseRun vx_denoise_gray_on(DenoisePipeline pipeline, const float* source, const float* guide, float* destination,
                              std::int32_t width, std::int32_t height, float amount) {
    return denoise_gray_gcl(source, guide, destination, width, height, amount, pipeline);
}

bool denoiseGPUFailed() { return gpuFailed; }
void resetDenoiseGPUFailure() { gpuFailed = false; }

}  // namespace vx
