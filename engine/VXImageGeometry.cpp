// Cut-outs, rotated crops, display renditions and export bitmaps of VXImage.

#include "engine/VXImage.h"

#include "platform/ColorTransform.h"
#include "platform/ImageWarp.h"
#include "platform/Log.h"
#include "platform/MatrixShaperTransform.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Clamped first, so values outside 0..1 and NaN never reach the integer conversion.
inline float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Covers all four floats of a pixel, the alpha lane included. Rows do not overlap, so they can be
// worked on in parallel.
void clampUnit(float* buffer, std::size_t width, std::size_t height) {
    vx::parallelRows(height, [&](std::size_t y) {
        float* row = buffer + y * width * 4;
        for (std::size_t i = 0; i < width * 4; ++i) row[i] = unit(row[i]);
    });
}

// Depths the producers cannot lay out are written at the nearest integer depth.
std::size_t producerDepth(std::size_t depth) {
    if (depth == 8 || depth == 16 || depth == 32) return depth;
    // 0 becomes 8; 10, 12, 24 and 64 become 16, as only an exact 32 selects float samples.
    return depth < 8 ? 8 : 16;
}

}  // namespace

std::shared_ptr<VXImage> VXImage::cropByRect(vx::Rect rect, double rotation) const {
    // Written as !(a >= 1) so that a NaN size is refused as well. An image without pixels in
    // memory gives null; its swap file is not read here.
    if (!data_ || !(rect.width() >= 1) || !(rect.height() >= 1) || !std::isfinite(rotation)) return nullptr;
    // Sizes are converted only once they are known to fit: a crop never
    // exceeds the pixel ceiling of an image.
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) ||
        !(rect.width() * rect.height() <= double(kMaxArchivedPixels)) ||
        !(rect.width() <= double(kMaxArchivedPixels)) || !(rect.height() <= double(kMaxArchivedPixels)))
        return nullptr;
    // Fractions are cut from the size but kept in the centre: a rect 100.7 wide gives 100 columns
    // around a middle of x + 50.35.
    const std::size_t w = std::size_t(rect.width()), h = std::size_t(rect.height());
    Pixels out = allocatePixels(w, h);
    if (!out) return nullptr;
    // The rect's middle in the source is paired with the middle of the crop, so for x 100 and
    // width 400 source column 300 goes with crop column 200. The angle is passed negated.
    vx::rotateWarpARGBFFFF(data_.get(), imageWidth_, imageHeight_, out.get(), w, h, -rotation,
                           rect.x() + rect.width() / 2, rect.y() + rect.height() / 2, rect.width() / 2,
                           rect.height() / 2);
    // The redraw reads colour only; the alpha lane carries nothing.
    float* p = out.get();
    vx::parallelRows(h, [&](std::size_t y) {
        float* row = p + y * w * 4;
        for (std::size_t x = 0; x < w; ++x) row[x * 4] = 0.0f;
    });
    auto result = copyNoData();
    result->setSize(w, h);
    result->data_ = std::move(out);
    return result;
}

