/*
 * Converts working-space colours to display colours through a table, so that LittleCMS runs once
 * per cube and not once per picture. create() checks both profiles, fills an identity lattice, has
 * it converted in place and hands it to the constructor, which works out for each byte value on
 * each axis the two entries to blend and their weight. sample() only adds those offsets and blends
 * the eight entries around the colour. A finished cube is not written again, so several threads
 * may sample it at once.
 */
#include "ui/canvas/display/ColorCube.h"

#include "platform/Parallel.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx::ui {

namespace {

// A LittleCMS context whose errors go nowhere: a profile that cannot be read
// is reported once by the caller, not once per complaint of the library.
struct QuietContext {
    cmsContext ctx = cmsCreateContext(nullptr, nullptr);
    QuietContext() {
        // With a null ctx this call would replace the error handler of LittleCMS's global context.
        if (ctx) cmsSetLogErrorHandlerTHR(ctx, [](cmsContext, cmsUInt32Number, const char*) {});
    }
    ~QuietContext() {
        if (ctx) cmsDeleteContext(ctx);
    }
};

struct ProfileHandle {
    cmsHPROFILE h = nullptr;
    ProfileHandle(cmsContext ctx, const Bytes& bytes) {
        if (!bytes.empty()) h = cmsOpenProfileFromMemTHR(ctx, bytes.data(), cmsUInt32Number(bytes.size()));
    }
    ~ProfileHandle() {
        if (h) cmsCloseProfile(h);
    }
};

}  // namespace

// Needs size ≥ 2, since last is a divisor. With size 128, r = 64 gives 64 · 255 / 127 = 128, and
// the end entries are exactly 0 and 255. Red runs innermost, which the constructor's strides rely
// on.
std::vector<std::uint8_t> ColorCube::identityLattice(int size) {
    std::vector<std::uint8_t> lattice(std::size_t(size) * size * size * 4);
    const int last = size - 1;
    std::uint8_t* p = lattice.data();
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                *p++ = std::uint8_t(r * 255 / last);
                *p++ = std::uint8_t(g * 255 / last);
                *p++ = std::uint8_t(b * 255 / last);
                *p++ = 255;
            }
    return lattice;
}

Result<std::shared_ptr<const ColorCube>> ColorCube::create(const Bytes& workingProfile, const Bytes& displayProfile,
                                                           int size) {
    // Size 1 would make identityLattice() divide by zero; size 256 takes 67108864 bytes, which the
    // 32-bit offsets in Tap still reach.
    if (size < 2 || size > 256) return Error(kVXErrorDomain, kErrorUnsupported, "The colour cube size is out of range.");
    QuietContext quiet;
    // Declared after quiet, so on each return the profiles are closed before their context is
    // deleted.
    ProfileHandle working(quiet.ctx, workingProfile), display(quiet.ctx, displayProfile);
    if (!working.h || !display.h) return Error(kVXErrorDomain, kErrorCorruptData, "An ICC profile cannot be opened.");
    if (cmsGetColorSpace(working.h) != cmsSigRgbData || cmsGetColorSpace(display.h) != cmsSigRgbData)
        return Error(kVXErrorDomain, kErrorUnsupported, "The display profile is not an RGB profile.");
    // Without cmsFLAGS_COPY_ALPHA the fourth byte is padding the conversion
    // leaves alone, so every entry keeps 255 there. No cache: rows convert in parallel.
    cmsHTRANSFORM t = cmsCreateTransformTHR(quiet.ctx, working.h, TYPE_RGBA_8, display.h, TYPE_RGBA_8,
                                            INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (!t) return Error(kVXErrorDomain, kErrorUnsupported, "The colour conversion to the display cannot be made.");
    std::vector<std::uint8_t> lattice = identityLattice(size);
    // The lattice as an image size² pixels wide and size rows high.
    const std::size_t rowPixels = std::size_t(size) * size;
    std::uint8_t* base = lattice.data();
    // Each row is one blue plane, 65536 bytes at size 128, so no two rows write the same bytes.
    // Input and output can share p because both have the same four-byte format.
    parallelRows(std::size_t(size), [&](std::size_t row) {
        std::uint8_t* p = base + row * rowPixels * 4;
        cmsDoTransform(t, p, p, cmsUInt32Number(rowPixels));
    });
    // The rows must be finished by now: they use t and write into the lattice that is moved away
    // next.
    cmsDeleteTransform(t);
    return std::shared_ptr<const ColorCube>(std::make_shared<ColorCube>(std::move(lattice), size));
}

ColorCube::ColorCube(std::vector<std::uint8_t> lattice, int size) : lattice_(std::move(lattice)), size_(size) {
    const std::uint32_t strides[3] = {4, 4u * std::uint32_t(size), 4u * std::uint32_t(size) * std::uint32_t(size)};
    Tap* axes[3] = {red_, green_, blue_};
    for (int v = 0; v < 256; ++v) {
        // As the texture unit computes it, in single precision.
        const float u = float(v) / 255.0f * float(size) - 0.5f;
        // Floor, not truncation, because u starts at −0.5: v = 0 gives lo = −1 and both indices
        // clamp to 0, whatever the weight. With size 128, v = 128 gives u ≈ 63.75, so entries 63
        // and 64 blend with weight 0.75; v = 255 gives 127.5 and both indices clamp to 127.
        const float lo = std::floor(u);
        const float weight = u - lo;
        const int i0 = std::clamp(int(lo), 0, size - 1);
        const int i1 = std::clamp(int(lo) + 1, 0, size - 1);
        for (int a = 0; a < 3; ++a) axes[a][v] = {std::uint32_t(i0) * strides[a], std::uint32_t(i1) * strides[a], weight};
    }
}

#if defined(__SSE2__)
namespace {
// Widens four bytes to four floats, red in the lowest lane; memcpy asks no alignment of p.
inline __m128 texel(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero), zero));
}
inline __m128 lerp(__m128 a, __m128 b, __m128 w) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w)); }
}  // namespace
#endif

