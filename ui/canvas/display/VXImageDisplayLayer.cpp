/*
 * Turns a float image into an 8-bit texture buffer and, on request, into colour-mapped 32-bit
 * pixels. setImage fills the buffer, and displayTexels sends it through a colour cube and caches
 * the result with the cube it was made from. A new image discards those cached pixels, while a
 * profile change drops only the layer's cube, so the buffer survives and the pixels are rebuilt
 * when displayTexels is next given a different cube. Both conversions run over rows in parallel,
 * each row writing only its own part of the output.
 */
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include "engine/VXImage.h"
#include "platform/Parallel.h"
#include "ui/canvas/display/DisplayColorMapping.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx::ui {

// The buffer comes from std::aligned_alloc, which pairs with std::free and not with delete.
void VXImageDisplayLayer::FreeAligned::operator()(std::uint8_t* p) const { std::free(p); }

VXImageDisplayLayer::VXImageDisplayLayer() {
    profileObserver_ = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        DisplayColorMapping::kScreenProfileDidChangeNotification, nullptr,
        [this](const Notification&) { screenProfileChanged(); }));
}

VXImageDisplayLayer::~VXImageDisplayLayer() = default;

void VXImageDisplayLayer::setImage(std::shared_ptr<VXImage> image) {
    if (image != image_) {
        displayTexels_.reset();
        displayTexelsCube_.reset();
        const std::uint64_t w = image ? image->imageWidth() : 0, h = image ? image->imageHeight() : 0;
        // A buffer of the same size is kept and overwritten, which spares an allocation when
        // images of equal size follow one another.
        if (w != bufferWidth_ || h != bufferHeight_) {
            textureBuffer_.reset();
            bufferWidth_ = bufferHeight_ = 0;
        }
        image_ = std::move(image);
        // The viewport is scaled relative to this value, so an image shows at one image pixel per
        // device pixel until the contents scale changes.
        imageContentScale_ = contentsScale_;
        if (image_ && w && h && !textureBuffer_) {
            const std::uint64_t bytes = w * h * 4;
            // Tests that w * h * 4 fits in 64 bits by dividing instead of multiplying; w is not
            // zero here. The product above may have wrapped, but it is used only once this holds.
            if (h <= std::numeric_limits<std::uint64_t>::max() / 4 / w) {
                // aligned_alloc wants a multiple of the alignment.
                textureBuffer_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(16, (bytes + 15) / 16 * 16)));
                // After a failed allocation the recorded size stays 0 by 0 and displayTexels
                // returns null.
                if (textureBuffer_) {
                    bufferWidth_ = w;
                    bufferHeight_ = h;
                }
            }
        }
        if (textureBuffer_ && image_) {
            if (image_->data())
                prepareTextureBuffer(image_->data(), w, h, textureBuffer_.get());
            else
                std::memset(textureBuffer_.get(), 0, w * h * 4);  // swapped out: nothing to show yet
        }
    }
    // Runs for an unchanged pointer as well, which asks for a redraw but does not convert the
    // samples again.
    setNeedsDisplay();
}

void VXImageDisplayLayer::screenProfileChanged() {
    cube_.reset();
    setNeedsDisplay();
}

std::shared_ptr<const ColorCube> VXImageDisplayLayer::colorCube() {
    if (!cube_) cube_ = DisplayColorMapping::shared().cube();
    return cube_;
}

const std::uint32_t* VXImageDisplayLayer::displayTexels(const std::shared_ptr<const ColorCube>& cube) {
    if (!textureBuffer_ || !image_ || !cube) return nullptr;
    // Comparing pointers is enough because displayTexelsCube_ shares ownership: the old cube stays
    // alive, so a new one cannot turn up at its address.
    if (displayTexels_ && displayTexelsCube_ == cube) return displayTexels_.get();
    const std::uint64_t w = bufferWidth_;
    // Only setImage frees this array, so a change of cube alone refills the memory already there.
    if (!displayTexels_) displayTexels_.reset(new (std::nothrow) std::uint32_t[w * bufferHeight_]);
    if (!displayTexels_) return nullptr;
    displayTexelsCube_ = cube;
    const std::uint8_t* src = textureBuffer_.get();
    std::uint32_t* dst = displayTexels_.get();
    parallelRows(bufferHeight_, [&](std::size_t row) {
        const std::uint8_t* p = src + row * w * 4;
        std::uint32_t* out = dst + row * w;
        for (std::uint64_t x = 0; x < w; ++x, p += 4) {
            std::uint8_t c[4];
            // Byte 0 of a texel is alpha; red, green and blue address the cube.
            cube->sample(p[1], p[2], p[3], c);
            // Packed as ARGB with alpha in the top byte: red 255, green 128, blue 0 and alpha 255
            // make 0xFFFF8000.
            out[x] = (std::uint32_t(c[3]) << 24) | (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | c[2];
        }
    });
    return displayTexels_.get();
}

// The rectangle may be larger than the layer, so whoever draws has to clip it. A 400 by 300 image
// set at scale 1 and shown at scale 2 gives 800 by 600.
QRect VXImageDisplayLayer::viewport(QSize layerPixels) const {
    if (scaleToFill_ || !image_) return QRect(QPoint(0, 0), layerPixels);
    const double s = contentsScale_ / imageContentScale_;
    return QRect(0, 0, int(std::lround(double(image_->imageWidth()) * s)),
                 int(std::lround(double(image_->imageHeight()) * s)));
}

void VXImageDisplayLayer::prepareTextureRow(const float* src, std::size_t width, std::uint8_t* dst) {
    std::size_t n = width * 4;
    std::size_t i = 0;
#if defined(__SSE2__)
    // cvtps2dq rounds half to even and gives INT_MIN for NaN and overflow; the
    // two saturating packs then clamp to 0..255, which sends INT_MIN to 0.
    const __m128 k255 = _mm_set1_ps(255.0f);
    // Sixteen floats, or four pixels, per pass; the loop after it takes the rest. A row of 5
    // pixels has 20 floats: 16 go here and 4 there. Loads and stores are unaligned, so rows may
    // start at any address.
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(src + i), k255));
        __m128i b = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(src + i + 4), k255));
        __m128i c = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(src + i + 8), k255));
        __m128i d = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(src + i + 12), k255));
        __m128i ab = _mm_packs_epi32(a, b), cd = _mm_packs_epi32(c, d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(ab, cd));
    }
#endif
    for (; i < n; ++i) {
        const float x = src[i] * 255.0f;
        std::uint8_t out = 0;
        // The upper bound makes this loop agree with the vector path, where a product of 2^31 or
        // more turns into INT_MIN and ends as 0. A sample of 1.5 gives 255 in both, and one of 1e8
        // gives 0 in both.
        if (x >= 0.0f && x < 2147483648.0f) {  // false for NaN
            const float r = std::nearbyint(x);  // default rounding: half to even
            // Compared while still a float, because converting a value beyond 255 to a byte is
            // undefined.
            out = r >= 255.0f ? 255 : std::uint8_t(r);
        }
        dst[i] = out;
    }
}

void VXImageDisplayLayer::prepareTextureBuffer(const float* source, std::size_t width, std::size_t height,
                                               std::uint8_t* destination) {
    // Rows are packed without padding on both sides, so the destination must hold width * height *
    // 4 bytes.
    parallelRows(height, [&](std::size_t row) {
        prepareTextureRow(source + row * width * 4, width, destination + row * width * 4);
    });
}

}  // namespace vx::ui
