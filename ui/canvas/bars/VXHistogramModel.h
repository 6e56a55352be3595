#pragma once
// The histogram without widgets: counting a float ARGB render into 256 bins
// per colour channel, and painting the counts as a W x H RGBA bitmap in one
// of five display types.
//
// Counting: bin = floor(v x 256), values at or below 0 (and NaN) in bin 0, at
// or above 1 in bin 255. It runs on the calling thread with its row loops
// spread over oneTBB's workers (serial in sanitizer builds that ask for it);
// alpha is not counted, as no display type shows it.
//
// Painting: rows top first, 4 bytes a pixel (red, green, blue, alpha, not
// premultiplied), exactly as the display types below say; pixels outside the
// painted areas are fully transparent.

#include <array>
#include <cstdint>
#include <vector>

namespace vx::ui {

class VXHistogramModel {
public:
    enum Channel { Alpha = 0, Red = 1, Green = 2, Blue = 3 };
    enum DisplayType { ColorOverlay = 0, RedOnly = 1, GreenOnly = 2, BlueOnly = 3, Common = 4, TypeCount = 5 };

    struct Histogram {
        std::array<std::array<std::uint64_t, 256>, 4> bins{};
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        bool operator==(const Histogram&) const = default;
    };

    static int binForValue(float v) {
        const float t = v * 256.0f;
        if (t >= 255.0f) return 255;
        return t > 0.0f ? int(t) : 0;  // NaN fails both tests: bin 0
    }

    // bytesPerRow: at least width x 16. A null buffer or an empty size gives empty counts.
    static Histogram compute(const float* argb, std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerRow);

    // The largest count of bins 1..254 of each colour channel (red, green,
    // blue), at most width x height / 40.
    static std::array<std::uint64_t, 3> peaks(const Histogram& histogram);

    // map: w x h x 4 bytes. Nothing is written for an empty size.
    static void render(const Histogram& histogram, int type, int w, int h, std::uint8_t* map);
    static std::vector<std::uint8_t> render(const Histogram& histogram, int type, int w, int h);

    // A click's next type: after 4 back to 0.
    static int nextType(int type) { return type >= Common ? ColorOverlay : type + 1; }
    // The brightening from 70 % at the left edge towards 100 % at the right.
    static float shading(int x, int w) { return float(x) / float(w) * 0.3f + 0.7f; }
};

}  // namespace vx::ui
