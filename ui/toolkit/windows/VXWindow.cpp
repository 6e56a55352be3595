/*
 * Lays out a frameless window by hand. The geometry setters store a changed value and run
 * layoutTrafficLightsAndContent(), which derives the frames of band, buttons and content from the
 * window size, titleBarHeight_ and the margins; a resize runs the same layout. Frames are computed
 * with y up and converted to Qt's y down in place(). Window state changes arrive in changeEvent(),
 * which swaps the band height, while moves, resizes and closing are passed to the delegate proxy.
 */
#include "ui/toolkit/windows/VXWindow.h"

#include "ui/toolkit/windows/VXTitlebarView.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace vx::ui {

namespace {
constexpr QSizeF kButtonSize(14, 16);
// Maps a kind to its index in buttons_: 0 to 2 stand for themselves, and FullScreenButton, whose
// value is 7, becomes 3.
int slot(VXWindow::ButtonKind kind) { return kind == VXWindow::FullScreenButton ? 3 : int(kind); }
}  // namespace

VXWindow::VXWindow(QWidget* parent) : VXView(parent) {
    setWindowFlag(Qt::FramelessWindowHint);
    setBackgroundColor(QColor(38, 38, 38));
    container_ = new QWidget(this);
    // The order must match slot(), the click connections below and the layout, which all address
    // the buttons by index.
    const char* names[] = {"close", "minimise", "zoom", "full screen"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(names[i]);
        b->setAccessibleName(names[i]);
        b->setFlat(true);
        static const QColor colours[] = {QColor(236, 95, 90), QColor(245, 190, 79), QColor(98, 197, 85),
                                         QColor(140, 140, 140)};
        b->setStyleSheet(QString("background: %1; border-radius: 6px;").arg(colours[i].name()));
        buttons_[size_t(i)] = b;
    }
    connect(buttons_[0], &QPushButton::clicked, this, [this] { close(); });
    connect(buttons_[1], &QPushButton::clicked, this, [this] { showMinimized(); });
    connect(buttons_[2], &QPushButton::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    connect(buttons_[3], &QPushButton::clicked, this,
            [this] { isFullScreen() ? showNormal() : showFullScreen(); });

    // Container and buttons must exist by now: this call puts the view into the container, and the
    // setters after it run a layout that places all four buttons.
    setTitleBarView(new VXTitlebarView);
    // The initial set-up goes through the setters, as later changes do.
    setTrafficLightButtonsLeftMargin(kMargin);
    setFullScreenButtonRightMargin(kMargin);
    setCenterFullScreenButton(false);
    setCenterTrafficLightButtons(false);
    setTitleBarHeight(kTitleBarHeight);
    setShowsBaselineSeparator(false);
    // The band is a sibling of the buttons and fills the area they sit in, so it has to stay below
    // them for them to be seen and clicked.
    container_->lower();
}

VXWindow::~VXWindow() = default;

QAbstractButton* VXWindow::standardWindowButton(ButtonKind kind) const { return buttons_[size_t(slot(kind))]; }

void VXWindow::setTitleBarHeight(double height) {
    if (height == titleBarHeight_) return;
    // Both heights change together, so the value set here is also the one restored when full
    // screen ends.
    titleBarHeight_ = cachedTitleBarHeight_ = height;
    layoutTrafficLightsAndContent();
    displayWindowAndTitlebar();
}

void VXWindow::setTrafficLightButtonsLeftMargin(double margin) {
    // The margin already starts at kMargin, so the layout count lets the constructor's first call
    // through to lay the window out.
    if (margin == leftMargin_ && layoutCount_ > 0) return;
    leftMargin_ = margin;
    layoutTrafficLightsAndContent();
    displayWindowAndTitlebar();
}

void VXWindow::setFullScreenButtonRightMargin(double margin) {
    if (margin == rightMargin_) return;
    rightMargin_ = margin;
    layoutTrafficLightsAndContent();
    displayWindowAndTitlebar();
}

void VXWindow::setCenterTrafficLightButtons(bool center) {
    if (center == centerTrafficLights_) return;
    centerTrafficLights_ = center;
    layoutTrafficLightsAndContent();
}

void VXWindow::setCenterFullScreenButton(bool center) {
    if (center == centerFullScreen_) return;
    centerFullScreen_ = center;
    layoutTrafficLightsAndContent();
}

void VXWindow::setShowsBaselineSeparator(bool shows) {
    if (shows == showsBaselineSeparator_) return;
    showsBaselineSeparator_ = shows;
    displayWindowAndTitlebar();
}

void VXWindow::setTitleBarView(QWidget* view) {
    if (!view || view == titleBarView_) return;
    // Deletion waits for the event loop, which keeps the old view alive while the title label is
    // moved off it below.
    if (titleBarView_) titleBarView_->deleteLater();
    titleBarView_ = view;
    view->setParent(container_);
    view->setGeometry(container_->rect());
    // Qt hides a widget when its parent changes, so the view needs showing again if the window is
    // already on screen.
    view->show();
    if (duplicateTitle_) {
        duplicateTitle_->setParent(view);  // before the old view goes, which would take it along
        duplicateTitle_->show();
    }
    layoutDuplicateTitle();
}

void VXWindow::layoutDuplicateTitle() {
    // The pointer clears itself when the label is destroyed, so the next layout makes a new one.
    if (duplicateTitle_ || !titleBarView_) return;
    // Stays empty and at the band's origin: no window of this system has a document-versions button.
    auto* label = new QLabel(titleBarView_);
    label->setGeometry(0, 0, 20, 20);
    label->setAlignment(Qt::AlignLeft);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFrameShape(QFrame::NoFrame);
    label->setAutoFillBackground(false);
    QFont font = label->font();
    font.setPointSizeF(13);
    label->setFont(font);
    label->show();
    duplicateTitle_ = label;
}

void VXWindow::setContentView(QWidget* view) {
    contentView_ = view;
    if (view) view->setParent(this);
    layoutTrafficLightsAndContent();
}

QRectF VXWindow::bandFrame() const { return {0, height() - titleBarHeight_, double(width()), titleBarHeight_}; }

// Gives the button's lower edge, y up. In a 600 high window the 65 high band starts at 535: a 16
// high button lies at 535 + 65 - 16 - 3 = 581, or centred at round(559.5) = 560.
double VXWindow::buttonY(const QRectF& band, double h, bool centred) const {
    return centred ? std::round(band.y() + band.height() * 0.5 - h * 0.5) : band.y() + band.height() - h - kButtonTopGap;
}

QRectF VXWindow::buttonFrame(ButtonKind kind) const {
    return modelRectFromQt(QRectF(standardWindowButton(kind)->geometry()));
}

// Converts from y up to Qt's y down and rounds to whole pixels; buttonFrame() converts back the
// other way.
void VXWindow::place(QWidget* widget, const QRectF& modelRect) { widget->setGeometry(qtRectFromModel(modelRect).toRect()); }

void VXWindow::layoutTrafficLightsAndContent() {
    ++layoutCount_;
    const QRectF band = bandFrame();
    // The container goes first, because the title view is then sized from its rectangle.
    place(container_, band);
    if (titleBarView_) titleBarView_->setGeometry(container_->rect());
    layoutDuplicateTitle();
    // Full screen changes the band only: the traffic lights stay where they were.
    if (!fullScreen_) {
        // With the default margin of 7 and separation of 20, the three buttons start at x 7, 27
        // and 47.
        const double y = buttonY(band, kButtonSize.height(), centerTrafficLights_);
        for (int i = 0; i < 3; ++i)
            place(buttons_[size_t(i)], QRectF(QPointF(leftMargin_ + i * kButtonSeparation, y), kButtonSize));
    }
    // Counted from the right edge: in an 800 wide window with a margin of 7, x is 800 - 14 - 7 =
    // 779.
    const double fx = band.width() - kButtonSize.width() - rightMargin_;
    place(buttons_[3], QRectF(QPointF(fx, buttonY(band, kButtonSize.height(), centerFullScreen_)), kButtonSize));
    // No platform tiles the content view here, so it spans the window's width itself.
    if (contentView_) place(contentView_, QRectF(0, 0, width(), height() - titleBarHeight_));
}

void VXWindow::displayWindowAndTitlebar() {
    if (titleBarView_) titleBarView_->update();
}

void VXWindow::windowWillEnterFullScreen() {
    if (!hideInFullScreen_) return;
    // Flag and height must both be set before the layout, which reads the flag to leave the
    // traffic lights alone and the height to size the band and content.
    fullScreen_ = true;
    titleBarHeight_ = kFullScreenTitleBarHeight;  // the cached height keeps the normal one
    layoutTrafficLightsAndContent();
    displayWindowAndTitlebar();
}

void VXWindow::windowWillExitFullScreen() {
    if (!hideInFullScreen_) return;
    fullScreen_ = false;
    titleBarHeight_ = cachedTitleBarHeight_;
    layoutTrafficLightsAndContent();
    displayWindowAndTitlebar();
    if (titleBarView_) titleBarView_->setHidden(false);
}

void VXWindow::resizeEvent(QResizeEvent* event) {
    VXView::resizeEvent(event);
    // Laid out before the delegate hears of the resize, so it finds the frames already matching
    // the new size.
    layoutTrafficLightsAndContent();
    proxy_.windowDidResize(this);
}

void VXWindow::moveEvent(QMoveEvent* event) {
    VXView::moveEvent(event);
    proxy_.windowDidMove(this);
}

void VXWindow::changeEvent(QEvent* event) {
    VXView::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // Comparing with the stored flag acts on a real change alone; minimising a normal window, for
    // instance, arrives here too and matches neither branch.
    if (isFullScreen() && !fullScreen_)
        windowWillEnterFullScreen();
    else if (!isFullScreen() && fullScreen_)
        windowWillExitFullScreen();
}

void VXWindow::closeEvent(QCloseEvent* event) {
    proxy_.windowWillClose(this);
    VXView::closeEvent(event);
}

}  // namespace vx::ui
