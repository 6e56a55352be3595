// The display layer's costs: a 3840 × 2160 preview made ready for display
// (float to byte, once per image), the 128³ colour cube (once per display
// profile), a 4K frame drawn by the software renderer, and a 6000 × 4000
// whole-image picture converted to display colours. Wall-clock times.
#include <benchmark/benchmark.h>

#include "engine/VXImage.h"
#include "platform/ColorSpace.h"
#include "ui/canvas/display/ColorCube.h"
#include "ui/canvas/display/DisplayColorMapping.h"
#include "ui/canvas/display/SoftwareDisplayRenderer.h"
#include "ui/canvas/display/VXImageDisplayLayer.h"

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kWidth = 3840, kHeight = 2160;

// Photo-like content: smooth colour fields with a little grain, so the cube is
// walked as a photograph walks it.
std::shared_ptr<VXImage> preview(std::size_t w = kWidth, std::size_t h = kHeight) {
    auto image = std::make_shared<VXImage>(w, h);
    float* p = image->data();
    std::uint32_t seed = 12345;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x, p += 4) {
            seed = seed * 1664525u + 1013904223u;
            const float grain = (float(seed >> 24) - 128.0f) / (128.0f * 255.0f) * 3.0f;
            p[0] = 1;
            p[1] = float(x) / float(w) + grain;
            p[2] = float(y) / float(h) + grain;
            p[3] = 0.5f + 0.45f * std::sin(float(x) / 90.0f) * std::cos(float(y) / 130.0f) + grain;
        }
    return image;
}

std::shared_ptr<const vx::ui::ColorCube> displayCube() {
    static auto cube = *vx::ui::ColorCube::create(VXImage::imageColorSpace()->iccProfile(),
                                                  vx::ColorSpace::adobeRGB1998()->iccProfile());
    return cube;
}

void BM_PrepareTextureBuffer4K(benchmark::State& state) {
    auto image = preview();
    auto* buffer = static_cast<std::uint8_t*>(std::aligned_alloc(16, kWidth * kHeight * 4));
    for (auto _ : state) {
        vx::ui::VXImageDisplayLayer::prepareTextureBuffer(image->data(), kWidth, kHeight, buffer);
        benchmark::DoNotOptimize(buffer[0]);
    }
    std::free(buffer);
    state.SetItemsProcessed(std::int64_t(state.iterations() * kWidth * kHeight));
}
BENCHMARK(BM_PrepareTextureBuffer4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// setImage as the canvas calls it: a new image object each time, the buffer reused.
void BM_SetImage4K(benchmark::State& state) {
    auto a = preview(), b = preview();
    vx::ui::VXImageDisplayLayer layer;
    layer.setColorCube(displayCube());
    bool flip = false;
    for (auto _ : state) {
        layer.setImage((flip = !flip) ? a : b);
        benchmark::DoNotOptimize(layer.textureBuffer());
    }
}
BENCHMARK(BM_SetImage4K)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildColorCube128(benchmark::State& state) {
    const auto& working = VXImage::imageColorSpace()->iccProfile();
    const auto& display = vx::ColorSpace::adobeRGB1998()->iccProfile();
    for (auto _ : state) {
        auto cube = vx::ui::ColorCube::create(working, display);
        benchmark::DoNotOptimize(cube.ok());
    }
}
BENCHMARK(BM_BuildColorCube128)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first frame of a new image: every texel through the cube, then drawn.
void BM_SoftwareRender4KFirstFrame(benchmark::State& state) {
    auto a = preview(), b = preview();
    vx::ui::VXImageDisplayLayer layer;
    layer.setColorCube(displayCube());
    QImage target(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        layer.setImage((flip = !flip) ? a : b);
        state.ResumeTiming();
        vx::ui::SoftwareDisplayRenderer::renderInto(layer, displayCube(), target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_SoftwareRender4KFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A redraw of the same image (the canvas panned or repainted).
void BM_SoftwareRender4KRedraw(benchmark::State& state) {
    vx::ui::VXImageDisplayLayer layer;
    layer.setColorCube(displayCube());
    layer.setImage(preview());
    QImage target(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    vx::ui::SoftwareDisplayRenderer::renderInto(layer, displayCube(), target);  // the texels' colours, once
    for (auto _ : state) {
        vx::ui::SoftwareDisplayRenderer::renderInto(layer, displayCube(), target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_SoftwareRender4KRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PictureInDisplaySpace6000x4000(benchmark::State& state) {
    QImage picture(6000, 4000, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* p = picture.scanLine(y);
        for (int x = 0; x < picture.width() * 3; ++x) p[x] = std::uint8_t((x * 7 + y * 3) & 0xff);
    }
    for (auto _ : state) {
        QImage shown = vx::ui::DisplayColorMapping::pictureInDisplaySpace(picture, *displayCube());
        benchmark::DoNotOptimize(shown.constBits());
    }
}
BENCHMARK(BM_PictureInDisplaySpace6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
