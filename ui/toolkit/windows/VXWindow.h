#pragma once
// A frameless window with a tall title band of our own: 65 points high, 42 in
// full screen (the last height set comes back when full screen ends). The
// band holds our close, minimise and zoom buttons from the left margin and the
// full-screen button at the right margin; the content view ends under the band
// and sheets open under it. Geometry is in the window's model space (y up).
//
// The delegate is reached through a VXWindowDelegateProxy, which answers sheet
// placement itself. Setters that are given the stored value do nothing.

#include "ui/toolkit/VXView.h"
#include "ui/toolkit/windows/VXWindowDelegateProxy.h"

#include <QPointer>

#include <array>
#include <functional>

class QAbstractButton;
#include <QLabel>
class QPainter;

namespace vx::ui {

class VXTitlebarView;

class VXWindow : public VXView {
public:
    static constexpr double kTitleBarHeight = 65;
    static constexpr double kFullScreenTitleBarHeight = 42;
    static constexpr double kMargin = 7;
    static constexpr double kButtonSeparation = 20;  // close to minimise, minimise to zoom
    static constexpr double kButtonTopGap = 3;
    enum ButtonKind { CloseButton = 0, MiniaturizeButton = 1, ZoomButton = 2, FullScreenButton = 7 };

    explicit VXWindow(QWidget* parent = nullptr);
    ~VXWindow() override;

    VXWindowDelegate* delegate() const { return proxy_.secondaryDelegate; }
    void setDelegate(VXWindowDelegate* delegate) { proxy_.secondaryDelegate = delegate; }
    VXWindowDelegate* delegateProxy() { return &proxy_; }

    double titleBarHeight() const { return titleBarHeight_; }
    void setTitleBarHeight(double height);
    double trafficLightButtonsLeftMargin() const { return leftMargin_; }
    void setTrafficLightButtonsLeftMargin(double margin);
    double fullScreenButtonRightMargin() const { return rightMargin_; }
    void setFullScreenButtonRightMargin(double margin);
    bool centerTrafficLightButtons() const { return centerTrafficLights_; }
    void setCenterTrafficLightButtons(bool center);
    bool centerFullScreenButton() const { return centerFullScreen_; }
    void setCenterFullScreenButton(bool center);
    bool showsBaselineSeparator() const { return showsBaselineSeparator_; }
    void setShowsBaselineSeparator(bool shows);
    bool hideTitleBarInFullScreen() const { return hideInFullScreen_; }
    void setHideTitleBarInFullScreen(bool hide) { hideInFullScreen_ = hide; }

    QWidget* titleBarContainer() const { return container_; }
    QWidget* titleBarView() const { return titleBarView_; }
    void setTitleBarView(QWidget* view);
    QLabel* duplicateTitleName() const { return duplicateTitle_; }
    // Stored only; the band makes its own label when it has none.
    void setDuplicateTitleName(QLabel* label) { duplicateTitle_ = label; }
    // A custom drawing of the band, kept for whoever wants one: the window
    // neither calls it nor redisplays when it is set.
    using TitleBarDrawingBlock = std::function<void(QPainter& painter, const QRectF& bounds)>;
    const TitleBarDrawingBlock& titleBarDrawingBlock() const { return titleBarDrawingBlock_; }
    void setTitleBarDrawingBlock(TitleBarDrawingBlock block) { titleBarDrawingBlock_ = std::move(block); }
    QWidget* contentView() const { return contentView_; }
    void setContentView(QWidget* view);
    QAbstractButton* standardWindowButton(ButtonKind kind) const;

    QRectF bandFrame() const;  // model space
    QRectF buttonFrame(ButtonKind kind) const;
    // Where a sheet of the proposed rectangle goes (the proxy's answer).
    QRectF sheetRect(QRectF proposed) { return proxy_.windowWillPositionSheet(this, proposed); }

    void windowWillEnterFullScreen();
    void windowWillExitFullScreen();

    int layoutCount() const { return layoutCount_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layoutTrafficLightsAndContent();
    void layoutDuplicateTitle();
    void displayWindowAndTitlebar();
    double buttonY(const QRectF& band, double buttonHeight, bool centred) const;
    void place(QWidget* widget, const QRectF& modelRect);

    VXWindowDelegateProxy proxy_;
    double titleBarHeight_ = 0, cachedTitleBarHeight_ = 0;
    double leftMargin_ = kMargin, rightMargin_ = 0;
    bool centerTrafficLights_ = false, centerFullScreen_ = false;
    bool showsBaselineSeparator_ = true, hideInFullScreen_ = true;
    bool fullScreen_ = false;
    int layoutCount_ = 0;
    QWidget* container_ = nullptr;
    QPointer<QWidget> titleBarView_;
    QPointer<QLabel> duplicateTitle_;
    TitleBarDrawingBlock titleBarDrawingBlock_;
    QPointer<QWidget> contentView_;
    std::array<QAbstractButton*, 4> buttons_{};
};

}  // namespace vx::ui
