/*
 * Shows the histogram of an image, with counting and painting kept apart. setImage discards the
 * old results and queues a count, whose delivery on the main queue stores the counts and asks for
 * a redraw. drawRect then gets its bitmap from newHistogramImage, which paints only when its
 * cached one no longer fits. The view's members are touched only on the main thread; the worker
 * sees just the image and the callback.
 */
#include "ui/canvas/bars/VXHistogramView.h"

#include "engine/VXImage.h"
#include "platform/DispatchQueue.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace vx::ui {

namespace {

const vx::DispatchQueuePtr& histogramQueue() {
    // Never destroyed: a count still running when the program exits must not find its queue gone.
    static const auto* queue = new vx::DispatchQueuePtr(vx::DispatchQueue::serial("com.quenara.histogram"));
    return *queue;
}

}  // namespace

VXHistogramView::VXHistogramView(QWidget* parent) : VXView(parent) {}

VXHistogramView::~VXHistogramView() = default;

void VXHistogramView::destroyData() {
    histogram_.reset();
    map_ = QImage();
    mapType_ = -1;
}

void VXHistogramView::setImage(std::shared_ptr<VXImage> image) {
    image_ = std::move(image);
    destroyData();
    // The number rises for a null image too, so counts still in flight for the previous image
    // cannot refill an emptied view.
    const std::uint64_t generation = ++generation_;
    if (image_) {
        QPointer<VXHistogramView> self(this);
        // The worker's own reference keeps the pixels alive even if the view changes image or is
        // destroyed during the count.
        std::shared_ptr<VXImage> source = image_;
        // Built here, on the main thread; run there when the counts are in.
        auto deliver = [self, generation](VXHistogramModel::Histogram counts) {
            // The view may be gone by now, so self is tested before its generation is read.
            if (!self || self->generation_ != generation) return;
            self->histogram_ = std::move(counts);
            self->setNeedsDisplay();
        };
        histogramQueue()->async([source, deliver = std::move(deliver)]() mutable {
            auto counts = VXHistogramModel::compute(source->data(), source->imageWidth(), source->imageHeight(),
                                                    source->bytesPerRow());
            vx::DispatchQueue::main()->async(
                [deliver = std::move(deliver), counts = std::move(counts)]() mutable { deliver(std::move(counts)); });
        });
    }
    setNeedsDisplay();
}

void VXHistogramView::setDisplayType(int type) {
    type_ = (type >= 0 && type < VXHistogramModel::TypeCount) ? type : VXHistogramModel::ColorOverlay;
    setNeedsDisplay();
}

QImage VXHistogramView::newHistogramImage() {
    if (!image_ || !histogram_) return {};
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return {};
    if (map_.width() != w || map_.height() != h || mapType_ != type_) {
        map_ = QImage(w, h, QImage::Format_RGBA8888);
        // RGBA8888 rows are w x 4 bytes without padding, which is the tightly packed layout render
        // writes.
        VXHistogramModel::render(*histogram_, type_, w, h, map_.bits());
        mapType_ = type_;
    }
    return map_;
}

void VXHistogramView::drawRect(QPainter& painter) {
    const QImage image = newHistogramImage();
    if (!image.isNull()) painter.drawImage(rect(), image);
}

// Accepting the press makes Qt send the matching release here, where the type changes.
void VXHistogramView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VXHistogramView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // When disabled, a click is still swallowed but the type stays.
    if (!enabled_) return;
    type_ = VXHistogramModel::nextType(type_);
    setNeedsDisplay();
}

}  // namespace vx::ui
