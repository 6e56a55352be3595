#pragma once
// The background of our own popovers: a panel composed from nine-part images
// ("<backgroundImageName>_top_left", "_top", "_tongue_top", ... "_bottom_right")
// with an optional tongue, the small arrow that points at the control that
// opened the popover. Left and right presses and left releases stop here, so
// clicks on the background never reach the views beneath.

#include "ui/toolkit/VXView.h"

#include <QImage>
#include <QString>

#include <cstdint>

namespace vx::ui {

class VXDropView : public VXView {
public:
    // Where the tongue is drawn. 1 to 32 are bits that may be combined; 64 stands alone.
    enum : std::uint64_t {
        kNoTongue = 0,
        kTongueOnTopCenter = 1,
        kTongueOnBottomCenter = 2,
        kTongueOnTopLeft = 4,
        kTongueOnTopRight = 8,
        kTongueOnBottomLeft = 16,
        kTongueOnBottomRight = 32,
        kTongueOnRightCenter = 64,
    };
    static constexpr const char* kDefaultBackgroundImageName = "drop_1_back";

    explicit VXDropView(QWidget* parent = nullptr);

    // Reading it while unset makes it "drop_1_back" for good.
    const QString& backgroundImageName();
    void setBackgroundImageName(const QString& name) { backgroundImageName_ = name; }
    std::uint64_t tonguePositionFlag() const { return tonguePositionFlag_; }
    // Does not redraw: the owner asks for a redisplay.
    void setTonguePositionFlag(std::uint64_t flag) { tonguePositionFlag_ = flag; }

    // The picture for a rectangle of the given size in points, at the scale
    // (device pixel ratio): what drawRect draws.
    static QImage composedImage(QSizeF size, std::uint64_t flag, const QString& backgroundImageName,
                                double scale = 1.0);

protected:
    void drawRect(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString backgroundImageName_;
    std::uint64_t tonguePositionFlag_ = kNoTongue;
};

}  // namespace vx::ui
