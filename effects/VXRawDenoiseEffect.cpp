/*
 * Reduces luminance noise by denoising the four sensor planes, demosaicing them and keeping only
 * the luma of the result. processImage saves the input first, because the output may share its
 * buffer. denoisePlanes then edits the planes held by VXCFAHelper, and recombine adds the saved
 * input's chroma and alpha. If any step fails, the saved pixels become the output.
 */
#include "effects/VXRawDenoiseEffect.h"

#include "effects/VXCFAHelper.h"
#include "effects/VXColorMath.h"
#include "engine/VXPreprocessor.h"
#include "kernels/VXDenoise.h"
#include "platform/Log.h"
#include "platform/Parallel.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The scratch plane comes from malloc and so needs free, not delete[].
struct Free {
    void operator()(float* p) const { std::free(p); }
};

// Luma of the denoised demosaic, chroma of the input (BT.601, the 0.169 set),
// the input's alpha; not clamped.
void recombine(const float* denoised, const float* source, float* out, std::size_t w, std::size_t h) {
    vx::parallelRows(h, [&](std::size_t y) {
        for (std::size_t i = y * w; i < (y + 1) * w; ++i) {
            const float* d = denoised + 4 * i;
            const float* s = source + 4 * i;
            float* o = out + 4 * i;
            o[0] = s[0];
            vx::color::lumaWithChroma601(d, s, o);
        }
    });
}

// Returns false before anything reaches out, because recombine is the only step that writes it.
// The caller can therefore restore the input after any failure.
bool denoisePlanes(const VXImage& input, const float* source, float* out, VXPreprocessor& preprocessor,
                   float strength) {
    const std::size_t w = input.imageWidth(), h = input.imageHeight();
    auto helper = VXCFAHelper::initWithImage(&input, &preprocessor);
    if (!helper.ok()) {
        VX_LOG_ERROR("RAW luminance noise reduction: %s", helper.error().localizedDescription().c_str());
        return false;
    }
    VXCFAHelper& cfa = **helper;
    const std::size_t planeSize = std::size_t(cfa.channelWidth()) * std::size_t(cfa.channelHeight());
    // A plane size whose byte count would overflow yields null and is handled like a failed
    // allocation.
    std::unique_ptr<float[], Free> scratch(
        planeSize <= std::numeric_limits<std::size_t>::max() / sizeof(float)
            ? static_cast<float*>(std::malloc(planeSize * sizeof(float)))
            : nullptr);
    auto demosaiced = VXCatalogueEffect::workingBuffer(w, h);
    if (!scratch || !demosaiced) {
        VX_LOG_ERROR("RAW luminance noise reduction: not enough memory for %zu x %zu pixels", w, h);
        return false;
    }
    for (int site = 0; site < 4; ++site) {
        float* plane = cfa.sensorChannel(site);
        // Each plane serves as its own guide. The result goes to scratch and is copied back, since
        // the demosaic reads the helper's planes; one scratch buffer is enough because the sites
        // run one after another.
        vx_denoise_gray(plane, plane, scratch.get(), cfa.channelWidth(), cfa.channelHeight(), strength);
        std::memcpy(plane, scratch.get(), planeSize * sizeof(float));
    }
    // This must follow the whole loop, as the demosaic combines all four planes.
    if (vx::Status s = cfa.demosaicToImage(demosaiced.get()); !s.ok()) {
        VX_LOG_ERROR("RAW luminance noise reduction: %s", s.error().localizedDescription().c_str());
        return false;
    }
    recombine(demosaiced.get(), source, out, w, h);
    return true;
}

}  // namespace

VXEffect::ParameterList VXRawDenoiseEffect::defaultParameters() {
    // The header takes position 0, so the slider is at position 1.
    return {header("Luminance"), slider(kClassName, "Primary", "AmountLuma", 0, 100, 0)};
}

std::int64_t VXRawDenoiseEffect::estimatedWorkImage(const std::shared_ptr<VXImage>& image, VXPreprocessor&) {
    // The work is counted in pixels; a null image counts as none.
    return image ? std::int64_t(image->imageWidth() * image->imageHeight()) : 0;
}

void VXRawDenoiseEffect::processImage(const std::shared_ptr<VXImage>& input, const std::shared_ptr<VXImage>& output,
                                      const std::shared_ptr<VXImage>& thumbnail, VXPreprocessor& preprocessor) {
    if (!fits(input.get(), output.get())) return;
    if (isThumbnailPass(input, thumbnail)) {
        copyPixels(*input, *output);
        return;
    }
    const float strength = planeStrength(amountLuma());
    const std::uint64_t w = input->imageWidth(), h = input->imageHeight();
    // The input may be the output (full-size renders run in place).
    auto source = workingBuffer(w, h);
    // Without the saved copy an in-place run would lose the original chroma, so the input is
    // passed on unfiltered.
    if (!source) {
        VX_LOG_ERROR("RAW luminance noise reduction: not enough memory for %llu x %llu pixels",
                     (unsigned long long)w, (unsigned long long)h);
        copyPixels(*input, *output);
        return;
    }
    // Each pixel is four floats, 16 bytes. The copy must be made before denoisePlanes writes the
    // output.
    std::memcpy(source.get(), input->data(), std::size_t(w * h * 16));
    if (!denoisePlanes(*input, source.get(), output->data(), preprocessor, strength))
        std::memcpy(output->data(), source.get(), std::size_t(w * h * 16));
}
