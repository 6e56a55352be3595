#pragma once
// A recording delegate and a canvas fixture on the main queue's virtual clock.

#include "engine/VXImage.h"
#include "platform/MainQueue.h"
#include "ui/canvas/VXImageView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vx::canvas::test {

// An image of one colour (floats 0..1).
inline std::shared_ptr<VXImage> solidImage(int w, int h, float r, float g, float b) {
    auto image = std::make_shared<VXImage>(w, h);
    float* p = image->data();
    for (int i = 0; i < w * h; ++i, p += 4) {
        p[0] = 1;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
    return image;
}

class RecordingDelegate : public VXImageViewDelegate {
public:
    struct Report {
        Rect region;
        double scale;
    };
    struct TileRequest {
        Rect rect;
        Size size;
        bool original;
    };
    std::vector<Report> reports;
    std::vector<PreviewApply> requests;
    std::vector<TileRequest> tiles;
    bool canSchedule = true;
    std::shared_ptr<VXImage> tile = solidImage(8, 8, 0.5f, 0.5f, 0.5f);
    std::shared_ptr<VXImage> originalPreview;
    int originalPreviewAsked = 0;
    // Pointer and crop reports, in order.
    std::vector<std::string> events;
    std::vector<Point> drawnPoints;
    std::vector<Point> clickedPoints;
    std::vector<bool> rightClicks;  // inside the preview or not
    std::vector<std::shared_ptr<VXCropDescription>> crops;
    double brushRadius = 10;
    CanvasCursor drawingCursor{"brush", {}};

    void imageViewDidUpdateRegionScale(VXImageView*, Rect region, double scale) override {
        reports.push_back({region, scale});
    }
    void imageViewGenerateNewPreview(VXImageView*, PreviewApply apply) override { requests.push_back(apply); }
    void imageViewDidReceiveRightClickInsidePreview(VXImageView*, const CanvasPointerEvent&, bool inside) override {
        events.push_back("right");
        rightClicks.push_back(inside);
    }
    void imageViewDidDrawAtRelatedPointPressure(VXImageView*, Point p, double) override {
        events.push_back("draw");
        drawnPoints.push_back(p);
    }
    void imageViewDidBeginDrawing(VXImageView*) override { events.push_back("begin"); }
    void imageViewDidEndDrawing(VXImageView*) override { events.push_back("end"); }
    void imageViewDidActionClickAtPointContextInfo(VXImageView*, Point p, const std::shared_ptr<void>&) override {
        events.push_back("click");
        clickedPoints.push_back(p);
    }
    void imageViewDidModifyCropDescription(VXImageView*, const std::shared_ptr<VXCropDescription>& d) override {
        crops.push_back(d);
    }
    std::shared_ptr<VXImage> imageViewTileForRectSizeOriginalSource(VXImageView*, Rect rect, Size size,
                                                                    bool original) override {
        tiles.push_back({rect, size, original});
        return tile;
    }
    std::shared_ptr<VXImage> originalPreviewImageForImageView(VXImageView*) override {
        ++originalPreviewAsked;
        return originalPreview;
    }
    CanvasCursor cursorForDrawingInImageView(VXImageView*) override { return drawingCursor; }
    double brushRadiusForDrawingInImageView(VXImageView*) override { return brushRadius; }
    bool canSchedulePreviewRequestForImageView(VXImageView*) override { return canSchedule; }
};

// Each test runs on the virtual clock with nothing left queued by another.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::setVirtualClock(true);
        MainQueue::runUntilIdle();
        // No graphics models: the picture size limit is on, as on a machine without OpenGL.
        VXImageView::setGraphicsModelProbe([] { return std::optional<std::vector<std::string>>(); });
        VXImageView::resetGraphicsProbe();
    }
    void TearDown() override {
        MainQueue::runUntilIdle();
        MainQueue::setVirtualClock(false);
    }

    // A canvas of the given bounds and backing scale showing an image of the given size.
    static std::unique_ptr<VXImageView> makeCanvas(RecordingDelegate& delegate, Rect bounds, Size image,
                                                   double cs = 1) {
        auto view = std::make_unique<VXImageView>();
        view->setDelegate(&delegate);
        // A change of the backing scale runs a region check, which reports.
        if (cs != 1) view->setBackingScaleFactor(cs);
        view->setBounds(bounds);
        view->configureForImageSize(image, nullptr);
        MainQueue::runUntilIdle();
        return view;
    }
    static double displayScale(const VXImageView& v) { return v.currentScale() * v.contentsScale(); }
};

}  // namespace vx::canvas::test
