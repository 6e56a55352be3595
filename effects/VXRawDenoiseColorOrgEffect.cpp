/*
 * Reduces colour noise by filtering the four sensor planes separately and taking only the chroma
 * of the demosaiced result. processImage saves the input, then denoisePlanes obtains the planes
 * from VXCFAHelper, runs each through denoiseCoarseGray and an optional guided smoothing, and
 * demosaics them. recombine then joins the new chroma to the reference luma. The output is written
 * only in that last step, so a failure on the way can still fall back to the saved input.
 */
#include "effects/VXRawDenoiseColorOrgEffect.h"

#include "effects/VXCFAHelper.h"
#include "effects/VXColorMath.h"
#include "engine/VXPreprocessor.h"
#include "kernels/Blur.h"
#include "kernels/GuidedFilter.h"
#include "kernels/VXDenoise.h"
#include "platform/Log.h"
#include "platform/Parallel.h"
#include "platform/ProgressCounters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The planes come from malloc, so they must be released with free rather than delete[].
struct Free {
    void operator()(float* p) const { std::free(p); }
};
using Plane = std::unique_ptr<float[], Free>;

// Returns null for a count of zero, for a byte size that would overflow and for a failed malloc.
// The contents are uninitialised, so each plane must be filled before it is read.
Plane allocatePlane(std::size_t count) {
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(float)) return nullptr;
    return Plane(static_cast<float*>(std::malloc(count * sizeof(float))));
}

constexpr float kBaseRadius = 10.f;
constexpr float kBaseEps = 0.14f;
constexpr int kBoxPasses = 5;
constexpr float kSmoothEps = 0.07f;

}  // namespace

// All four scratch planes are allocated before any work starts, and out is written only in the
// last loop, when plane is no longer read.
bool denoiseCoarseGray(const float* plane, const float* guide, float* out, std::int32_t width, std::int32_t height,
                       float strength) {
    const std::size_t w = std::size_t(width), n = w * std::size_t(height);
    Plane base = allocatePlane(n), other = allocatePlane(n), detail = allocatePlane(n), filtered = allocatePlane(n);
    if (!base || !other || !detail || !filtered) return false;
    guided_filter_gray(plane, base.get(), w, std::size_t(height), kBaseRadius, kBaseEps);
    for (int pass = 0; pass < kBoxPasses; ++pass) {
        ZRFX_FastBlurPlanarF(other.get(), base.get(), width, height, 1);
        // The swap makes base the newest blur result and leaves the older buffer as the next
        // target, so the loop count may be odd or even.
        std::swap(base, other);
    }
    float* a = base.get();
    float* d = detail.get();
    // The offset of 0.5 centres the signed detail in 0 to 1. For example, plane 0.30 over base
    // 0.25 gives 0.55, which returns to 0.30 if the denoiser leaves it alone. Differences beyond
    // 0.5 either way are cut off by the clamp.
    vx::parallelRows(std::size_t(height), [&](std::size_t y) {
        for (std::size_t i = y * w; i < (y + 1) * w; ++i) d[i] = std::clamp(plane[i] - a[i] + 0.5f, 0.f, 1.f);
    });
    vx_denoise_gray(d, guide, filtered.get(), width, height, strength);
    const float* f = filtered.get();
    vx::parallelRows(std::size_t(height), [&](std::size_t y) {
        for (std::size_t i = y * w; i < (y + 1) * w; ++i) out[i] = std::clamp(f[i] - 0.5f + a[i], 0.f, 1.f);
    });
    return true;
}

VXEffect::ParameterList VXRawDenoiseColorOrgEffect::defaultParameters() {
    // The identifiers are given explicitly instead of being derived from kClassName, because they
    // carry the other colour effect's name.
    return {header("Color"), VXParameter::parameterWithName("Amount", 0, 100, 0, kAmountIdentifier),
            VXParameter::parameterWithName("Smooth", 0, 100, 0, kSmoothIdentifier)};
}

std::int64_t VXRawDenoiseColorOrgEffect::estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) {
    return image ? std::int64_t(image->imageWidth() * image->imageHeight()) : 0;
}

