// Screens of the bars around the canvas: the crop bar and its two popovers,
// the camera-data info bar (with and without the zoom attention), the
// histogram panel in each of its five display types, and the zone bar.
#include "engine/VXCropDescription.h"
#include "engine/VXImage.h"
#include "tools/screens/ScreenRegistry.h"
#include "ui/canvas/bars/VXExifInfoBarController.h"
#include "ui/canvas/bars/VXHistogramView.h"
#include "ui/canvas/bars/VXHistogramViewController.h"
#include "ui/canvas/bars/VXNumbersBarCell.h"
#include "ui/canvas/bars/VXNumbersBarView.h"
#include "ui/canvas/crop/VXCropBarController.h"
#include "ui/canvas/crop/VXCropRatioViewController.h"
#include "ui/toolkit/buttons/VXButton.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>

using namespace vx::ui;
using vx::screens::ScreenRegistry;

namespace {

// A plain dark board that owns the controllers of what it shows.
std::unique_ptr<VXView> board(int w, int h) {
    auto b = std::make_unique<VXView>();
    b->resize(w, h);
    b->setBackgroundColor(QColor(46, 46, 46));
    return b;
}

std::unique_ptr<QWidget> cropBarScreen() {
    auto b = board(1202, 36);
    auto* bar = new VXCropBarController;
    bar->setParent(b.get());
    bar->view()->setParent(b.get());
    bar->view()->setGeometry(0, 0, 1202, 36);
    // The crop keeps 10 % of the image free on each side: 600 of 6000 and 400 of 4000. Its 4800 x
    // 3200 is 3:2, in agreement with the aspect ratio set below, so change the two together.
    auto d = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({6000, 4000}));
    d->setCropRect({600, 400, 4800, 3200});
    d->setAspectRatio({3, 2});
    // Degrees to radians: 7.25 becomes about 0.1265.
    d->setRotation(7.25 / 180 * 3.141592653589793);
    d->setGuidesType(1);
    // Handed over last, so the bar receives a description that is already complete.
    bar->setCropDescription(d);
    return b;
}

// One description serves both kinds of popover: it carries a ratio and a guides type, and the
// controller picks its item from it.
std::unique_ptr<QWidget> cropPopoverScreen(bool ratio) {
    auto controller = ratio ? VXCropRatioViewController::cropViewControllerForRatioWithHadler(nullptr)
                            : VXCropRatioViewController::cropViewControllerForGuidesWithHadler(nullptr);
    VXCropDescription d;
    d.setAspectRatio({16, 9});
    d.setGuidesType(0);
    // The description is a local, so this pointer is valid only until the function returns.
    controller->selectItemAccordingToCropDescription(&d);
    // The view has to be loaded before its size can be read, and the board is then made exactly as
    // large.
    QWidget* content = controller->loadedView();
    auto b = board(content->width(), content->height());
    content->setParent(b.get());
    content->move(0, 0);
    // Ownership moves from the unique_ptr to the board. Without the release the controller would
    // be destroyed on return, while its view is still on the board.
    controller.release()->setParent(b.get());
    return b;
}

std::unique_ptr<QWidget> infoBarScreen(bool attention) {
    auto b = board(1202, 36);
    auto* bar = new VXExifInfoBarController;
    bar->setParent(b.get());
    // Captured by value, because the bar may ask again after this function has returned.
    bar->setChangedSettingsProvider([attention] { return attention; });
    bar->view()->setParent(b.get());
    bar->view()->setGeometry(0, 0, 1202, 36);
    bar->presentImageValues(VXExifInfoBarModel::ImageData{ExifData{400, 1.0f / 250, 5.6f, 35}, 14, 6000, 4000});
    bar->setZoom(attention ? 50 : 100);
    return b;
}