// The caller owns the returned pixels, and *newSize gives their dimensions, or zero by zero when
// null is returned. The image's mode may be converted on the way, which is why this method is not
// const.
VXImage::Pixels VXImage::newDataFromRect(vx::Rect rect, vx::Size constrainedToSize, bool fitToSize, vx::Size* newSize,
                                         bool highQuality, bool forExport) {
    if (newSize) *newSize = {};
    if (!data_) return nullptr;
    const double cw = constrainedToSize.width, ch = constrainedToSize.height;
    double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const double W = double(imageWidth_), H = double(imageHeight_);

    // With rect, target and image all of one size no scaling is needed, and the rows are copied as
    // they stand, without a change of mode.
    if (w == cw && h == ch && W == cw && H == ch) {
        Pixels copy = allocatePixels(imageWidth_, imageHeight_);
        if (!copy) return nullptr;
        copyPixelRows(copy.get(), data_.get(), bytesPerRow_, imageHeight_);
        if (newSize) *newSize = {cw, ch};
        return copy;
    }

    // The rectangle is clamped to the image on every side; what is left
    // outside is never read.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return nullptr;
    // Cutting the left edge shortens the width by the same amount: x -10 and w 50 become 0 and 40.
    // On the right, x 80 and w 50 in an image 100 wide leave w 20.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > W) w -= x + w - W;
    if (y + h > H) h -= y + h - H;
    // A rect wholly outside the image has ended with a width or height of zero or less, and
    // returns null here.
    if (!(w > 0) || !(h > 0) || !(cw > 0) || !(ch > 0)) return nullptr;

    double sx, sy;
    // The cap at 1 means a cut-out is never enlarged. For 4000 × 3000 into 1000 × 1000 the scales
    // are 0.25 and about 0.333: fitToSize applies each on its own axis and gives 1000 × 1000,
    // otherwise the smaller serves both and gives 1000 × 750.
    if (fitToSize) {
        sx = std::min(cw / w, 1.0);
        sy = std::min(ch / h, 1.0);
    } else {
        sx = sy = std::min({cw / w, ch / h, 1.0});
    }
    const double x0 = x * sx, y0 = y * sy, w1 = w * sx, h1 = h * sy;
    // The scaled rect is widened to whole pixels, so the result can be one larger than the target:
    // a span from 0.5 to 100.5 becomes 0 to 101, which is 101 columns for a width of 100.
    const double ix = std::floor(x0), iy = std::floor(y0);
    const double outW = std::ceil(x0 + w1) - ix, outH = std::ceil(y0 + h1) - iy;
    if (!(outW >= 1) || !(outH >= 1)) return nullptr;
    const std::size_t ow = std::size_t(outW), oh = std::size_t(outH);
    // Allocated before the mode is converted, so running out of memory leaves the image's mode
    // untouched.
    Pixels out = allocatePixels(ow, oh);
    if (!out) return nullptr;

    const std::int32_t rememberedMode = mode_;
    if (forExport)
        convertToExportMode();
    else
        convertToPreviewMode();

    // At full size in both directions there is nothing to resample, so a high-quality request is
    // copied too.
    if (highQuality && (sx < 1 || sy < 1)) {
        // The offsets move the scaled rect's corner to the origin: with a scale of 0.25 and x 200,
        // tx is -50, and 0.25 * 200 - 50 is 0.
        const float a = float(sx), d = float(sy);
        const float tx = -a * float(x), ty = -d * float(y);
        vx::scaleWarpARGBFFFF(data_.get(), imageWidth_, imageHeight_, out.get(), ow, oh, a, d, tx, ty);
        clampUnit(out.get(), ow, oh);
    } else {
        // At full size, y counts up from the last stored row, so in an image of 100 rows y 10 and
        // height 20 start at row 70.
        const std::size_t firstRow = imageHeight_ - std::size_t(std::ceil(y0 + h1));
        const std::size_t column = std::size_t(ix);
        const std::size_t count = std::min<std::size_t>(ow, imageWidth_ - column);
        float* dst = out.get();
        const float* src = data_.get();
        vx::parallelRows(oh, [&](std::size_t r) {
            std::memcpy(dst + r * ow * 4, src + ((firstRow + r) * imageWidth_ + column) * 4, count * 16);
            // Columns past the right edge of the image are filled with zeros instead of being read
            // from the next row.
            if (count < ow) std::memset(dst + (r * ow + count) * 4, 0, (ow - count) * 16);
        });
    }
    if (newSize) *newSize = {outW, outH};
    if (rememberedMode == 0) convertToExportMode();
    return out;
}

std::shared_ptr<VXImage> VXImage::VXImageFromRect(vx::Rect rect, vx::Size constrainedToSize, bool fitToSize,
                                                  bool highQuality) {
    vx::Size outSize;
    Pixels pixels = newDataFromRect(rect, constrainedToSize, fitToSize, &outSize, highQuality, false);
    if (!pixels) return nullptr;
    return cutImageWithPixels(std::move(pixels), outSize);
}

// For a caller that gives up its image. The shared pointer is empty afterwards, and when the
// caller was the last owner of a whole-image cut the pixels move into the result, which saves a
// second full-size buffer.
std::shared_ptr<VXImage> VXImage::VXImageFromRectTakingImage(std::shared_ptr<VXImage>&& image, vx::Rect rect,
                                                             vx::Size constrainedToSize, bool fitToSize,
                                                             bool highQuality) {
    if (!image) return nullptr;
    const vx::Size size = image->size();
    // The cut-out kernel's own whole-image case, which would copy every pixel
    // of an image nobody else will read again.
    const bool whole = rect.width() == constrainedToSize.width && rect.height() == constrainedToSize.height &&
                       size == constrainedToSize;
    // Another owner could still read the pixels, so they may be moved only at a use count of 1.
    // Otherwise the normal cut is made first and the source let go after it.
    if (!whole || image.use_count() != 1 || !image->data_) {
        auto cut = image->VXImageFromRect(rect, constrainedToSize, fitToSize, highQuality);
        image.reset();
        return cut;
    }
    // The source keeps its description, which cutImageWithPixels reads, so it is released only
    // after that call.
    Pixels pixels = std::move(image->data_);
    auto cut = image->cutImageWithPixels(std::move(pixels), size);
    image.reset();
    return cut;
}

