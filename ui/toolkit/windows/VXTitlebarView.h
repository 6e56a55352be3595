#pragma once
// The view filling a VXWindow's title band. A double click minimises the
// window when the user's shared setting "AppleMiniaturizeOnDoubleClick" is on
// (missing counts as off); other click counts do nothing. Pressing and moving
// it moves the window.
//
// drawNoiseWithOpacity() lays a fine grain over the band: one 124 x 124 grey
// image for the whole process, made from the C library's generator seeded
// with 120 (the low byte of one value a pixel), screened over what is below
// at the given opacity and tiled at one image pixel per device pixel. The
// band draws nothing of its own; a custom drawing may call it.

#include "ui/toolkit/ClickCounter.h"
#include "ui/toolkit/VXView.h"

#include <QImage>

#include <functional>

class QPainter;

namespace vx::ui {

class VXTitlebarView : public VXView {
public:
    explicit VXTitlebarView(QWidget* parent = nullptr);

    // Whether the shared setting is on; the default reads the user's settings, then the shared domain.
    static bool miniaturizeOnDoubleClick();
    // Tests replace the reading (null restores it).
    static void setMiniaturizeSettingReader(std::function<bool()> reader);

    // Whether a release of this click count minimised the window.
    bool mouseUpWithClickCount(int clickCount);

    static constexpr int kNoiseSize = 124;
    static constexpr unsigned kNoiseSeed = 120;
    // The grain (made on first use, kept for the process).
    static const QImage& noiseImage();
    // Tiles the grain over the view's bounds, screened at the opacity.
    void drawNoiseWithOpacity(QPainter& painter, double opacity);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClickCounter clicks_;
    QPointF pressGlobal_;
    QPoint windowOrigin_;
    bool manualMove_ = false;
};

}  // namespace vx::ui
