// The GL canvas against the software canvas, as a user sees them: a noisy
// photo with one-pixel detail opened fitted in canvases of 1280 x 800, 801
// and 802 (and 802 reached by a resize from 800), brought to 100 % by the
// actual-size command, panned, then zoomed in and out; before any preview, so the
// whole-photo picture is what shows. Prints the largest and the mean
// difference over the photo (levels of 255, any channel) and the share of
// its pixels more than 4 levels apart. Runs on an X display:
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/canvas_pixel_grid [PHOTO]
// PHOTO (any picture Qt reads) is enlarged to 3000 x 2000 and given noise;
// without it the photo is made of noise.
#include "engine/VXImage.h"
#include "platform/MainQueue.h"
#include "platform/qt/QtMainQueueDriver.h"
#include "ui/canvas/CanvasPicture.h"
#include "ui/canvas/VXImageView.h"
#include "ui/canvas/VXImageViewDelegate.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/display/CanvasGLSurface.h"
#include "ui/canvas/display/DisplayRendererChoice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vx::canvas;
using Kind = vx::ui::DisplayRendererChoice::Kind;

namespace {

// Drives one photo through the same list of steps on a GL canvas and on a software canvas, then
// prints how far the grabbed images differ. For each list, a run opens its own widget, applies the
// steps in order, lets events run after each one and keeps an image and the photo's visible area.
// The second list is also measured against bilinear references computed on the CPU from the
// picture the GL run shows. Steps build on one another, so their order is part of the test.
constexpr int kPhotoWidth = 3000, kPhotoHeight = 2000;

// Builds the photo in memory as four floats per pixel, a constant 1 first and then red, green and
// blue from 0 to 1. A path that Qt cannot read leaves the base image null, which gives the same
// pure noise as no path at all.
std::shared_ptr<VXImage> makePhoto(const char* path) {
    QImage base;
    if (path) base = QImage(QString::fromLocal8Bit(path));
    if (!base.isNull())
        base = base.convertToFormat(QImage::Format_RGB32)
                   .scaled(kPhotoWidth, kPhotoHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The fixed seed gives the same noise on each run of one build, so its figures can be compared
    // between runs.
    std::mt19937 rng(83);
    std::normal_distribution<float> noise(0, 12);
    std::uniform_real_distribution<float> uniform(0, 1);
    auto image = std::make_shared<VXImage>(kPhotoWidth, kPhotoHeight);
    float* p = image->data();
    for (int y = 0; y < kPhotoHeight; ++y) {
        const auto* row = base.isNull() ? nullptr : reinterpret_cast<const QRgb*>(base.constScanLine(y));
        for (int x = 0; x < kPhotoWidth; ++x, p += 4) {
            p[0] = 1;
            const QRgb c = row ? row[x] : 0;
            const float rgb[3] = {float(qRed(c)), float(qGreen(c)), float(qBlue(c))};
            for (int k = 0; k < 3; ++k) {
                const float v = row ? rgb[k] + noise(rng) : 255 * uniform(rng);
                // Noise can push a channel out of range, so it is clamped before scaling: 250 + 12
                // = 262 becomes 255 and is stored as 1.
                p[1 + k] = std::clamp(v, 0.0f, 255.0f) / 255;
            }
        }
    }
    return image;
}

// Feeds the canvas the finished photo and ignores its other notifications, so the steps alone
// change what is shown.
class PhotoDelegate : public VXImageViewDelegate {
public:
    explicit PhotoDelegate(std::shared_ptr<VXImage> photo) : photo_(std::move(photo)) {}
    void imageViewDidUpdateRegionScale(VXImageView*, vx::Rect, double) override {}
    void imageViewGenerateNewPreview(VXImageView*, PreviewApply) override {}
    void imageViewDidReceiveRightClickInsidePreview(VXImageView*, const CanvasPointerEvent&, bool) override {}
    void imageViewDidDrawAtRelatedPointPressure(VXImageView*, vx::Point, double) override {}
    void imageViewDidBeginDrawing(VXImageView*) override {}
    void imageViewDidEndDrawing(VXImageView*) override {}
    void imageViewDidActionClickAtPointContextInfo(VXImageView*, vx::Point, const std::shared_ptr<void>&) override {}
    void imageViewDidModifyCropDescription(VXImageView*, const std::shared_ptr<VXCropDescription>&) override {}
    // The requested rectangle and size are ignored: each request gets the whole photo, shared and
    // not copied.
    std::shared_ptr<VXImage> imageViewTileForRectSizeOriginalSource(VXImageView*, vx::Rect, vx::Size, bool) override {
        return photo_;
    }
    std::shared_ptr<VXImage> originalPreviewImageForImageView(VXImageView*) override { return nullptr; }
    CanvasCursor cursorForDrawingInImageView(VXImageView*) override { return {}; }
    double brushRadiusForDrawingInImageView(VXImageView*) override { return 10; }
    // No preview: the whole-photo picture stays what is shown.
    bool canSchedulePreviewRequestForImageView(VXImageView*) override { return false; }

private:
    std::shared_ptr<VXImage> photo_;
};

// The canvas's picture as an exact bilinear filter shows it on the widget's
// pixels (at a pixel ratio of 1), the photo's lower-left corner moved from
// the layer's by `shift` whole pixels after rounding down: what both
// renderers approximate.
QImage exactBilinear(const VXImageViewWidget& widget, const CanvasPicture& picture, QPoint shift) {
    const vx::Rect f = widget.core().croppedImageLayer()->frame();
    // The same 0.999 factor as in the upload wait of the step runner, so both pick the same level
    // for a given frame.
    const QImage& level = picture.levelForSize(f.width() * 0.999, f.height() * 0.999);
    // The layer's y counts up from the bottom and image rows count down from the top. In a widget
    // 800 high, a frame at y = 10.4 has its lower edge at row 790, or 789 with a shift of 1.
    const double left = std::floor(f.x()) + shift.x(), bottom = widget.height() - (std::floor(f.y()) + shift.y());
    // Widget pixels per level pixel: a frame 1500 wide showing a level 3000 wide gives 0.5.
    const double sx = f.width() / level.width(), sy = f.height() / level.height();
    QImage out(widget.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    const int lw = level.width(), lh = level.height();
    for (int y = 0; y < out.height(); ++y) {
        // Maps the centre of a widget row to a level row, measured from the photo's lower edge.
        // With sy = 1, bottom = 790 and lh = 2000, row 789 gives 2000 - 0.5 - 0.5 = 1999, exactly
        // the last row.
        const double v = lh - (bottom - (y + 0.5)) / sy - 0.5;
        const int v0 = int(std::floor(v));
        const double fv = v - v0;
        // Clamping repeats the edge rows. Rows outside the photo therefore get edge colours too,
        // and a comparison has to stay within the photo's area.
        const int r0 = std::clamp(v0, 0, lh - 1), r1 = std::clamp(v0 + 1, 0, lh - 1);
        const auto* row0 = reinterpret_cast<const QRgb*>(level.constScanLine(r0));
        const auto* row1 = reinterpret_cast<const QRgb*>(level.constScanLine(r1));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const double u = (x + 0.5 - left) / sx - 0.5;
            // Rounding down keeps the weight from 0 to 1 left of the first centre as well: -0.3
            // gives column -1 and weight 0.7, where a plain cast would give column 0 and weight
            // -0.3.
            const int u0 = int(std::floor(u));
            const double fu = u - u0;
            const int c0 = std::clamp(u0, 0, lw - 1), c1 = std::clamp(u0 + 1, 0, lw - 1);
            // Blends one channel along both rows, then between them, and rounds only at the end.
            // With fu = 0.25, neighbours of 100 and 200 give 125.
            auto mix = [&](int (*channel)(QRgb)) {
                const double top = channel(row0[c0]) * (1 - fu) + channel(row0[c1]) * fu;
                const double low = channel(row1[c0]) * (1 - fu) + channel(row1[c1]) * fu;
                return int(std::lround(top * (1 - fv) + low * fv));
            };
            dst[x] = qRgb(mix(qRed), mix(qGreen), mix(qBlue));
        }
    }
    return out;
}

// Keeps polling until the time is up, even when no events are waiting, so timers and animations
// get real time to advance. The 10 is the limit in milliseconds for one call, not for the whole
// wait.
void runEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One named action; it starts from whatever state the step before it left in the widget.
struct Step {
    std::string name;
    std::function<void(VXImageViewWidget&)> act;
};

// Runs the steps on a canvas of `kind`, grabbing the photo area after each.
std::vector<QImage> shots(Kind kind, const std::shared_ptr<VXImage>& photo, QSize size, const std::vector<Step>& steps,
                          std::vector<QRect>* photoRects, std::vector<std::vector<QImage>>* references = nullptr) {
    // Declared before the widget, so it is destroyed after it; the widget's core is handed a plain
    // pointer to it.
    PhotoDelegate delegate(photo);
    VXImageViewWidget widget(nullptr, kind);
    widget.resize(size);
    widget.core().setDelegate(&delegate);
    widget.core().setShadowDisabled(true);
    widget.show();
    // Lets the window appear, and a GL surface set itself up, before the photo is configured.
    runEventsFor(300);
    widget.core().configureForImageSize({double(kPhotoWidth), double(kPhotoHeight)}, nullptr);
    widget.core().fitToScreenAnimated(false);
    runEventsFor(200);
    std::vector<QImage> out;
    for (const Step& step : steps) {
        step.act(widget);
        // Past the zoom animation, the picture built and, on GL, uploaded.
        runEventsFor(400);
        // Null when the widget does not draw through the GL surface; the upload wait is then
        // skipped and the widget itself is grabbed.
        auto* surface = dynamic_cast<CanvasGLSurface*>(widget.glSurface());
        const auto picture = widget.core().croppedImageLayer()->contents();
        if (surface && surface->textures() && picture) {
            // The level shown, on the GPU.
            const vx::Rect f = widget.core().croppedImageLayer()->frame();
            const QImage& level = picture->levelForSize(f.width() * 0.999, f.height() * 0.999);
            // The level's index is its distance from the first level. This relies on the returned
            // reference pointing into that array, so binding it to a copy would break the
            // subtraction.
            const std::size_t index = std::size_t(&level - picture->levels().data());
            // Each round asks for another frame and gives it 10 ms. After 400 rounds, about 4
            // seconds, the wait ends and the image is grabbed whatever has been uploaded.
            for (int i = 0; i < 400 && !surface->textures()->isUploaded(picture.get(), index); ++i) {
                surface->update();
                runEventsFor(10);
            }
        }
        out.push_back(
            (surface ? surface->grabFramebuffer() : widget.grab().toImage()).convertToFormat(QImage::Format_RGB32));
        // The corner on either whole pixel around the layer's, on each axis.
        if (references && picture) {
            references->emplace_back();
            for (const QPoint shift : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                references->back().push_back(exactBilinear(widget, *picture, shift));
        }
        const vx::Rect f = widget.core().croppedImageLayer()->frame();
        // Mapped to widget coordinates, where y grows downwards. Edges are then rounded inwards:
        // left 10.4 and right 50.6 keep columns 11 to 49, since a QRect built from two points
        // includes both.
        const QRectF r = widget.surface().logicalToWidget().mapRect(QRectF(f.x(), f.y(), f.width(), f.height()));
        // The whole pixels inside the photo's frame.
        const QRect inside(QPoint(int(std::ceil(r.left())), int(std::ceil(r.top()))),
                           QPoint(int(std::floor(r.right())) - 1, int(std::floor(r.bottom())) - 1));
        // A zoomed photo reaches past the widget, and the pixel loops must stay within the image:
        // columns -860 to 2139 become 0 to 1279 in a widget 1280 wide.
        photoRects->push_back(inside.intersected(QRect(QPoint(0, 0), widget.size())));
        // Only a warning: the run goes on, and its figures then compare software with software.
        if (kind == Kind::GL && !widget.usesGL()) std::fprintf(stderr, "the GL canvas fell back to software\n");
    }
    widget.core().setDelegate(nullptr);
    return out;
}

// A quick score for ranking references: it samples every third pixel on both axes and adds the
// three channels without averaging them, so differences of 1, 2 and 3 count as 6. An empty area
// gives 0.
double meanDifference(const QImage& a, const QImage& b, const QRect& area) {
    double sum = 0;
    long count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3, ++count) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return count ? sum / double(count) : 0;
}

// The reference that lines up best with `shot`.
const QImage& closest(const QImage& shot, const std::vector<QImage>& references, const QRect& area) {
    // Needs at least one reference, and a tie keeps the earlier one. The result refers into the
    // caller's vector, which must outlive its use.
    std::size_t best = 0;
    for (std::size_t i = 1; i < references.size(); ++i)
        if (meanDifference(shot, references[i], area) < meanDifference(shot, references[best], area)) best = i;
    return references[best];
}

void compare(const std::string& name, const QImage& gl, const QImage& software, const QRect& area) {
    // An empty area would also leave the pixel count at 0 for the divisions below.
    if (gl.size() != software.size() || area.isEmpty()) {
        std::printf("%-44s  sizes differ or no photo\n", name.c_str());
        return;
    }
    int worst = 0;
    double sum = 0;
    long over = 0, count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = gl.pixel(x, y), b = software.pixel(x, y);
            const int d[3] = {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))};
            // The largest and the over-4 figures use the worst channel, the mean uses all three: a
            // pixel off by (6, 0, 0) counts as 6, is over 4, and adds 2 to the mean.
            const int m = std::max({d[0], d[1], d[2]});
            worst = std::max(worst, m);
            sum += (d[0] + d[1] + d[2]) / 3.0;
            over += m > 4;
            ++count;
        }
    std::printf("%-44s  largest %3d  mean %6.3f  over 4: %6.2f %%  (%dx%d photo pixels)\n", name.c_str(), worst,
                sum / double(count), 100.0 * double(over) / double(count), area.width(), area.height());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vx::QtMainQueueDriver driver;
    if (!vx::ui::DisplayRendererChoice::glAvailable()) {
        std::fprintf(stderr, "no desktop GL context on this display\n");
        return 1;
    }
    const auto photo = makePhoto(argc > 1 ? argv[1] : nullptr);
    auto actual = [](VXImageViewWidget& w) { w.core().actualSize(); };
    // A trackpad pans by fractions of a point.
    const std::vector<Step> atHundred = {
        {"at 100 %", actual},
        {"at 100 %, panned by (2.4, 1.3) pt",
         [](VXImageViewWidget& w) {
             w.core().scrollWheel({2.4, 1.3});
         }},
    };
    // For a centred photo 2000 high, an even height puts the edge on a whole point and an odd one
    // on a half: (800 - 2000) / 2 = -600, but (801 - 2000) / 2 = -599.5.
    for (const int height : {800, 801, 802}) {
        std::vector<QRect> rectsGL, rectsSoftware;
        const auto gl = shots(Kind::GL, photo, {1280, height}, atHundred, &rectsGL);
        const auto sw = shots(Kind::Software, photo, {1280, height}, atHundred, &rectsSoftware);
        for (std::size_t i = 0; i < atHundred.size(); ++i)
            compare("1280x" + std::to_string(height) + " " + atHundred[i].name, gl[i], sw[i], rectsGL[i]);
    }
    // These run on one widget without a reset, so "zoomed in twice" is one more zoom on top of the
    // step before it.
    const std::vector<Step> resized = {
        {"1280x800 at 100 %", actual},
        {"1280x802 after a resize from 800", [](VXImageViewWidget& w) { w.resize(1280, 802); }},
        {"1279x801 after a resize", [](VXImageViewWidget& w) { w.resize(1279, 801); }},
        {"zoomed in once", [](VXImageViewWidget& w) { w.core().zoomIn(); }},
        {"zoomed in twice", [](VXImageViewWidget& w) { w.core().zoomIn(); }},
        {"back to 100 %", actual},
        {"zoomed out once", [](VXImageViewWidget& w) { w.core().zoomOut(); }},
        {"zoomed out twice", [](VXImageViewWidget& w) { w.core().zoomOut(); }},
        {"zoomed out three times", [](VXImageViewWidget& w) { w.core().zoomOut(); }},
        {"fitted", [](VXImageViewWidget& w) { w.core().fitToScreenAnimated(false); }},
    };
    std::vector<QRect> rectsGL, rectsSoftware;
    std::vector<std::vector<QImage>> references;
    // Only the GL run makes references; the software images are measured against the same ones,
    // over the GL run's photo areas.
    const auto gl = shots(Kind::GL, photo, {1280, 800}, resized, &rectsGL, &references);
    const auto sw = shots(Kind::Software, photo, {1280, 800}, resized, &rectsSoftware);
    for (std::size_t i = 0; i < resized.size(); ++i) compare(resized[i].name, gl[i], sw[i], rectsGL[i]);
    std::printf(
        "\nEach against an exact bilinear filter of the picture (on the whole pixels it lines up with best):\n");
    for (std::size_t i = 0; i < resized.size() && i < references.size(); ++i) {
        // Each renderer picks its own best reference, so a whole-pixel offset between the two
        // shows in the direct comparison above but not here.
        compare("GL, " + resized[i].name, gl[i], closest(gl[i], references[i], rectsGL[i]), rectsGL[i]);
        compare("software, " + resized[i].name, sw[i], closest(sw[i], references[i], rectsGL[i]), rectsGL[i]);
    }
    // The differences are printed to be read and do not affect the exit code.
    return 0;
}
