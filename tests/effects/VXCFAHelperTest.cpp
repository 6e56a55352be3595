// The sensor planes of a RAW layer input: the red site's phase from the
// pattern and the cut's place in the photo, sampling, the demosaic back onto
// the input's grid, the luma guides, and the failure paths.
#include "effects/VXCFAHelper.h"

#include "effects/Demosaic.h"
#include "engine/VXImage.h"
#include "engine/VXImageTestAccess.h"
#include "engine/VXPreprocessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

CamData recordWithPattern(const char* letters) {
    CamData c = VXNeutralCamData();
    // Exactly four bytes are copied and no terminator, so a pattern passed in needs at least four
    // characters.
    std::memcpy(c.CFAPattern, letters, 4);
    c.default_temperature = 5200;  // a decoded record, not the neutral one
    return c;
}

std::shared_ptr<VXImage> makeImage(int w, int h, const char* pattern,
                                   const std::function<std::array<float, 3>(int, int)>& rgb) {
    auto image = std::make_shared<VXImage>(w, h);
    VXImageTestAccess::setCamData(*image, recordWithPattern(pattern));
    float* p = image->data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            const auto c = rgb(x, y);
            // Pixels are stored alpha first, which is why colour c is found at offset 1 + c
            // throughout these tests.
            p[0] = 1.0f, p[1] = c[0], p[2] = c[1], p[3] = c[2];
        }
    return image;
}

// A preprocessor whose input is the w × h cut with its top-left pixel at
// (left, top) of a photo `photoHeight` rows high (the rectangle's y runs up).
std::unique_ptr<VXPreprocessor> cutAt(const std::shared_ptr<VXImage>& image, int left, int top, int photoHeight) {
    auto pre = std::make_unique<VXPreprocessor>();
    const double w = double(image->imageWidth()), h = double(image->imageHeight());
    // Turns a row counted from the top into a y counted from the bottom: a cut of 5 rows at top 5
    // in a photo of 14 rows gets y = 14 − 5 − 5 = 4. The photo is 3 columns wider than the cut's
    // right edge.
    pre->setImage(image, nullptr, vx::Size{double(left) + w + 3, double(photoHeight)},
                  vx::Rect(left, photoHeight - top - h, w, h), image->camData());
    return pre;
}

std::unique_ptr<VXCFAHelper> helperFor(const std::shared_ptr<VXImage>& image, const VXPreprocessor* pre) {
    auto made = VXCFAHelper::initWithImage(image.get(), pre);
    // EXPECT and not ASSERT, because gtest's fatal checks need a function returning void. Callers
    // get null after a failure and must check it before using the helper.
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().toString());
    return made.ok() ? std::move(*made) : nullptr;
}

// Colour (0 red, 1 green, 2 blue) of the photo's site (x, y) for a pattern, read off its letters.
int photoSiteColour(const char* pattern, int x, int y) {
    // The four letters are the 2 × 2 tile row by row: for GRBG, site (0, 1) has index 2 and is
    // blue. The coordinates must not be negative, or the remainders would index before the string.
    const char letter = pattern[(y % 2) * 2 + (x % 2)];
    return letter == 'R' ? 0 : letter == 'G' ? 1 : 2;
}

TEST(VXCFAHelper, PatternsGiveTheRedSitesPlace) {
    struct Case {
        const char* letters;
        int xoff, yoff;
        bool known;
    } cases[] = {
        {"RGGB", 0, 0, true}, {"BGGR", 1, 1, true}, {"GRBG", 1, 0, true}, {"GBRG", 0, 1, true},
        {"RGBG", 0, 0, false}, {"rggb", 0, 0, false}, {"\0\0\0\0", 0, 0, false},
    };
    for (const Case& c : cases) {
        // Matching is exact: a wrong set of letters, lower case and zero bytes all fall back to
        // the RGGB offsets, with `known` false to tell them apart from a real RGGB.
        const auto phase = VXCFAHelper::phaseForPattern(c.letters);
        EXPECT_EQ(phase.xoff, c.xoff) << c.letters;
        EXPECT_EQ(phase.yoff, c.yoff) << c.letters;
        EXPECT_EQ(phase.known, c.known) << c.letters;
    }
}