// Pairs ready pixels with this image's description. outSize must be the true size of pixels, since
// the row length is derived from it.
std::shared_ptr<VXImage> VXImage::cutImageWithPixels(Pixels pixels, vx::Size outSize) const {
    auto image = std::make_shared<VXImage>();
    image->data_ = std::move(pixels);
    image->imageWidth_ = std::uint64_t(outSize.width);
    image->imageHeight_ = std::uint64_t(outSize.height);
    image->bitsPerPixel_ = bitsPerPixel_;
    image->bitsPerComponent_ = bitsPerComponent_;
    image->bytesPerRow_ = image->bitsPerPixel_ * image->imageWidth_ / 8;
    image->camData_ = camData_;
    image->exifData_ = exifData_;
    image->type_ = type_;
    image->imageProperties_ = imageProperties_;
    image->originalBitsPerComponent_ = originalBitsPerComponent_;
    image->exportDepth_ = exportDepth_;
    image->originalAlphaInfo_ = originalAlphaInfo_;
    image->restoreAlpha_ = restoreAlpha_;
    image->colorSpaceType_ = colorSpaceType_;
    image->mode_ = 1;
    image->shareSwapPathOf(*this);
    image->colorSpace_ = colorSpace_ ? vx::ColorSpace::withICCProfile(colorSpace_->iccProfileRef()) : nullptr;
    image->originalColorSpace_ =
        originalColorSpace_ ? vx::ColorSpace::withICCProfile(originalColorSpace_->iccProfileRef()) : nullptr;
    image->convertToExportMode();
    return image;
}

std::shared_ptr<VXImage> VXImage::VXImageFromRectConstrainedToSizeHighQuality(vx::Rect rect,
                                                                              vx::Size constrainedToSize,
                                                                              bool highQuality) {
    return VXImageFromRect(rect, constrainedToSize, false, highQuality);
}

std::shared_ptr<VXImage> VXImage::VXImageConstrainedToSize(vx::Size size) {
    return VXImageFromRect(vx::Rect(0, 0, double(imageWidth_), double(imageHeight_)), size, false, true);
}

std::shared_ptr<vx::Bitmap> VXImage::CGImageFromRect(vx::Rect rect, vx::Size constrainedToSize, bool fitToSize,
                                                     bool highQuality, bool forExport) {
    vx::Size outSize;
    Pixels pixels = newDataFromRect(rect, constrainedToSize, fitToSize, &outSize, highQuality, forExport);
    if (!pixels) return nullptr;
    // The floats are turned into the bitmap's own samples here, so pixels may be freed on return.
    // A negative bit count becomes 0, which producerDepth raises to 8.
    return CreateCGImageFromDataF(pixels.get(), std::size_t(outSize.width), std::size_t(outSize.height),
                                  std::size_t(std::max<std::int64_t>(originalBitsPerComponent_, 0)), colorSpace_);
}

std::shared_ptr<vx::Bitmap> VXImage::CGImageFromRectConstrainedToSizeHighQuality(vx::Rect rect,
                                                                                 vx::Size constrainedToSize,
                                                                                 bool highQuality) {
    return CGImageFromRect(rect, constrainedToSize, false, highQuality, false);
}

std::shared_ptr<vx::Bitmap> VXImage::CGImageConstrainedToSize(vx::Size size) {
    return CGImageFromRect(vx::Rect(0, 0, double(imageWidth_), double(imageHeight_)), size, false, false, false);
}

