#pragma once
// The image-drawn cell of a standard slider: the "slider_thumb" knob and an
// "amount_slider" bar over a black-to-light-grey gradient. Nothing in the
// program places one; a standard slider may take it as its drawing.
//
// The knob's size and the bar's height are read from the images once per
// process and kept.

#include <QRectF>
#include <QSizeF>

class QPainter;

namespace vx::ui {

class VXSliderCell {
public:
    // The knob image's size (read once).
    static QSizeF knobSize();
    // The bar image's height (read once).
    static double sliderHeight();
    // Forgets the sizes read (tests change the images).
    static void forgetImageSizes();

    // The knob at a value of the range in a control of the given width; the
    // knob is centred vertically in the platform's knob rectangle of height knobAreaHeight.
    static QRectF knobRect(double value, double minValue, double maxValue, double controlWidth, double knobAreaHeight);
    // rect in the painter's (Qt) space.
    static void drawKnob(QPainter& painter, const QRectF& rect);
    // The bar across r (Qt space) in a control of the given height.
    static void drawBar(QPainter& painter, const QRectF& r, double controlHeight);
    // The bar's rectangle: r's width, sliderHeight high, centred in the control.
    static QRectF barRect(const QRectF& r, double controlHeight);
};

}  // namespace vx::ui
