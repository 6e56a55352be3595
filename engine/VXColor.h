#pragma once
// A colour as the engine's models hold it (slider tracks, colour parameters):
// red, green, blue and alpha between 0 and 1. The interface turns it into its
// own colour type where it paints.

struct VXColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // A grey whose three components all equal the white level.
    static constexpr VXColor colorWithCalibratedWhite(double white, double alpha) {
        return {white, white, white, alpha};
    }

    bool operator==(const VXColor&) const = default;
};