namespace {

// Returns null for an empty size, a failed allocation or a row length that overflowed. The last is
// found by dividing back: 100 pixels of 3 × 16 bits give 600 bytes, and 600 / 100 is 6 again; a
// wrapped product would give less.
std::shared_ptr<vx::Bitmap> makeBitmap(std::size_t width, std::size_t height, std::size_t depth, std::size_t samples,
                                       std::uint32_t alphaInfo, std::shared_ptr<const vx::ColorSpace> colorSpace) {
    auto bitmap = std::make_shared<vx::Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerComponent = depth;
    bitmap->bitsPerPixel = depth * samples;
    bitmap->bytesPerRow = width * bitmap->bitsPerPixel / 8;
    bitmap->alphaInfo = alphaInfo;
    bitmap->floatComponents = depth == 32;
    bitmap->colorModel = vx::Bitmap::ColorModel::RGB;
    bitmap->colorSpace = std::move(colorSpace);
    if (width == 0 || height == 0 || bitmap->bytesPerRow / width != bitmap->bitsPerPixel / 8 || !bitmap->allocate())
        return nullptr;
    return bitmap;
}

// Reads lanes 1 to 3 and leaves out alpha in lane 0. A value of 0.5 becomes 128 in 8 bits (127.5 +
// 0.5) and 32767 in 16 bits (32767.5 cut); 1.0 gives 255 and 65535, so neither type overflows.
template <class T>
void writePixel(T* out, const float* in, std::size_t depth) {
    if constexpr (std::is_same_v<T, float>) {
        // Float samples keep values outside 0..1; no clamp is applied at this depth.
        out[0] = in[1];
        out[1] = in[2];
        out[2] = in[3];
    } else if constexpr (sizeof(T) == 1) {
        // To the nearest level: cut, an 8-bit result would sit half a level
        // below its 16-bit twin, and each 8-bit round trip would lose another half.
        out[0] = T(unit(in[1]) * 255.0f + 0.5f);
        out[1] = T(unit(in[2]) * 255.0f + 0.5f);
        out[2] = T(unit(in[3]) * 255.0f + 0.5f);
    } else {
        // Cut, as the render references hold it; a 16-bit level is far below what shows.
        out[0] = T(unit(in[1]) * 65535.0f);
        out[1] = T(unit(in[2]) * 65535.0f);
        out[2] = T(unit(in[3]) * 65535.0f);
    }
}

// The float ARGB row y of the picture, or null when it cannot be made;
// scratch holds width pixels for a source that makes its rows on the way.
using RowSource = std::function<const float*(std::size_t y, float* scratch)>;

// T must match depth, and opaque is the full value of T. The alpha sample is written as opaque
// whatever lane 0 holds, so a layout with alpha carries no transparency.
template <class T>
void fillRows(vx::Bitmap& bitmap, const RowSource& rows, std::size_t depth, std::size_t samples, bool alphaFirst,
              T opaque) {
    const std::size_t w = bitmap.width;
    std::uint8_t* base = bitmap.data.get();
    const std::size_t stride = bitmap.bytesPerRow;
    vx::parallelRows(bitmap.height, [&](std::size_t y) {
        // Each thread keeps its row between calls, so it can be wider than this picture and hold
        // old values; a source that uses it must write the whole row.
        thread_local std::vector<float> scratch;
        if (scratch.size() < w * 4) scratch.resize(w * 4);
        T* out = reinterpret_cast<T*>(base + y * stride);
        const float* in = rows(y, scratch.data());
        for (std::size_t x = 0; x < w; ++x, out += samples, in += 4) {
            if (samples == 4) {
                if (alphaFirst) {
                    out[0] = opaque;
                    writePixel(out + 1, in, depth);
                } else {
                    writePixel(out, in, depth);
                    out[3] = opaque;
                }
            } else {
                writePixel(out, in, depth);
            }
        }
    });
}

std::shared_ptr<vx::Bitmap> produceRows(const RowSource& rows, std::size_t width, std::size_t height, std::size_t depth,
                                        std::uint32_t alphaInfo, std::shared_ptr<const vx::ColorSpace> colorSpace) {
    // Must come first, since the bitmap's layout and the switch below both rely on a depth of 8,
    // 16 or 32.
    depth = producerDepth(depth);
    const std::size_t samples = alphaInfo == vx::kAlphaNone ? 3 : 4;
    auto bitmap = makeBitmap(width, height, depth, samples, alphaInfo, std::move(colorSpace));
    if (!bitmap) return nullptr;
    const bool first = vx::alphaComesFirst(alphaInfo);
    switch (depth) {
    case 8: fillRows<std::uint8_t>(*bitmap, rows, depth, samples, first, 255); break;
    case 16: fillRows<std::uint16_t>(*bitmap, rows, depth, samples, first, 65535); break;
    default: fillRows<float>(*bitmap, rows, depth, samples, first, 1.0f); break;
    }
    return bitmap;
}

// Rows point straight into data, so scratch stays unused. data must hold width * height * 4
// floats.
std::shared_ptr<vx::Bitmap> produce(const float* data, std::size_t width, std::size_t height, std::size_t depth,
                                    std::uint32_t alphaInfo, std::shared_ptr<const vx::ColorSpace> colorSpace) {
    if (!data) return nullptr;
    return produceRows([&](std::size_t y, float*) { return data + y * width * 4; }, width, height, depth, alphaInfo,
                       std::move(colorSpace));
}

}  // namespace