// A photograph-like render: a warm sky over a darker, greener ground.
std::shared_ptr<VXImage> sampleRender() {
    const std::uint64_t w = 400, h = 266;
    auto image = std::make_shared<VXImage>(w, h);
    float* p = image->data();
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x) {
            // Four floats per pixel, rows packed without padding: pixel (10, 2) starts at (2 * 400
            // + 10) * 4 = 3240.
            float* px = p + (y * w + x) * 4;
            const float u = float(x) / float(w), v = float(y) / float(h);
            const float ripple = 0.08f * std::sin(float(x) * 0.11f) * std::cos(float(y) * 0.07f);
            // With 266 rows the sky takes rows 0 to 146, since 146 / 266 is just under 0.55.
            const bool sky = v < 0.55f;
            // The first float stays 1 and the three colour values follow. With the ripple of at
            // most 0.08 either way they stay between about 0.02 and 0.83, so none reaches 0 or 1.
            px[0] = 1;
            px[1] = sky ? 0.55f + 0.35f * v + ripple : 0.18f + 0.25f * u + ripple;
            px[2] = sky ? 0.50f + 0.25f * v + ripple : 0.30f + 0.20f * (1 - u) + ripple;
            px[3] = sky ? 0.75f - 0.30f * v + ripple : 0.10f + 0.15f * u * v + ripple;
        }
    return image;
}

// Runs the event loop in slices of up to 5 ms until the condition holds. It is tested first, so a
// condition already met costs nothing. After three seconds the wait ends without telling the
// caller, and the screen is returned as it stands.
void waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::unique_ptr<QWidget> histogramScreen(int type) {
    // These two calls are static, so they act on the classes and not on this panel alone, and
    // nothing here sets them back. The far-off pointer keeps the real mouse position out of the
    // picture.
    VXNumbersBarView::setAnimationsEnabled(false);
    VXNumbersBarCell::setPointerLocationProvider([] { return QPoint(-10000, -10000); });
    auto* panel = new VXHistogramViewController;
    QWidget* view = panel->view();
    auto b = board(view->width(), view->height());
    panel->setParent(b.get());
    view->setParent(b.get());
    view->move(0, 0);
    panel->histogramView()->setDisplayType(type);
    panel->histogramView()->setImage(sampleRender());
    panel->highlightsClipButton()->setPushed(type == 0);
    // The zones show while the pointer is over the histogram; zone 7 is selected.
    panel->numbersBarView()->showUnactiveNumbersBarCells();
    panel->numbersBarView()->model().mouseDown(7);
    // The raw pointer in the lambda is enough, as the wait ends before this function does and the
    // board already owns the panel.
    waitFor([panel] { return panel->histogramView()->histogramReady(); });
    return b;
}

std::unique_ptr<QWidget> numbersBarScreen() {
    VXNumbersBarView::setAnimationsEnabled(false);
    VXNumbersBarCell::setPointerLocationProvider([] { return QPoint(-10000, -10000); });
    auto b = board(320, 30);
    auto* bar = new VXNumbersBarView(b.get());
    bar->setGeometry(0, 0, 320, 30);
    // Selects the zone through the model directly, with no mouse event involved.
    bar->model().mouseDown(3);
    return b;
}

ScreenRegistry::Add cropBar("canvas-crop-bar", cropBarScreen);
ScreenRegistry::Add cropRatio("canvas-crop-ratio-popover", [] { return cropPopoverScreen(true); });
ScreenRegistry::Add cropGuides("canvas-crop-guides-popover", [] { return cropPopoverScreen(false); });
ScreenRegistry::Add infoBar("canvas-info-bar", [] { return infoBarScreen(false); });
ScreenRegistry::Add infoBarAttention("canvas-info-bar-attention", [] { return infoBarScreen(true); });
// The digit in each name is the display type passed on. Functions without parameters are
// registered directly; the others need a lambda to bind their argument.
ScreenRegistry::Add histogram0("canvas-histogram-0-colour", [] { return histogramScreen(0); });
ScreenRegistry::Add histogram1("canvas-histogram-1-red", [] { return histogramScreen(1); });
ScreenRegistry::Add histogram2("canvas-histogram-2-green", [] { return histogramScreen(2); });
ScreenRegistry::Add histogram3("canvas-histogram-3-blue", [] { return histogramScreen(3); });
ScreenRegistry::Add histogram4("canvas-histogram-4-common", [] { return histogramScreen(4); });
ScreenRegistry::Add numbersBar("canvas-numbers-bar", numbersBarScreen);

}  // namespace