void ColorCube::sample(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t out[4]) const {
    const Tap& tr = red_[r];
    const Tap& tg = green_[g];
    const Tap& tb = blue_[b];
    const std::uint8_t* p = lattice_.data();
    // The digits stand for red, green and blue: 0 takes the lower neighbour, 1 the upper. Red is
    // blended first, then green, then blue.
    const std::uint8_t* c000 = p + tr.lo + tg.lo + tb.lo;
    const std::uint8_t* c100 = p + tr.hi + tg.lo + tb.lo;
    const std::uint8_t* c010 = p + tr.lo + tg.hi + tb.lo;
    const std::uint8_t* c110 = p + tr.hi + tg.hi + tb.lo;
    const std::uint8_t* c001 = p + tr.lo + tg.lo + tb.hi;
    const std::uint8_t* c101 = p + tr.hi + tg.lo + tb.hi;
    const std::uint8_t* c011 = p + tr.lo + tg.hi + tb.hi;
    const std::uint8_t* c111 = p + tr.hi + tg.hi + tb.hi;
#if defined(__SSE2__)
    // The four channels at once; the same operations in the same order as below.
    const __m128 wr = _mm_set1_ps(tr.weight), wg = _mm_set1_ps(tg.weight), wb = _mm_set1_ps(tb.weight);
    const __m128 y0 = lerp(lerp(texel(c000), texel(c100), wr), lerp(texel(c010), texel(c110), wr), wg);
    const __m128 y1 = lerp(lerp(texel(c001), texel(c101), wr), lerp(texel(c011), texel(c111), wr), wg);
    // z ≥ 0, so truncating z + 0.5 rounds half up, as the scalar form does.
    const __m128i z = _mm_cvttps_epi32(_mm_add_ps(lerp(y0, y1, wb), _mm_set1_ps(0.5f)));
    // The values lie within 0 to 255, so neither saturating pack changes them; the lowest four
    // bytes end up as red, green, blue and the fourth channel.
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(z, z), z);
    const std::uint32_t bytes = std::uint32_t(_mm_cvtsi128_si32(packed));
    std::memcpy(out, &bytes, 4);
#else
    const float wr = tr.weight, wg = tg.weight, wb = tb.weight;
    for (int k = 0; k < 4; ++k) {
        const float x00 = c000[k] + (float(c100[k]) - c000[k]) * wr;
        const float x10 = c010[k] + (float(c110[k]) - c010[k]) * wr;
        const float x01 = c001[k] + (float(c101[k]) - c001[k]) * wr;
        const float x11 = c011[k] + (float(c111[k]) - c011[k]) * wr;
        const float y0 = x00 + (x10 - x00) * wg;
        const float y1 = x01 + (x11 - x01) * wg;
        const float z = y0 + (y1 - y0) * wb;
        out[k] = std::uint8_t(z + 0.5f);
    }
#endif
}

}  // namespace vx::ui