std::shared_ptr<vx::Bitmap> VXImage::CGImage() const {
    if (!data_) return nullptr;
    return CreateCGImageFromDataF(data_.get(), imageWidth_, imageHeight_, 8, colorSpace_);
}

std::shared_ptr<vx::Bitmap> VXImage::exportBitmap() const { return exportBitmapInColorSpace(colorSpaceType_); }

std::shared_ptr<vx::Bitmap> VXImage::exportBitmapInColorSpace(VXExportColorSpace type) const {
    std::shared_ptr<const vx::ColorSpace> target;
    switch (type) {
    case VXExportColorSpace::SRGB: target = vx::ColorSpace::sRGB(); break;
    case VXExportColorSpace::AdobeRGB: target = vx::ColorSpace::adobeRGB1998(); break;
    case VXExportColorSpace::ProPhoto: target = vx::ColorSpace::proPhoto(); break;
    default: {
        // The working space, for its own name and for any number without one.
        if (!data_) return nullptr;
        // With alpha to restore, the depth comes from originalBitsPerComponent_ and not from
        // exportDepth_, unlike the converted spaces below.
        if (restoreAlpha_)
            return CreateCGImageFromDataFAlpha(data_.get(), imageWidth_, imageHeight_,
                                               std::size_t(std::max<std::int64_t>(originalBitsPerComponent_, 0)),
                                               originalAlphaInfo_, colorSpace_);
        return CreateCGImageFromDataF(data_.get(), imageWidth_, imageHeight_, std::size_t(exportDepth_), colorSpace_);
    }
    }
    if (!data_ || !target || !colorSpace_) return nullptr;
    const std::size_t w = imageWidth_;
    const float* in = data_.get();
    // One pass: each row is converted into a row of scratch and written out
    // at the export depth, with no float copy of the whole picture. Between
    // matrix/curve profiles (every space written here) the tabulated
    // conversion; the colour library's transform for any other.
    RowSource rows;
    const auto fast = vx::MatrixShaperTransform::create(*colorSpace_, *target);
    // Declared out here because the row source refers to it, and produceRows runs that only at the
    // end.
    std::optional<vx::ColorTransform> general;
    if (fast) {
        rows = [&](std::size_t y, float* row) -> const float* {
            fast->apply(in + y * w * 4, row, w);
            return row;
        };
    } else {
        auto transform = vx::ColorTransform::create(*colorSpace_, vx::PixelLayout::argbFloatSkipFirst(), *target,
                                                    vx::PixelLayout::argbFloatSkipFirst());
        if (!transform) {
            VX_LOG_ERROR("%s", transform.error().localizedDescription().c_str());
            return nullptr;
        }
        general = std::move(*transform);
        rows = [&](std::size_t y, float* row) -> const float* {
            // The scratch row can still hold an earlier row, and the clamp below reads all four
            // lanes, so a lane the transform does not write must start at 0.
            std::memset(row, 0, w * 16);
            general->apply(in + y * w * 4, row, w);
            // Matters for a depth of 32, where writePixel does not clamp.
            for (std::size_t i = 0; i < w * 4; ++i) row[i] = unit(row[i]);
            return row;
        };
    }
    return produceRows(rows, imageWidth_, imageHeight_, std::size_t(exportDepth_),
                       restoreAlpha_ ? originalAlphaInfo_ : vx::kAlphaNone, target);
}

std::shared_ptr<vx::Bitmap> VXImage::CreateCGImageFromDataF(const float* data, std::size_t width, std::size_t height,
                                                            std::size_t depth,
                                                            std::shared_ptr<const vx::ColorSpace> colorSpace) {
    return produce(data, width, height, depth, vx::kAlphaNone, std::move(colorSpace));
}

std::shared_ptr<vx::Bitmap> VXImage::CreateCGImageFromDataFAlpha(const float* data, std::size_t width,
                                                                 std::size_t height, std::size_t depth,
                                                                 std::uint32_t alphaInfo,
                                                                 std::shared_ptr<const vx::ColorSpace> colorSpace) {
    return produce(data, width, height, depth, alphaInfo, std::move(colorSpace));
}
