#include "canvas/DisplayTestSupport.h"
#include "engine/VXImage.h"
#include "platform/ColorSpace.h"
#include "ui/canvas/display/ColorCube.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>

using vx::ui::ColorCube;

namespace {

const vx::Bytes& working() { return VXImage::imageColorSpace()->iccProfile(); }

// The reference: LittleCMS converting the colours directly, no lattice in between.
std::vector<std::uint8_t> directTransform(const vx::Bytes& display, const std::vector<std::uint8_t>& rgb) {
    cmsHPROFILE in = cmsOpenProfileFromMem(working().data(), cmsUInt32Number(working().size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(display.data(), cmsUInt32Number(display.size()));
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    std::vector<std::uint8_t> result(rgb.size());
    cmsDoTransform(t, rgb.data(), result.data(), cmsUInt32Number(rgb.size() / 3));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

}  // namespace

TEST(ColorCube, IdentityLatticeHasRedFastestIntegerStepsAndOpaquePadding) {
    const auto lattice = ColorCube::identityLattice(128);
    ASSERT_EQ(lattice.size(), 128u * 128 * 128 * 4);
    ColorCube cube(lattice, 128);
    const std::uint8_t* e = cube.entry(1, 0, 127);
    EXPECT_EQ(e[0], 2);  // 255 / 127, integer division
    EXPECT_EQ(e[1], 0);
    EXPECT_EQ(e[2], 255);
    EXPECT_EQ(e[3], 255);
    EXPECT_EQ(lattice[4], 2);                 // the next entry in memory is the next red
    EXPECT_EQ(lattice[128 * 4 + 1], 2);       // then green
    EXPECT_EQ(lattice[128 * 128 * 4 + 2], 2); // then blue
    EXPECT_EQ(cube.entry(64, 64, 64)[0], 64 * 255 / 127);
}

// Every lattice entry is LittleCMS's own answer for the entry's colour, and
// the conversion leaves the padding byte at 255.
TEST(ColorCube, EntriesAreTheDirectConversionOfTheLatticeColours) {
    for (const vx::Bytes& display : {vx::test::testDisplayProfile(), vx::ColorSpace::sRGB()->iccProfile()}) {
        auto made = ColorCube::create(working(), display);
        ASSERT_TRUE(made.ok());
        const ColorCube& cube = **made;
        std::vector<std::uint8_t> rgb;
        std::vector<int> indices;
        for (int b = 0; b < 128; b += 9)
            for (int g = 0; g < 128; g += 11)
                for (int r = 0; r < 128; r += 5) {
                    indices.insert(indices.end(), {r, g, b});
                    rgb.insert(rgb.end(), {std::uint8_t(r * 255 / 127), std::uint8_t(g * 255 / 127),
                                           std::uint8_t(b * 255 / 127)});
                }
        indices.insert(indices.end(), {127, 127, 127});
        rgb.insert(rgb.end(), {255, 255, 255});
        const auto expected = directTransform(display, rgb);
        for (std::size_t i = 0; i < indices.size(); i += 3) {
            const std::uint8_t* e = cube.entry(indices[i], indices[i + 1], indices[i + 2]);
            ASSERT_EQ(e[0], expected[i]) << "entry " << indices[i] << "," << indices[i + 1] << "," << indices[i + 2];
            ASSERT_EQ(e[1], expected[i + 1]);
            ASSERT_EQ(e[2], expected[i + 2]);
            ASSERT_EQ(e[3], 255);
        }
    }
}

// Between the lattice points the linear lookup follows the direct conversion.
// Tolerance: on average under 0.4 of a level and at least 98.5 % of the
// channels within 2 levels. Single channels may be off by more (up to 16) only
// where the display's gamut clips the working space's colours, because the
// clipped mapping bends between two lattice points; a display whose gamut
// holds the working space's (ProPhoto primaries) stays within 2 everywhere.
TEST(ColorCube, LookupOfSampleColoursFollowsTheDirectConversion) {
    const struct {
        const char* name;
        vx::Bytes display;
        int worst;
    } displays[] = {
        {"narrow test display", vx::test::testDisplayProfile(), 16},
        {"sRGB", vx::ColorSpace::sRGB()->iccProfile(), 16},
        {"Adobe RGB", vx::ColorSpace::adobeRGB1998()->iccProfile(), 16},
        {"ProPhoto", vx::ColorSpace::proPhoto()->iccProfile(), 2},
    };
    std::vector<std::uint8_t> rgb;
    for (int b = 0; b < 256; b += 15)
        for (int g = 0; g < 256; g += 17)
            for (int r = 0; r < 256; r += 3) rgb.insert(rgb.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    for (const auto& d : displays) {
        SCOPED_TRACE(d.name);
        auto made = ColorCube::create(working(), d.display);
        ASSERT_TRUE(made.ok());
        const auto expected = directTransform(d.display, rgb);
        int worst = 0;
        double sum = 0, within2 = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            std::uint8_t c[4];
            (*made)->sample(rgb[i], rgb[i + 1], rgb[i + 2], c);
            ASSERT_EQ(c[3], 255);
            for (int k = 0; k < 3; ++k) {
                const int delta = std::abs(int(c[k]) - int(expected[i + k]));
                worst = std::max(worst, delta);
                sum += delta;
                within2 += delta <= 2;
            }
        }
        EXPECT_LE(worst, d.worst);
        EXPECT_LT(sum / double(rgb.size()), 0.4);
        EXPECT_GE(within2 / double(rgb.size()), 0.985);
    }
}

TEST(ColorCube, LookupInAnIdentityLatticeGivesTheColourBack) {
    ColorCube cube(ColorCube::identityLattice(128), 128);
    for (int v = 0; v < 256; ++v) {
        std::uint8_t c[4];
        cube.sample(std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v / 2), c);
        // The lattice steps are whole numbers (255/127 rounded down), so a level may be lost.
        EXPECT_NEAR(c[0], v, 1);
        EXPECT_NEAR(c[1], 255 - v, 1);
        EXPECT_NEAR(c[2], v / 2, 1);
    }
    std::uint8_t c[4];
    cube.sample(0, 0, 0, c);  // clamped to the first texel
    EXPECT_EQ(c[0], 0);
    cube.sample(255, 255, 255, c);  // clamped to the last
    EXPECT_EQ(c[0], 255);
}

TEST(ColorCube, ProfilesLittleCmsCannotUseAreAnError) {
    const vx::Bytes junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'I', 'C', 'C'};
    EXPECT_FALSE(ColorCube::create(working(), junk).ok());
    EXPECT_FALSE(ColorCube::create(working(), {}).ok());
    EXPECT_FALSE(ColorCube::create(working(), vx::ColorSpace::greySRGB()->iccProfile()).ok());
}
