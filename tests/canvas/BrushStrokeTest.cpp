// A brush stroke drawn on the canvas reaches the mask of the active layer of
// a real layer stack as one undo step, and stays on the layer it began on
// when the active layer changes in the middle of it.
#include "CanvasTestSupport.h"

#include "effects/VXEffectCatalogue.h"
#include "engine/VXCropDescription.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXLayerCoordinator.h"
#include "engine/VXMask.h"
#include "platform/UndoManager.h"
#include "ui/canvas/CanvasBrushStroke.h"
#include "widgets/WidgetTestEnvironment.h"

namespace vx::canvas::test {
namespace {

// Plays the owner's draw callback: the canvas's drawing phases go to the stroke.
class StrokeDelegate : public RecordingDelegate {
public:
    CanvasBrushStroke* stroke = nullptr;
    void imageViewDidBeginDrawing(VXImageView* v) override {
        RecordingDelegate::imageViewDidBeginDrawing(v);
        stroke->draw(MaskStrokePhase::Begin, {}, 0, 0);
    }
    void imageViewDidDrawAtRelatedPointPressure(VXImageView* v, Point p, double pressure) override {
        RecordingDelegate::imageViewDidDrawAtRelatedPointPressure(v, p, pressure);
        stroke->draw(MaskStrokePhase::Point, p, v->currentScale() * v->contentsScale(), pressure);
    }
    void imageViewDidEndDrawing(VXImageView* v) override {
        RecordingDelegate::imageViewDidEndDrawing(v);
        stroke->draw(MaskStrokePhase::End, {}, 0, 0);
    }
};

class BrushStrokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        VXEffectCatalogue::registerClasses();
        vx::setCurrentUndoManagerProvider([this] { return &undo; });
        VXLayerCoordinator::reset();
        controller = VXLayerController::create();
        auto image = std::make_shared<VXImage>(300, 200);
        float* p = image->data();
        for (std::size_t i = 0; i < 300 * 200 * 4; ++i) p[i] = 0.25f;
        controller->setImage(image);
        settle();
        const auto bottom = controller->layers()[0];
        first = controller->addLayerAboveLayer(bottom);
        second = controller->addLayerAboveLayer(first);
        settle();
        undo.removeAllActions();  // building the stack is not this test's business

        stroke = std::make_unique<CanvasBrushStroke>([this] { return controller; });
        delegate.stroke = stroke.get();
        view = std::make_unique<VXImageView>();
        view->setDelegate(&delegate);
        view->setBounds({0, 0, 800, 600});
        view->configureForImageSize({300, 200}, nullptr);
        view->configureForOriginalImageSize({300, 200});
        view->setCropDescription(controller->cropDescription());
        view->fitToContainerAnimated(false);
        view->setMode(3);
    }
    void TearDown() override {
        view.reset();
        stroke.reset();
        settle();
        controller.reset();
        vx::setCurrentUndoManagerProvider(nullptr);
    }
    // Ends the turn: the brush events run, the undo group closes.
    static void settle() {
        for (int i = 0; i < 2; ++i) {
            VXLayerController::imageProcessingQueue()->sync([] {});
            vx::test::WidgetTestEnvironment::runEventLoopFor(20);
        }
    }
    Point viewPoint(Point image) const {
        return view->croppedImageLayer()->convertPointToLayer(image, view->rootLayer().get());
    }
    // The committed bytes of a layer's mask (none without a mask). A new
    // layer's mask covers the whole photograph until its first stroke.
    static std::vector<std::uint8_t> plane(const std::shared_ptr<VXLayer>& layer) {
        auto mask = layer->currentMask();
        if (!mask) return {};
        return {mask->committedData(), mask->committedData() + mask->width() * mask->height()};
    }
    static std::uint8_t at(const std::shared_ptr<VXLayer>& layer, std::size_t x, std::size_t y) {
        auto mask = layer->currentMask();
        return mask ? mask->committedData()[y * mask->width() + x] : 0;
    }

    vx::UndoManager undo;
    std::shared_ptr<VXLayerController> controller;
    std::shared_ptr<VXLayer> first, second;
    std::unique_ptr<CanvasBrushStroke> stroke;
    StrokeDelegate delegate;
    std::unique_ptr<VXImageView> view;
};

TEST_F(BrushStrokeTest, StrokeLandsInTheActiveLayersMaskAsOneUndoStep) {
    const auto firstBefore = plane(first), secondBefore = plane(second);
    VXLayerCoordinator::activateLayer(first);
    view->mouseDown({viewPoint({100, 100})});
    view->mouseDragged({viewPoint({150, 100})});
    view->mouseDragged({viewPoint({200, 100})});
    EXPECT_EQ(controller->layerBeingChanged(), first);
    view->mouseUp({viewPoint({200, 100})});
    settle();
    EXPECT_EQ(controller->layerBeingChanged(), nullptr);
    ASSERT_TRUE(first->currentMask());
    EXPECT_EQ(first->currentMask()->width(), 300u) << "the mask has the original's size";
    EXPECT_GT(at(first, 150, 100), 0);
    EXPECT_EQ(at(first, 150, 5), 0) << "away from the stroke the mask is empty";
    EXPECT_EQ(plane(second), secondBefore);
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    settle();
    EXPECT_EQ(plane(first), firstBefore);
    EXPECT_FALSE(undo.canUndo()) << "the whole stroke was one step";
    undo.redo();
    settle();
    EXPECT_GT(at(first, 150, 100), 0);
}

TEST_F(BrushStrokeTest, StrokeStaysOnTheLayerItBeganOn) {
    const auto firstBefore = plane(first), secondBefore = plane(second);
    VXLayerCoordinator::activateLayer(first);
    view->mouseDown({viewPoint({30, 100})});
    view->mouseDragged({viewPoint({40, 100})});
    // The user picks another layer while the button is still down.
    VXLayerCoordinator::activateLayer(second);
    view->mouseDragged({viewPoint({260, 100})});
    view->mouseUp({viewPoint({260, 100})});
    settle();
    EXPECT_GT(at(first, 260, 100), 0) << "the rest of the stroke went to the first layer";
    EXPECT_EQ(at(first, 150, 5), 0);
    EXPECT_EQ(plane(second), secondBefore);
    EXPECT_EQ(controller->layerBeingChanged(), nullptr);
    EXPECT_FALSE(first->currentMask()->isGrouping());
    EXPECT_FALSE(stroke->isStroking());
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    settle();
    EXPECT_EQ(plane(first), firstBefore);
    EXPECT_FALSE(undo.canUndo());
    // An end without a begin (a press outside the drawing area) does nothing.
    stroke->draw(MaskStrokePhase::End, {}, 0, 0);
    EXPECT_FALSE(undo.canUndo());
}

}  // namespace
}  // namespace vx::canvas::test
