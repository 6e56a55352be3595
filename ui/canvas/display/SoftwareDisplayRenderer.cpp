#include "ui/canvas/display/SoftwareDisplayRenderer.h"

#include "platform/Parallel.h"
#include "ui/canvas/display/ColorCube.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vx::ui {

namespace {

// The nearest texel of a fragment centre: floor((i + 0.5) / extent · size), in
// single precision as the texture unit does it, clamped to the edge.
std::vector<std::uint32_t> nearestTexels(int extent, std::uint64_t size) {
    std::vector<std::uint32_t> texel(std::size_t(std::max(extent, 0)));
    for (int i = 0; i < extent; ++i) {
        const float t = (float(i) + 0.5f) / float(extent);
        const float x = std::floor(t * float(size));
        texel[std::size_t(i)] = std::uint32_t(std::clamp(x, 0.0f, float(size - 1)));
    }
    return texel;
}

constexpr std::uint32_t kOutside = ~std::uint32_t(0);

// The texel under each pixel centre of a layer extent over which the image
// spans [start, start + length): floor(t · size) for t = (i + 0.5 − start) /
// length, in single precision as the texture unit interpolates it, clamped to
// the edge; kOutside for a centre the image does not cover.
std::vector<std::uint32_t> placedTexels(int extent, double start, double length, std::uint64_t size) {
    std::vector<std::uint32_t> texel(std::size_t(std::max(extent, 0)), kOutside);
    for (int i = 0; i < extent; ++i) {
        const double centre = double(i) + 0.5;
        if (!(centre > start && centre < start + length)) continue;
        const float t = float((centre - start) / length);
        const float x = std::floor(t * float(size));
        texel[std::size_t(i)] = std::uint32_t(std::clamp(x, 0.0f, float(size - 1)));
    }
    return texel;
}

}  // namespace

QImage SoftwareDisplayRenderer::render(VXImageDisplayLayer& layer, QSize layerPixels) {
    QImage target(layerPixels, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) return target;
    renderInto(layer, layer.colorCube(), target);
    return target;
}

void SoftwareDisplayRenderer::renderInto(VXImageDisplayLayer& layer, const std::shared_ptr<const ColorCube>& cube,
                                         QImage& target) {
    const int w = target.width(), h = target.height();
    const std::size_t bytesPerRow = std::size_t(target.bytesPerLine());
    std::uint8_t* bits = target.bits();
    if (!bits) return;
    // Every pixel the image does not cover is cleared, row by row in the same
    // loop: a target just made is memory never touched, and each row's first
    // touch is shared out with the copying rather than made by one thread.
    auto row = [&](int y) { return reinterpret_cast<std::uint32_t*>(bits + std::size_t(y) * bytesPerRow); };
    const std::uint32_t* texture = layer.displayTexels(cube);
    if (!layer.image() || !texture) {
        parallelRows(std::size_t(h), [&](std::size_t y) { std::fill_n(row(int(y)), w, 0u); });
        return;
    }
    const std::uint64_t texW = layer.textureWidth(), texH = layer.textureHeight();
    if (const auto& content = layer.contentRect()) {
        const QRectF c = *content;
        const bool empty = !(c.width() > 0) || !(c.height() > 0);
        const auto columns =
            empty ? std::vector<std::uint32_t>(std::size_t(w), kOutside) : placedTexels(w, c.x(), c.width(), texW);
        // Rows from the layer's top; the rectangle's origin is at its bottom.
        const auto rows = empty ? std::vector<std::uint32_t>(std::size_t(h), kOutside)
                                : placedTexels(h, h - c.y() - c.height(), c.height(), texH);
        parallelRows(std::size_t(h), [&](std::size_t y) {
            std::uint32_t* out = row(int(y));
            if (rows[y] == kOutside) {
                std::fill_n(out, w, 0u);
                return;
            }
            const std::uint32_t* src = texture + std::size_t(rows[y]) * texW;
            for (int x = 0; x < w; ++x) {
                const std::uint32_t column = columns[std::size_t(x)];
                out[x] = column == kOutside ? 0u : src[column];
            }
        });
        return;
    }
    const QRect vp = layer.viewport(target.size());
    // The viewport's origin is at the bottom left; the target's top row is first.
    const int top = h - vp.y() - vp.height();
    const auto columns = nearestTexels(vp.width(), texW);
    const auto rows = nearestTexels(vp.height(), texH);
    const int x0 = std::clamp(vp.x(), 0, w), x1 = std::clamp(vp.x() + vp.width(), x0, w);
    const int y0 = std::clamp(top, 0, h), y1 = std::clamp(top + vp.height(), y0, h);
    parallelRows(std::size_t(h), [&](std::size_t k) {
        const int y = int(k);
        std::uint32_t* out = row(y);
        if (y < y0 || y >= y1 || x0 >= x1) {
            std::fill_n(out, w, 0u);
            return;
        }
        const std::uint32_t* src = texture + std::size_t(rows[std::size_t(y - top)]) * texW;
        std::fill_n(out, x0, 0u);
        // The cube's alpha is 255, so the words are premultiplied already.
        for (int x = x0; x < x1; ++x) out[x] = src[columns[std::size_t(x - vp.x())]];
        std::fill_n(out + x1, w - x1, 0u);
    });
}

}  // namespace vx::ui
