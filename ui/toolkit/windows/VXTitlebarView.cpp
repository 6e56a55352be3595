/*
 * Turns mouse events on the title band into window moves and minimising, and supplies the grain
 * for custom drawings. A press records the pointer and window origin that later moves measure
 * from, and the click counter fed by presses is read at release. A drag is offered to the window
 * system first and done by hand if that is refused.
 */
#include "ui/toolkit/windows/VXTitlebarView.h"

#include "platform/UserDefaults.h"
#include "platform/qt/QSettingsUserDefaults.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <cstdlib>

namespace vx::ui {

namespace {
std::function<bool()>& reader() {
    static std::function<bool()> r;
    return r;
}
constexpr const char* kSetting = "AppleMiniaturizeOnDoubleClick";
}  // namespace

VXTitlebarView::VXTitlebarView(QWidget* parent) : VXView(parent) {}

bool VXTitlebarView::miniaturizeOnDoubleClick() {
    if (reader()) return reader()();
    // The null test tells a missing key from one stored as off, so a user's explicit off wins over
    // the shared domain.
    if (auto standard = vx::UserDefaults::standard(); standard && !standard->objectForKey(kSetting).isNull())
        return standard->boolForKey(kSetting);
    return vx::QSettingsUserDefaults(vx::QSettingsUserDefaults::globalDomainFilePath()).boolForKey(kSetting);
}

void VXTitlebarView::setMiniaturizeSettingReader(std::function<bool()> r) { reader() = std::move(r); }

bool VXTitlebarView::mouseUpWithClickCount(int clickCount) {
    if (clickCount != 2 || !miniaturizeOnDoubleClick()) return false;
    window()->showMinimized();
    return true;
}

const QImage& VXTitlebarView::noiseImage() {
    static const QImage image = [] {
        QImage grain(kNoiseSize, kNoiseSize, QImage::Format_Grayscale8);
        // Reseeds the generator for the whole process, once, on first use. The pixels must then be
        // filled row by row from the left, since that order fixes the pattern.
        std::srand(kNoiseSeed);
        for (int y = 0; y < kNoiseSize; ++y) {
            uchar* row = grain.scanLine(y);
            for (int x = 0; x < kNoiseSize; ++x) row[x] = uchar(std::rand() & 0xff);
        }
        return grain;
    }();
    return image;
}

void VXTitlebarView::drawNoiseWithOpacity(QPainter& painter, double opacity) {
    static const QPixmap tile = QPixmap::fromImage(noiseImage());
    painter.save();
    painter.setOpacity(opacity);
    // Screening can only lighten: a black grain pixel leaves what is below unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    // One grain pixel per device pixel, whatever the screen's scale (the
    // painter's device knows it also when the band is drawn into an image).
    const double measured = std::hypot(painter.deviceTransform().m11(), painter.deviceTransform().m12());
    // At scale 2 a 500 wide view is painted at half scale into a 1000 wide rectangle, covering the
    // same area.
    const double scale = measured > 0 ? measured : devicePixelRatioF();
    painter.scale(1 / scale, 1 / scale);
    painter.drawTiledPixmap(QRectF(0, 0, width() * scale, height() * scale), tile);
    painter.restore();
}

void VXTitlebarView::mousePressEvent(QMouseEvent* event) {
    clicks_.press(*event);
    pressGlobal_ = event->globalPosition();
    windowOrigin_ = window()->pos();
    manualMove_ = false;
    event->accept();
}

// Qt delivers the second press of a double click here instead of to mousePressEvent(), so it has
// to be counted here as well.
void VXTitlebarView::mouseDoubleClickEvent(QMouseEvent* event) {
    clicks_.press(*event);
    event->accept();
}

void VXTitlebarView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    // The window manager moves the window where it can; otherwise we follow the pointer ourselves.
    if (!manualMove_) {
        QWindow* handle = window()->windowHandle();
        if (handle && handle->startSystemMove()) return;
        manualMove_ = true;
    }
    // Measured from the press, not from the last move, so rounding errors do not add up during a
    // drag.
    window()->move(windowOrigin_ + (event->globalPosition() - pressGlobal_).toPoint());
    event->accept();
}

void VXTitlebarView::mouseReleaseEvent(QMouseEvent* event) {
    manualMove_ = false;
    mouseUpWithClickCount(clicks_.clickCount());
    event->accept();
}

}  // namespace vx::ui
