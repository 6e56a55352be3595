/*
 * Makes a cleared QImage of the requested size, or a null one when that fails.
 */
#include "app/export/VXBitmapContext.h"

#include <cstdio>
#include <limits>

QImage VXBitmapContext::CreateARGBBitmapContextAlphaSkip(int width, int height, int skip) {
    QImage image;
    // Keeps width × 4 within int: 536870911 is the widest that passes.
    if (width > 0 && height > 0 && width <= std::numeric_limits<int>::max() / 4)
        image = QImage(width, height, skip ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        std::fputs("Context not created!", stderr);
        return {};
    }
    image.fill(skip ? QColor(0, 0, 0) : QColor(Qt::transparent));
    return image;
}
