#pragma once
// The camera-data info bar without widgets: the label texts of a photo's
// shooting data, where the labels and the vertical rules go, and when the
// zoom attention replaces the shooting data. Geometry is model space (y up).
//
// Every text carries the spaces of its format, which pad the labels. Camera
// values come from the file: a value that is not finite shows nothing, and
// one beyond the integer range is held at its end rather than wrapped.

#include "engine/ExifData.h"

#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vx::ui {

class VXExifInfoBarModel {
public:
    // What the bar reads from the photo.
    struct ImageData {
        ExifData exif;
        std::int64_t originalBitsPerComponent = 0;
        std::uint64_t imageWidth = 0;
        std::uint64_t imageHeight = 0;
    };

    enum Label { ISO = 0, FocalLength, Aperture, Shutter, Resolution, BitDepth, LabelCount };
    using Texts = std::array<QString, LabelCount>;

    struct Separator {
        double x;
        int autoresizingMask;
    };
    struct Layout {
        std::array<QRectF, LabelCount> frames;
        std::vector<Separator> separators;
    };

    static constexpr double kSeparatorWhite = 0.10588235408067703;
    static constexpr double kBitDepthRightMargin = 5;

    static QString isoText(float iso);
    static QString focalLengthText(float millimetres);
    static QString apertureText(float fNumber);
    static QString shutterText(float seconds);
    // No photo: every text empty.
    static Texts textsForImage(const std::optional<ImageData>& image);

    // The labels laid out in a bar of the given size; measure answers a
    // label's fitted size for its text (text metrics are the host's).
    static Layout layout(const Texts& texts, QSizeF bar, const std::function<QSizeF(const QString&)>& measure);
    // SetTextAndAdjust's frame of a fitted label.
    static QRectF adjustedFrame(QSizeF fitted, QSizeF superview, bool rightAligned, double offset);
    // A rule at x in a bar of height h: 7 from the bottom, 14 shorter than the bar.
    static QRectF separatorFrame(double x, double barHeight);

    // The shooting data give way to the attention label below 100 % with changed settings.
    static bool attention(double zoom, bool changedSettings) { return zoom < 100 && changedSettings; }
    // Whether a rule hides while the attention shows: those up to the shutter label.
    static bool separatorHidesForAttention(double separatorX, double shutterX) { return !(separatorX > shutterX); }

    // Truncation toward zero, held within int; NaN reads as 0.
    static int saturatingTrunc(double v);
    // Halves away from zero, held within int; NaN reads as 0.
    static int saturatingRound(double v);
};

}  // namespace vx::ui