TEST(VXCFAHelper, PhaseFollowsThePatternAndTheCutsPlace) {
    // The expected phase is the parity of the cut's place plus the pattern's offset. BGGR has
    // offset 1 in x, so a cut at column 3 gives (3 + 1) % 2 = 0 and one at column 4 gives 1.
    struct Case {
        const char* name;
        const char* pattern;
        int left, top;  // the cut's top-left pixel in the photo
        int dx, dy;
    } cases[] = {
        {"RGGB, whole photo", "RGGB", 0, 0, 0, 0},
        {"BGGR, odd column", "BGGR", 3, 0, 0, 1},
        {"BGGR, even column", "BGGR", 4, 0, 1, 1},
        {"RGGB, odd top row", "RGGB", 0, 5, 0, 1},
        {"RGGB, even top row", "RGGB", 0, 6, 0, 0},
        {"GRBG, odd column, odd row", "GRBG", 1, 1, 0, 1},
        {"GBRG, even column, odd row", "GBRG", 2, 3, 0, 0},
        {"unknown pattern reads as RGGB", "RGBG", 1, 0, 1, 0},
    };
    const int w = 7, h = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = makeImage(w, h, c.pattern, [](int, int) { return std::array<float, 3>{0.5f, 0.5f, 0.5f}; });
        // Four rows of the photo lie below the cut, so its rectangle starts at y = 4 and not at 0.
        auto pre = cutAt(image, c.left, c.top, c.top + h + 4);
        auto helper = helperFor(image, pre.get());
        ASSERT_TRUE(helper);
        EXPECT_EQ(helper->dx(), c.dx);
        EXPECT_EQ(helper->dy(), c.dy);
        EXPECT_EQ(helper->knownCFA(), std::string(c.pattern) != "RGBG");
        EXPECT_EQ(helper->imageWidthOrg(), w);
        EXPECT_EQ(helper->imageHeightOrg(), h);
        // The helper's own image has a border of two pixels on each side.
        EXPECT_EQ(helper->imageWidth(), w + 4);
        EXPECT_EQ(helper->imageHeight(), h + 4);
        // The planes start at the red site, so dx columns are skipped before halving, and an odd
        // column left over is dropped: 7 + 4 = 11 columns give 5 samples for dx 0 as well as for
        // dx 1.
        EXPECT_EQ(helper->channelWidth(), (w + 4 - c.dx) / 2);
        EXPECT_EQ(helper->channelHeight(), (h + 4 - c.dy) / 2);
    }
}

TEST(VXCFAHelper, WithoutAPreprocessorTheCutCountsAsAtTheOrigin) {
    auto image = makeImage(6, 6, "BGGR", [](int, int) { return std::array<float, 3>{0.5f, 0.5f, 0.5f}; });
    auto helper = helperFor(image, nullptr);
    ASSERT_TRUE(helper);
    // dy: parity of (0 − 0 − 6) + 1.
    EXPECT_EQ(helper->dx(), 1);
    EXPECT_EQ(helper->dy(), 1);
    // (6 + 4 − 1) / 2 = 4, rounded down.
    EXPECT_EQ(helper->channelWidth(), 4);
}

TEST(VXCFAHelper, PlanesHoldEachPixelsOwnSensorColour) {
    // Every pixel of the cut that sits on a site of colour c in the photo must
    // be found, with its own value of c, in the plane of that site.
    const char* patterns[] = {"RGGB", "BGGR", "GRBG", "GBRG"};
    // The places cover all four combinations of odd and even column and row, since each of them
    // shifts the phase differently.
    const std::pair<int, int> places[] = {{0, 0}, {1, 0}, {0, 1}, {3, 7}, {10, 4}};
    const int w = 9, h = 6;
    for (const char* pattern : patterns)
        for (auto [left, top] : places) {
            SCOPED_TRACE(std::string(pattern) + " at " + std::to_string(left) + "," + std::to_string(top));
            auto image = makeImage(w, h, pattern, [](int x, int y) {
                // Every value names its origin: the hundreds give the channel, the tens the row
                // and the units the column. This works while the cut has at most ten columns and
                // ten rows.
                return std::array<float, 3>{float(x + 10 * y), float(100 + x + 10 * y), float(200 + x + 10 * y)};
            });
            auto pre = cutAt(image, left, top, top + h + 9);
            auto helper = helperFor(image, pre.get());
            ASSERT_TRUE(helper);
            const int cw = helper->channelWidth();
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col) {
                    // Position in the bordered image, counted from the first red site. With dx = 1
                    // the cut's column 0 gets px = 1: an odd site column, sample 0 of its plane.
                    // As dx and dy are at most 1, the result is never negative.
                    const int px = col + 2 - helper->dx(), py = row + 2 - helper->dy();
                    const int site = (py % 2) * 2 + (px % 2);  // R, G1, G2, B
                    const int colour = photoSiteColour(pattern, left + col, top + row);
                    // Checks the phase by itself first: the site the helper assigns must have the
                    // colour that the pattern's letters give for the photo's pixel.
                    ASSERT_EQ(colour, site == 0 ? 0 : site == 3 ? 2 : 1) << col << "," << row;
                    const float sample = helper->sensorChannel(site)[(py / 2) * cw + px / 2];
                    // Exact equality, because sampling has to take the pixel's value without any
                    // arithmetic.
                    EXPECT_EQ(sample, image->data()[(row * w + col) * 4 + 1 + colour]) << col << "," << row;
                }
        }
}

