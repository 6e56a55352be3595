/*
 * Resolves a CanvasCursor in a fixed order: a ready-drawn cursor, the system names, then artwork
 * turned by turnedImage(). Missing artwork or a non-finite angle gives a null pixmap, which ends
 * as the arrow.
 */
#include "ui/canvas/CanvasCursors.h"

#include "ui/toolkit/QImageRotation.h"
#include "ui/toolkit/artwork/SkinProvider.h"

#include <QGuiApplication>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace vx::canvas {

QPixmap CanvasCursors::turnedImage(const std::string& name, double radians, double scale) {
    auto skins = vx::ui::SkinProvider::shared();
    if (!skins || !std::isfinite(radians)) return {};
    QImage image = skins->image(name, scale);
    if (image.isNull()) return {};
    const double dpr = image.devicePixelRatio();
    image = vx::ui::QImageRotation::imageRotated(image, float(radians * 180.0 / std::numbers::pi));
    // Carries the source's ratio over, so that 2x artwork keeps its size in points whatever ratio
    // the rotation returns.
    image.setDevicePixelRatio(dpr);
    return QPixmap::fromImage(image);
}

QCursor CanvasCursors::leftRightCursor(double radians) {
    return cursorFor({"leftright_cursor", {}, radians});
}

QCursor CanvasCursors::rotationCursor(double radians) { return cursorFor({"gr_rotate_icon", {}, radians}); }

QCursor CanvasCursors::cursorFor(const CanvasCursor& cursor) {
    if (cursor.drawn) return *cursor.drawn;
    if (cursor.name.empty() || cursor.name == "arrow") return QCursor(Qt::ArrowCursor);
    if (cursor.name == "openHand") return QCursor(Qt::OpenHandCursor);
    if (cursor.name == "closedHand") return QCursor(Qt::ClosedHandCursor);
    const double scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // A screen ratio of 1.25 asks for 1x artwork, 1.5 and above for 2x.
    const QPixmap pixmap = turnedImage(cursor.name, cursor.angle, scale >= 1.5 ? 2.0 : 1.0);
    if (pixmap.isNull()) return QCursor(Qt::ArrowCursor);
    // A hot spot of exactly (0, 0) counts as not given, and QCursor then uses the centre.
    if (cursor.hotSpot == Point{}) return QCursor(pixmap);
    return QCursor(pixmap, int(std::lround(cursor.hotSpot.x)), int(std::lround(cursor.hotSpot.y)));
}

}  // namespace vx::canvas
