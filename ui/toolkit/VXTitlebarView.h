#pragma once
// The view filling a VXWindow's title band. A double click minimises the
// window when the user's shared setting "AppleMiniaturizeOnDoubleClick" is on
// (missing counts as off); other click counts do nothing. Pressing and moving
// it moves the window.

#include "ui/toolkit/ClickCounter.h"
#include "ui/toolkit/VXView.h"

#include <functional>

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
