#pragma once
// Helpers for effect tests: the real catalogue registered, synthetic images
// made by documented procedures, a preprocessor set up for one effect call,
// and image comparison.

#include "effects/VXCatalogueEffect.h"
#include "effects/VXEffectCatalogue.h"
#include "engine/VXImage.h"
#include "engine/VXPreprocessor.h"
#include "platform/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace effect_test {

class EffectFixture : public ::testing::Test {
protected:
    void SetUp() override { VXEffectCatalogue::registerClasses(); }
};

// The test photograph of w × h: a soft diagonal ramp with a bright disc (a
// hard round edge), a dark square in one corner, and a small deterministic
// texture. Alpha is 1. Every channel differs, so channel mix-ups show.
inline std::shared_ptr<VXImage> photo(std::uint64_t w, std::uint64_t h, std::uint32_t seed = 1) {
    auto image = std::make_shared<VXImage>(w, h);
    float* p = image->data();
    std::uint32_t state = seed * 2654435761u + 12345u;
    auto noise = [&] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24) - 0.5f;
    };
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x) {
            float* px = p + 4 * (y * w + x);
            const float u = float(x) / float(w), v = float(y) / float(h);
            const float dx = u - 0.6f, dy = v - 0.45f;
            const bool disc = dx * dx + dy * dy < 0.06f;
            const bool square = u < 0.25f && v > 0.7f;
            float base = 0.15f + 0.5f * (0.6f * u + 0.4f * v);
            if (disc) base = 0.85f;
            if (square) base = 0.08f;
            px[0] = 1.f;
            px[1] = base + 0.03f * noise() + 0.05f;
            px[2] = base + 0.03f * noise();
            px[3] = base + 0.03f * noise() - 0.04f;
        }
    return image;
}

inline std::shared_ptr<VXImage> uniform(std::uint64_t w, std::uint64_t h, float r, float g, float b, float a = 1) {
    auto image = std::make_shared<VXImage>(w, h);
    float* p = image->data();
    for (std::uint64_t i = 0; i < w * h; ++i) {
        p[4 * i] = a;
        p[4 * i + 1] = r;
        p[4 * i + 2] = g;
        p[4 * i + 3] = b;
    }
    return image;
}

inline std::shared_ptr<VXImage> copyOf(const VXImage& image) { return image.copyWithZone(); }

// A preprocessor holding the input as the whole photograph, and the image below.
inline void setUp(VXPreprocessor& pre, const std::shared_ptr<VXImage>& input, std::shared_ptr<VXImage> below = nullptr,
                  vx::Size original = {}, vx::Rect crop = {}) {
    const vx::Size size = input->size();
    if (original.width == 0) original = size;
    if (crop.size.width == 0) crop = vx::Rect({0, 0}, size);
    pre.setImage(input, std::move(below), original, crop, CamData{});
}

// The largest difference over the colour channels (and alpha when asked).
inline float maxDifference(const VXImage& a, const VXImage& b, bool withAlpha = false) {
    EXPECT_EQ(a.imageWidth(), b.imageWidth());
    EXPECT_EQ(a.imageHeight(), b.imageHeight());
    float worst = 0;
    const std::size_t n = std::size_t(a.imageWidth() * a.imageHeight());
    for (std::size_t i = 0; i < n; ++i)
        for (int c = withAlpha ? 0 : 1; c < 4; ++c) {
            const float d = std::fabs(a.data()[4 * i + c] - b.data()[4 * i + c]);
            if (!(d <= worst)) worst = std::isnan(d) ? INFINITY : d;
        }
    return worst;
}

// Sets a parameter of an effect by identifier; fails the test when missing.
inline void set(VXEffect& effect, const std::string& identifier, float value) {
    auto p = effect.parameterWithIdentifier(identifier);
    ASSERT_TRUE(p) << identifier;
    p->setValue(value);
}

// A layer archive written by hand, holding whatever groups a test gives it,
// for decoding as a project would.
class ArchivedLayer : public vx::Coding {
public:
    std::vector<std::shared_ptr<vx::Coding>> groups;
    std::string className() const override { return "VXLayer"; }
    std::vector<std::string> classHierarchy() const override { return {"VXLayer", "VXChild"}; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override {
        coder.encodeArrayOfObjects(groups, "_groups");
        coder.encodeSize({0, 0}, "_originalSize");
        coder.encodeString("", "_name");
    }
};

}  // namespace effect_test
