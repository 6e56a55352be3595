/*
 * Turns an 8-bit bitmap by walking the destination and working out, for each pixel there, which
 * source point lands on it, so the result has no holes. Quarter and half turns copy whole pixels,
 * while other angles blend four source neighbours sample by sample. The rows are shared out
 * through parallelRows: a task writes its own output row and reads the source, which nobody
 * changes.
 */
#include "platform/ImageRotation.h"

#include "platform/Log.h"
#include "platform/Parallel.h"

#include <cmath>
#include <cstring>

namespace vx {

namespace {

// Exact cosine and sine of the quarter turns, so they move pixels without resampling.
bool quarterTurn(float a, double& c, double& s) {
    // std::cos of a quarter turn in radians gives about 6e-17 instead of 0, hence the constants.
    // Both signs are listed because the reduced angle keeps the sign of the caller's.
    if (a == 90 || a == -270) return c = 0, s = 1, true;
    if (a == 180 || a == -180) return c = -1, s = 0, true;
    if (a == 270 || a == -90) return c = 0, s = -1, true;
    return false;
}

}  // namespace

std::shared_ptr<const Bitmap> imageRotated(std::shared_ptr<const Bitmap> image, float degrees) {
    if (!image) return nullptr;
    // fmod keeps the sign, so 450 becomes 90 and -450 becomes -90. An infinite or NaN angle
    // becomes NaN, which fails the comparison with 0 and is refused by the isfinite test.
    const float a = float(std::fmod(double(degrees), 360.0));
    if (a == 0) return image;
    if (!std::isfinite(a) || image->bitsPerComponent != 8 || image->bitsPerPixel % 8 || !image->data) {
        VX_LOG_ERROR("imageRotated: only 8-bit bitmaps are turned");
        return nullptr;
    }
    const std::size_t w = image->width, h = image->height;
    const std::size_t bpp = image->bitsPerPixel / 8;

    double c = 0, s = 0;
    const bool exact = quarterTurn(a, c, s);
    if (!exact) {
        const double radians = double(a) * M_PI / 180.0;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    std::size_t nw = w, nh = h;
    if (a == 90 || a == -90 || a == 270 || a == -270) {
        nw = h;
        nh = w;
    } else if (!exact) {
        nw = nh = std::max(w, h) + 20;
    }

    auto out = std::make_shared<Bitmap>();
    out->width = nw;
    out->height = nh;
    out->bitsPerComponent = 8;
    out->bitsPerPixel = image->bitsPerPixel;
    out->bytesPerRow = nw * bpp;
    out->alphaInfo = image->alphaInfo;
    out->floatComponents = false;
    out->colorModel = image->colorModel;
    out->colorSpace = image->colorSpace;
    if (!out->allocate()) return nullptr;
    // Destination pixels that no source pixel reaches are skipped in the loop below, so their 0
    // comes from here.
    std::memset(out->data.get(), 0, out->byteCount());

    // Destination pixel centres (y up) map back to source points:
    // s = R(−a)·(d − centreOut) + centreIn.
    const double cxOut = double(nw) / 2, cyOut = double(nh) / 2;
    const double cxIn = double(w) / 2, cyIn = double(h) / 2;
    const std::uint8_t* src = image->data.get();
    const std::size_t srcRow = image->bytesPerRow;
    std::uint8_t* dst = out->data.get();
    parallelRows(nh, [&](std::size_t j) {
        std::uint8_t* row = dst + j * out->bytesPerRow;
        // Rows count from the top but the turn is worked out with y up, hence the flip. For a 3 x
        // 2 source turned by 90, the output is 2 x 3; its pixel i = 0, j = 0 has dx = -0.5 and dy
        // = 1, giving u = 2 and v = 0: the top right source pixel moves to the top left.
        const double dy = (double(nh) - double(j) - 0.5) - cyOut;
        for (std::size_t i = 0; i < nw; ++i) {
            const double dx = double(i) + 0.5 - cxOut;
            const double sx = dx * c + dy * s + cxIn;
            const double sy = -dx * s + dy * c + cyIn;
            // Continuous sample indices: column from the left, row from the top.
            const double u = sx - 0.5, v = double(h) - sy - 0.5;
            if (exact) {
                const long long col = std::llround(u), line = std::llround(v);
                if (col < 0 || line < 0 || col >= (long long)w || line >= (long long)h) continue;
                std::memcpy(row + i * bpp, src + std::size_t(line) * srcRow + std::size_t(col) * bpp, bpp);
                continue;
            }
            const double fu = std::floor(u), fv = std::floor(v);
            // An index of -1 is let through: its right or lower neighbour may be pixel 0, so the
            // border fades out over one pixel.
            if (fu < -1 || fv < -1 || fu >= double(w) || fv >= double(h)) continue;
            const long long c0 = (long long)fu, r0 = (long long)fv;
            const double tx = u - fu, ty = v - fv;
            for (std::size_t k = 0; k < bpp; ++k) {
                // Neighbours outside the source count as 0 in the blend.
                auto at = [&](long long col, long long line) -> double {
                    if (col < 0 || line < 0 || col >= (long long)w || line >= (long long)h) return 0;
                    return src[std::size_t(line) * srcRow + std::size_t(col) * bpp + k];
                };
                const double top = at(c0, r0) * (1 - tx) + at(c0 + 1, r0) * tx;
                const double bottom = at(c0, r0 + 1) * (1 - tx) + at(c0 + 1, r0 + 1) * tx;
                const double value = top * (1 - ty) + bottom * ty;
                // The weights add up to 1, so the clamp matters just for floating-point rounding
                // at the ends of the range.
                row[i * bpp + k] = std::uint8_t(std::lround(std::min(255.0, std::max(0.0, value))));
            }
        }
    });
    return out;
}

}  // namespace vx
