/*
 * Formats a photo's camera values as padded label texts and computes where those texts and the
 * rules between them go. textsForImage runs each value through its own formatter, and layout takes
 * the finished texts with the host's measure function and derives frames from them. An empty
 * string is the signal shared by both halves: the label has nothing to show and gets no rule. The
 * functions keep no state, so the same input gives the same result.
 */
#include "ui/canvas/bars/VXExifInfoBarModel.h"

#include <climits>
#include <cmath>

namespace vx::ui {

// NaN has to be caught first because it fails both range tests, and both limits are tested before
// the cast because converting an out-of-range double to int is undefined. For example, 3e9 gives
// INT_MAX and -2.7 gives -2.
int VXExifInfoBarModel::saturatingTrunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return int(v);
}

int VXExifInfoBarModel::saturatingRound(double v) {
    if (std::isnan(v)) return 0;
    return saturatingTrunc(std::round(v));
}

QString VXExifInfoBarModel::isoText(float iso) {
    if (!std::isfinite(iso)) return {};
    const int value = saturatingTrunc(iso);
    return value != 0 ? QString::asprintf("  ISO %d  ", value) : QString();
}

QString VXExifInfoBarModel::focalLengthText(float millimetres) {
    if (!std::isfinite(millimetres)) return {};
    const int value = saturatingTrunc(millimetres);
    return value != 0 ? QString::asprintf("  %dmm  ", value) : QString();
}

QString VXExifInfoBarModel::apertureText(float fNumber) {
    if (!std::isfinite(fNumber) || saturatingTrunc(fNumber) == 0) return {};
    // The floor in single precision, the difference in double.
    const double fraction = double(std::floor(fNumber)) - double(fNumber);
    // The difference is zero only for whole stops: 8.0 prints as f/8, while 2.8 leaves -0.8 and
    // prints as f/2.8.
    return fraction == 0 ? QString::asprintf("  f/%.0f  ", double(fNumber)) : QString::asprintf("  f/%.1f  ", double(fNumber));
}

QString VXExifInfoBarModel::shutterText(float seconds) {
    if (!std::isfinite(seconds)) return {};
    if (seconds >= 1.0f) {
        const double fraction = double(std::floor(seconds)) - double(seconds);
        if (fraction == 0) return QString::asprintf("  %d  sec ", saturatingTrunc(seconds));
        return QString::asprintf("  %.1f  sec ", double(seconds));
    }
    if (seconds > 0) {
        // Rounding absorbs the float error of the stored time: the reciprocal of 0.008 may land
        // just beside 125 and still prints 1/125. Zero and negative times never reach the
        // division.
        const int n = saturatingRound(1.0 / double(seconds));
        if (n != 0) return QString::asprintf("  1/%d sec  ", n);
    }
    return {};
}

VXExifInfoBarModel::Texts VXExifInfoBarModel::textsForImage(const std::optional<ImageData>& image) {
    Texts texts;
    if (!image) return texts;
    texts[ISO] = isoText(image->exif.iso_speed);
    texts[FocalLength] = focalLengthText(image->exif.focal_len);
    texts[Aperture] = apertureText(image->exif.FNumber);
    texts[Shutter] = shutterText(image->exif.shutter);
    // The casts make the arguments match %lld and %llu on platforms where the 64-bit types are not
    // long long.
    texts[BitDepth] = QString::asprintf("  %lld-bit ", static_cast<long long>(image->originalBitsPerComponent));
    texts[Resolution] = QString::asprintf("%llu x %llu  ", static_cast<unsigned long long>(image->imageWidth),
                                          static_cast<unsigned long long>(image->imageHeight));
    return texts;
}

// The offset counts from the left edge, or from the right edge when rightAligned. The label is
// centred and then raised by 2: a 15-high label in a 36-high bar gets floor(10.5) + 2 = 12.
QRectF VXExifInfoBarModel::adjustedFrame(QSizeF fitted, QSizeF superview, bool rightAligned, double offset) {
    const double x = rightAligned ? superview.width() - fitted.width() - offset : offset;
    const double y = std::floor((superview.height() - fitted.height()) / 2) + 2;
    return {x, y, fitted.width(), fitted.height()};
}

QRectF VXExifInfoBarModel::separatorFrame(double x, double h) {
    return {x, std::floor((h - (h - 14)) / 2), 1, h - 14};
}

VXExifInfoBarModel::Layout VXExifInfoBarModel::layout(const Texts& texts, QSizeF bar,
                                                     const std::function<QSizeF(const QString&)>& measure) {
    Layout out;
    double x = 0;
    for (Label label : {ISO, FocalLength, Aperture, Shutter}) {
        const QRectF frame = adjustedFrame(measure(texts[label]), bar, false, x);
        out.frames[label] = frame;
        x = frame.x() + frame.width();
        // Each label starts at the previous one's right edge, shown or not.
        if (label != Shutter && !texts[label].isEmpty()) out.separators.push_back({x, 0});
    }
    // Bit depth is placed before the resolution, whose offset is taken from its left edge. In a
    // bar 1202 wide, a 60-wide bit depth starts at 1137, so the offset is 65 and a 120-wide
    // resolution runs from 1017 to 1137, where the rule goes.
    const QRectF bit = adjustedFrame(measure(texts[BitDepth]), bar, true, kBitDepthRightMargin);
    out.frames[BitDepth] = bit;
    const QRectF resolution = adjustedFrame(measure(texts[Resolution]), bar, true, bar.width() - bit.x());
    out.frames[Resolution] = resolution;
    if (!texts[Resolution].isEmpty()) out.separators.push_back({resolution.x() + resolution.width(), 1});
    return out;
}

}  // namespace vx::ui