namespace {

// Luma of the reference, chroma of the result (BT.601, the 0.169 set); alpha 1; not clamped.
void recombine(const float* reference, const float* result, float* out, std::size_t w, std::size_t h) {
    vx::parallelRows(h, [&](std::size_t y) {
        for (std::size_t i = y * w; i < (y + 1) * w; ++i) {
            const float* r = reference + 4 * i;
            const float* s = result + 4 * i;
            float* o = out + 4 * i;
            o[0] = 1.f;
            vx::color::lumaWithChroma601(r, s, o);
        }
    });
}

// The plane work on full-resolution cuts; false when something could not be
// allocated (the output is then not written).
bool denoisePlanes(const VXImage& input, const float* copy, float* out, VXPreprocessor& preprocessor,
                   float amountColor, float amountSmooth) {
    const std::size_t w = input.imageWidth(), h = input.imageHeight();
    // The helper provides the sensor planes, which are then edited in place; its two demosaic
    // calls therefore give different images, before and after the filtering.
    auto helper = VXCFAHelper::initWithImage(&input, &preprocessor);
    if (!helper.ok()) {
        VX_LOG_ERROR("RAW colour noise reduction: %s", helper.error().localizedDescription().c_str());
        return false;
    }
    VXCFAHelper& cfa = **helper;
    auto reference = VXCatalogueEffect::workingBuffer(w, h);
    auto result = VXCatalogueEffect::workingBuffer(w, h);
    const std::size_t planeSize = std::size_t(cfa.channelWidth()) * std::size_t(cfa.channelHeight());
    Plane scratch = allocatePlane(planeSize);
    if (!reference || !result || !scratch) {
        VX_LOG_ERROR("RAW colour noise reduction: not enough memory for %zu x %zu pixels", w, h);
        return false;
    }
    // The reference has to be taken before the loop below changes the planes. With a known pattern
    // it goes through the same demosaic as the result, so both share that step's rendering;
    // otherwise the saved input serves.
    if (cfa.knownCFA()) {
        if (vx::Status s = cfa.demosaicToImage(reference.get()); !s.ok()) {
            VX_LOG_ERROR("RAW colour noise reduction: %s", s.error().localizedDescription().c_str());
            return false;
        }
    } else {
        std::memcpy(reference.get(), copy, w * h * 16);
    }
    const float sm = amountSmooth * 0.5f;
    // The guides are made before any plane is overwritten, so all four sites are matched against
    // luma from undenoised data.
    if (vx::Status s = cfa.makeLumaChannels(); !s.ok()) {
        VX_LOG_ERROR("RAW colour noise reduction: %s", s.error().localizedDescription().c_str());
        return false;
    }
    const float strength = VXRawDenoiseColorOrgEffect::planeStrength(amountColor);
    const std::int32_t cw = cfa.channelWidth(), ch = cfa.channelHeight();
    for (int site = 0; site < 4; ++site) {
        float* plane = cfa.sensorChannel(site);
        if (!denoiseCoarseGray(plane, cfa.lumaChannel(site), scratch.get(), cw, ch, strength)) {
            VX_LOG_ERROR("RAW colour noise reduction: not enough memory for the plane filters");
            return false;
        }
        // Either branch puts the finished plane back into the helper, where the demosaic below
        // picks it up. Smooth 50 arrives as 1.0, making sm 0.5 and the radius 10; at 0 the guided
        // filter is skipped and the plane is copied.
        if (amountSmooth > 0.f)
            guided_filter_gray(scratch.get(), plane, std::size_t(cw), std::size_t(ch), 20.f * sm, kSmoothEps);
        else
            std::memcpy(plane, scratch.get(), planeSize * sizeof(float));
    }
    if (vx::Status s = cfa.demosaicToImage(result.get()); !s.ok()) {
        VX_LOG_ERROR("RAW colour noise reduction: %s", s.error().localizedDescription().c_str());
        return false;
    }
    recombine(reference.get(), result.get(), out, w, h);
    return true;
}

}  // namespace

void VXRawDenoiseColorOrgEffect::processImage(const std::shared_ptr<VXImage>& input,
                                              const std::shared_ptr<VXImage>& output,
                                              const std::shared_ptr<VXImage>& thumbnail,
                                              VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    if (isThumbnailPass(input, thumbnail)) {
        copyPixels(*input, *output);
        return;
    }
    const float amount = amountColor(), smooth = amountSmooth();
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    // The input may be the output (full-size renders run in place).
    auto copy = workingBuffer(w, h);
    if (!copy) {
        VX_LOG_ERROR("RAW colour noise reduction: not enough memory for %llu x %llu pixels", (unsigned long long)w,
                     (unsigned long long)h);
        copyPixels(*input, *output);
    } else {
        std::memcpy(copy.get(), input->data(), std::size_t(w * h * 16));
        // An input narrower than the crop is a scaled-down render: a crop 6000 wide shown at 1500
        // counts as reduced.
        const bool reduced = double(w) < preprocessor.cropRect().size.width;
        // Reports the same pixel count as estimatedWorkImage, so the skipped work still counts
        // towards the progress.
        if (reduced) VXProgressUpdate(std::int64_t(w * h));
        // A skipped or failed run restores the output from the copy.
        if (reduced || !denoisePlanes(*input, copy.get(), output->data(), preprocessor, amount, smooth))
            std::memcpy(output->data(), copy.get(), std::size_t(w * h * 16));
    }
    // This runs after success, reduction and failure alike, so the scratch image matches whatever
    // the output holds.
    if (auto cache = preprocessor.cachedImageForKey(VXDenoisedColorPixelsKey, true)) copyPixels(*output, *cache);
}