TEST(VXCFAHelper, BorderMirrorsWithoutRepeatingTheEdge) {
    // RGGB at the origin: R(0, 0) is the bordered image's (0, 0), the input's (2, 2).
    auto image = makeImage(5, 5, "RGGB", [](int x, int y) {
        // Red alone carries the position, as column + 10 × row; the test reads no other plane.
        return std::array<float, 3>{float(x + 10 * y), 0.0f, 0.0f};
    });
    auto pre = cutAt(image, 0, 0, 5);
    auto helper = helperFor(image, pre.get());
    ASSERT_TRUE(helper);
    const int cw = helper->channelWidth();
    // The bordered image is 9 wide and gives 4 samples, at bordered columns 0, 2, 4 and 6. The
    // indices below depend on this width.
    ASSERT_EQ(cw, 4);
    const float* r = helper->RChannel();
    const float expected[4] = {22, 20, 22, 24};  // columns 2, 0, 2, 4 of row 2 (bordered rows 0)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], expected[i]) << i;
    EXPECT_EQ(r[1 * cw + 1], 0);    // bordered (2, 2) is the input's (0, 0)
    EXPECT_EQ(r[3 * cw + 3], 44);  // bordered (6, 6) is the input's (4, 4)
}

TEST(VXCFAHelper, FlatFieldsComeBackExactlyEverywhereAtAnySize) {
    const std::array<float, 3> colours[] = {{0.5f, 0.5f, 0.5f}, {0.3f, 0.3f, 0.3f}, {0.75f, 0.5f, 0.25f}};
    // The smallest sizes are narrower than the two-pixel border, so the mirroring has to cope with
    // having too few pixels to reflect, down to a single one.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {3, 1}, {1, 4}, {3, 5}, {8, 8}, {17, 10}};
    // The last pattern is unknown and must still work, with the phase of RGGB.
    const char* patterns[] = {"RGGB", "BGGR", "GRBG", "GBRG", "XXXX"};
    for (const auto& rgb : colours)
        for (auto [w, h] : sizes)
            for (const char* pattern : patterns)
                for (int left : {0, 1})
                    for (int top : {0, 1}) {
                        SCOPED_TRACE(std::string(pattern) + " " + std::to_string(w) + "x" + std::to_string(h) +
                                     " at " + std::to_string(left) + "," + std::to_string(top));
                        auto image = makeImage(w, h, pattern, [&](int, int) { return rgb; });
                        auto pre = cutAt(image, left, top, top + h + 1);
                        auto helper = helperFor(image, pre.get());
                        ASSERT_TRUE(helper);
                        // The 7 lies outside the colours used, so a pixel the demosaic skipped
                        // would show, as would a write to alpha.
                        std::vector<float> out(std::size_t(w) * h * 4, 7.0f);
                        ASSERT_TRUE(helper->demosaicToImage(out.data()).ok());
                        for (int i = 0; i < w * h; ++i) {
                            EXPECT_EQ(out[4 * i], 7.0f) << "alpha is not written";
                            // The match is exact, even for 0.3 and at the borders: interpolating
                            // between equal samples must not add rounding error.
                            for (int c = 0; c < 3; ++c) ASSERT_EQ(out[4 * i + 1 + c], rgb[c]) << i;
                        }
                    }
}

