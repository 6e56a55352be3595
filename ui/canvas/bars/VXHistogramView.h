#pragma once
// The colour histogram of the edited photo's latest render, painted as a
// bitmap of the view's size; a click moves to the next of the five display
// types (VXHistogramModel::DisplayType).
//
// The counting of a new image runs on a queue of its own, off the main
// thread; the result comes back on the main queue and is dropped when a
// newer image has been set meanwhile. The bitmap is rebuilt at drawing
// whenever the counts, the type or the size differ from those it was built
// for, so no size change can outgrow it.

#include "ui/canvas/bars/VXHistogramModel.h"
#include "ui/toolkit/VXView.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>

class VXImage;

namespace vx::ui {

class VXHistogramView : public VXView {
public:
    explicit VXHistogramView(QWidget* parent = nullptr);
    ~VXHistogramView() override;

    const std::shared_ptr<VXImage>& image() const { return image_; }
    // Null empties the view.
    void setImage(std::shared_ptr<VXImage> image);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    int displayType() const { return type_; }
    void setDisplayType(int type);

    // The counts of the current image, once they have arrived.
    const std::optional<VXHistogramModel::Histogram>& histogram() const { return histogram_; }
    bool histogramReady() const { return image_ && histogram_.has_value(); }
    // The bitmap for the current bounds; null without an image, counts or size.
    QImage newHistogramImage();

protected:
    void drawRect(QPainter& painter) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void destroyData();

    std::shared_ptr<VXImage> image_;
    bool enabled_ = true;
    int type_ = VXHistogramModel::ColorOverlay;
    std::optional<VXHistogramModel::Histogram> histogram_;
    // Which setImage the counts in flight belong to.
    std::uint64_t generation_ = 0;
    QImage map_;
    int mapType_ = -1;
};

}  // namespace vx::ui
