#pragma once
// One choice of the crop bar's popovers: a guides overlay (golden ratio or
// rule of thirds) or an aspect ratio, with its title, its crop description
// carrying the ratio or the guides type, and its pictogram.
//
// Pictograms are drawn anew on each request, without antialiasing, in
// model space (y up); every grid is symmetric about the centre, so the
// drawn rows are the same either way up. Half-point positions put the
// one-point lines on pixel centres.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class VXCropDescription;

namespace vx::ui {

class VXCropRatioItem {
public:
    enum Type : std::int32_t { Guides = 0, Ratio = 1 };

    VXCropRatioItem();

    std::int32_t cropRatioType() const { return cropRatioType_; }
    void setCropRatioType(std::int32_t type) { cropRatioType_ = type; }
    const std::shared_ptr<VXCropDescription>& cropDescription() const { return cropDescription_; }
    void setCropDescription(std::shared_ptr<VXCropDescription> description);
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }

    // Null for the free and the image's own ratio.
    QImage image() const;
    QSizeF sizeOfImage() const;
    QImage imageForRuleOfThirds() const;
    QImage imageForGoldenRatio() const;
    // The ratio's proportions fitted to sizeOfImage, with thirds.
    QImage imageForRatio() const;
    QSizeF ratioImageSize() const;

    // The grid lines: horizontal at y and H - y, vertical at x and W - x.
    struct Grid {
        double x;
        double y;
    };
    static Grid thirdsGrid(QSizeF size);
    static Grid goldenGrid(QSizeF size);
    static QImage imageForThirdsWithSize(QSizeF size);
    static QImage imageForRatioWithSize(QSizeF size);
    // The pictogram frame with four segments, each given by its two end points.
    static QImage imageForRatioWithSizeAndPoints(QSizeF size, QPointF leftTop, QPointF leftBottom, QPointF rightTop,
                                                 QPointF rightBottom, QPointF topLeft, QPointF topRight,
                                                 QPointF bottomLeft, QPointF bottomRight);

    // Built anew on each call, in the popovers' order.
    static std::vector<std::shared_ptr<VXCropRatioItem>> itemsForRatioPopover();
    static std::vector<std::shared_ptr<VXCropRatioItem>> itemsForGuidesPopover();

    // The pictogram colours (device white 0.4157 and 0.1922).
    static QColor lineColor();
    static QColor fillColor();

private:
    static QImage gridImage(QSizeF size, Grid grid);

    std::int32_t cropRatioType_ = Guides;
    std::shared_ptr<VXCropDescription> cropDescription_;
    QString title_;
};

}  // namespace vx::ui