TEST(VXCFAHelper, SmoothImagesComeBackOnTheirOwnGrid) {
    // Linear ramps, different in each channel: a phase off by one site would
    // shift them by a pixel, far beyond the tolerance.
    const int w = 24, h = 18;
    auto ramp = [](int x, int y) {
        return std::array<float, 3>{0.1f + 0.02f * x + 0.01f * y, 0.3f + 0.01f * x + 0.02f * y,
                                    0.8f - 0.015f * x + 0.01f * y};
    };
    for (const char* pattern : {"RGGB", "BGGR", "GRBG", "GBRG"})
        for (auto [left, top] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{5, 3}}) {
            SCOPED_TRACE(std::string(pattern) + " at " + std::to_string(left) + "," + std::to_string(top));
            auto image = makeImage(w, h, pattern, ramp);
            auto pre = cutAt(image, left, top, top + h + 2);
            auto helper = helperFor(image, pre.get());
            ASSERT_TRUE(helper);
            std::vector<float> out(std::size_t(w) * h * 4, 0.0f);
            ASSERT_TRUE(helper->demosaicToImage(out.data()).ok());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Three pixels in, every sample the demosaic uses lies on the ramp.
                    const bool inner = x >= 3 && y >= 3 && x < w - 3 && y < h - 3;
                    const auto want = ramp(x, y);
                    // The steepest slope is 0.02 per pixel, so a shift by one pixel is at least a
                    // thousand times the inner tolerance. Near the edge the mirrored border breaks
                    // the ramp, hence the wider 0.05 there.
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(out[(y * w + x) * 4 + 1 + c], want[c], inner ? 1e-5f : 0.05f)
                            << "colour " << c << " at " << x << "," << y;
                }
        }
}

TEST(VXCFAHelper, LumaGuidesLineUpWithTheirPlanes) {
    // On a grey image the luma at a site is the site's own sample.
    const int w = 16, h = 12;
    auto grey = [](int x, int y) {
        const float g = 0.2f + 0.01f * x + 0.02f * y;
        return std::array<float, 3>{g, g, g};
    };
    for (const char* pattern : {"RGGB", "GBRG"})
        for (int left : {0, 1}) {
            SCOPED_TRACE(std::string(pattern) + " at column " + std::to_string(left));
            auto image = makeImage(w, h, pattern, grey);
            auto pre = cutAt(image, left, 1, 20);
            auto helper = helperFor(image, pre.get());
            ASSERT_TRUE(helper);
            // The guides do not exist until makeLumaChannels has run; before that the accessor
            // returns null.
            EXPECT_EQ(helper->Y1Channel(), nullptr);
            ASSERT_TRUE(helper->makeLumaChannels().ok());
            const int cw = helper->channelWidth(), ch = helper->channelHeight();
            for (int site = 0; site < 4; ++site)
                for (int a = 0; a < ch; ++a)
                    for (int i = 0; i < cw; ++i) {
                        // Away from the border (bordered coordinates px, py) the guide is
                        // exact; the mirrored border bends the ramp, so there it is close only.
                        const int px = 2 * i + site % 2 + helper->dx(), py = 2 * a + site / 2 + helper->dy();
                        // In the input's own coordinates (two less) this is columns 3 to w − 4 and
                        // rows 3 to h − 4, a margin of three pixels.
                        const bool inner = px >= 5 && py >= 5 && px < w - 1 && py < h - 1;
                        const float plane = helper->sensorChannel(site)[a * cw + i];
                        ASSERT_NEAR(helper->lumaChannel(site)[a * cw + i], plane, inner ? 1e-5f : 0.05f)
                            << "site " << site << " at " << i << "," << a;
                    }
        }
}

TEST(VXCFAHelper, DecorrelatingTransformInvertsWithinRounding) {
    auto image = makeImage(7, 6, "GRBG", [](int x, int y) {
        return std::array<float, 3>{0.1f * (x % 5), 0.05f * y + 0.2f, 0.9f - 0.1f * x};
    });
    auto helper = helperFor(image, nullptr);
    ASSERT_TRUE(helper);
    const std::size_t n = std::size_t(helper->channelWidth()) * helper->channelHeight();
    std::vector<std::vector<float>> before;
    // The samples are copied and not pointed to, because the planes themselves are overwritten
    // further down.
    for (int s = 0; s < 4; ++s) before.emplace_back(helper->sensorChannel(s), helper->sensorChannel(s) + n);
    ASSERT_TRUE(helper->convertChannels().ok());
    // Flat grey goes to the offsets of C2 … C4: no colour left in them.
    for (int s = 0; s < 4; ++s) std::fill_n(helper->sensorChannel(s), n, 0.0f);
    helper->convertChannelsInv();
    for (int s = 0; s < 4; ++s)
        for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(helper->sensorChannel(s)[i], before[s][i], 2e-4f);

    auto grey = makeImage(3, 3, "RGGB", [](int, int) { return std::array<float, 3>{0.4f, 0.4f, 0.4f}; });
    auto g = helperFor(grey, nullptr);
    // The null check comes first, so a failed construction ends the test instead of being
    // dereferenced.
    ASSERT_TRUE(g && g->convertChannels().ok());
    // The three coefficients add up to 0.008 and not to 0, so a grey of 0.4 ends at 0.5032,
    // slightly off the offset of 0.5.
    EXPECT_NEAR(g->C2Channel()[0], 0.5f + 0.4f * (-0.794f + 0.214f + 0.588f), 1e-6f);
    EXPECT_NEAR(g->C4Channel()[0], 0.5f, 1e-6f);
}

TEST(VXCFAHelper, ImagesWithoutPixelsAreRefused) {
    // A null pointer and an image built without a size must both come back as errors, not as a
    // helper with empty planes.
    EXPECT_FALSE(VXCFAHelper::initWithImage(nullptr, nullptr).ok());
    auto empty = std::make_shared<VXImage>();
    EXPECT_FALSE(VXCFAHelper::initWithImage(empty.get(), nullptr).ok());
}

// Each allocation in turn fails: every one is reported as an error and leaves
// the destination as it was; with enough allowed the operation succeeds.
TEST(VXCFAHelper, EveryFailedAllocationIsReportedAndLeavesTheDestinationAlone) {
    auto image = makeImage(10, 7, "BGGR", [](int x, int y) {
        return std::array<float, 3>{0.1f * x, 0.1f * y, 0.5f};
    });
    auto pre = cutAt(image, 1, 2, 30);
    // Lifts the allocation limit on every way out of the test. A failed ASSERT returns early, and
    // a limit left on the thread would reach the tests that follow.
    struct Restore {
        ~Restore() { SetMallocBudgetForCurrentThread(-1); }
    } restore;

    // Runs one operation with the given number of allocations allowed and returns whether it
    // succeeded. The limit is in force around the operation alone, and a failure must also have
    // left its message on stderr.
    auto attempt = [](long budget, const std::function<bool()>& operation) {
        testing::internal::CaptureStderr();
        SetMallocBudgetForCurrentThread(budget);
        const bool ok = operation();
        SetMallocBudgetForCurrentThread(-1);
        const std::string err = testing::internal::GetCapturedStderr();
        if (!ok) {
            EXPECT_NE(err.find("Memory allocation of"), std::string::npos) << "budget " << budget;
        }
        return ok;
    };

    long budget = 0;
    // Raises the budget until the operation first succeeds, so the value at the break is the
    // number of allocations it needs. If it never succeeds the loop ends at 10 and the check below
    // fails.
    for (; budget < 10; ++budget)
        if (attempt(budget, [&] { return VXCFAHelper::initWithImage(image.get(), pre.get()).ok(); })) break;
    EXPECT_EQ(budget, 4) << "the four sensor planes";

    auto helper = helperFor(image, pre.get());
    ASSERT_TRUE(helper);
    // A value the demosaic would not produce from this image, so a partial write before a failure
    // is visible.
    const std::vector<float> untouched(10 * 7 * 4, 42.0f);
    std::vector<float> out = untouched;
    for (budget = 0; budget < 10; ++budget) {
        // The same helper is used again after each failure, so a failed call must also leave it
        // fit for another try.
        if (attempt(budget, [&] { return helper->demosaicToImage(out.data()).ok(); })) break;
        ASSERT_EQ(out, untouched) << "budget " << budget;
    }
    EXPECT_EQ(budget, 3) << "mosaic, demosaiced planes, demosaic scratch";
    // Guards against a call that reports success without writing anything.
    EXPECT_NE(out, untouched);

    for (budget = 0; budget < 10; ++budget) {
        if (attempt(budget, [&] { return helper->makeLumaChannels().ok(); })) break;
        // Even when some of the allocations worked, no guide may show up: they appear together or
        // not at all.
        EXPECT_EQ(helper->Y1Channel(), nullptr) << "budget " << budget;
    }
    EXPECT_EQ(budget, 7);
    // The last of the four guides is there once the call succeeds, not just the first.
    ASSERT_NE(helper->Y4Channel(), nullptr);

    for (budget = 0; budget < 10; ++budget) {
        if (attempt(budget, [&] { return helper->convertChannels().ok(); })) break;
        // The same rule for the transformed planes: after a failure the first one still reads as
        // null.
        EXPECT_EQ(helper->C1Channel(), nullptr) << "budget " << budget;
    }
    EXPECT_EQ(budget, 4);
}

}  // namespace
