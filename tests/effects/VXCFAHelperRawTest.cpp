// The helper on camera RAW images decoded from synthetic DNGs: the pattern the
// engine records and the helper's phase must together find the pixels whose
// colour the sensor measured, in every filter order and orientation and for
// cuts at any place.
#include "effects/VXCFAHelper.h"

#include "engine/VXImage.h"
#include "engine/VXImageTestAccess.h"
#include "engine/VXPreprocessor.h"
#include "support/DngWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vx::test;

// One channel noise, the others flat: where the sensor measured that colour
// it varies freely; where the decoder interpolated it, it is a mean of
// neighbours and varies markedly less.
LinearImage noiseIn(int channel, int w, int h) {
    LinearImage image = LinearImage::filled(w, h, {0.4f, 0.4f, 0.4f});
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.2f, 0.6f);
    for (std::size_t i = std::size_t(channel); i < image.rgb.size(); i += 3) image.rgb[i] = u(rng);
    return image;
}

std::shared_ptr<VXImage> cut(const VXImage& photo, int left, int top, int w, int h) {
    auto image = std::make_shared<VXImage>(w, h);
    VXImageTestAccess::setCamData(*image, photo.camData());
    for (int y = 0; y < h; ++y)
        std::memcpy(image->data() + std::size_t(y) * w * 4,
                    photo.data() + (std::size_t(top + y) * photo.imageWidth() + left) * 4, std::size_t(w) * 16);
    return image;
}

// Variance of one colour (1 red, 2 green, 3 blue) over the pixels whose
// bordered position (x + 2, y + 2) has the parities (px, py).
double varianceAt(const VXImage& image, int colour, int px, int py) {
    double sum = 0, sum2 = 0;
    int n = 0;
    for (std::uint64_t y = 0; y < image.imageHeight(); ++y)
        for (std::uint64_t x = 0; x < image.imageWidth(); ++x) {
            if (int((x + 2) % 2) != px || int((y + 2) % 2) != py) continue;
            const double v = image.data()[(y * image.imageWidth() + x) * 4 + colour];
            sum += v, sum2 += v * v, ++n;
        }
    const double mean = sum / n;
    return sum2 / n - mean * mean;
}

// Each decode starts a decoder helper, so the fixture holds few files: every
// filter order under two orientations, one of them turning the picture a
// quarter (which swaps the pattern's axes) and one not, every orientation
// under two orders, and the noisy colour taking turns. The red sites alone
// fix the phase (blue sits opposite, green on the rest), so each file checks
// the whole pattern; the cuts at every parity then check the phase of a cut.
struct RawCase {
    CfaOrder order;
    std::uint16_t orientation;
    int channel;
};
const RawCase kRawCases[] = {
    {CfaOrder::RGGB, 1, 0}, {CfaOrder::GRBG, 3, 1}, {CfaOrder::GBRG, 6, 2}, {CfaOrder::BGGR, 8, 0},
    {CfaOrder::RGGB, 6, 1}, {CfaOrder::GRBG, 8, 2}, {CfaOrder::GBRG, 1, 0}, {CfaOrder::BGGR, 3, 1},
};

TEST(VXCFAHelperRaw, PlanesSampleTheSitesTheSensorMeasured) {
    const int w = 40, h = 32;
    for (const RawCase& c : kRawCases) {
        const CfaOrder order = c.order;
        const std::uint16_t orientation = c.orientation;
        const int channel = c.channel;
        DngSpec spec;
        spec.cfa = order;
        spec.orientation = orientation;
        auto bytes = dngBytes(noiseIn(channel, w, h), spec);
        ASSERT_TRUE(bytes.ok());
        auto photo = VXImage::imageWithData(std::make_shared<const vx::Bytes>(bytes->begin(), bytes->end()));
        ASSERT_TRUE(photo);
        ASSERT_TRUE(VXIsRawCamData(photo->camData()));
        const int pw = int(photo->imageWidth()), ph = int(photo->imageHeight());
        for (auto [left, top] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{3, 5}}) {
            SCOPED_TRACE(std::string(cfaOrderName(order)) + " orientation " + std::to_string(orientation) +
                         " recorded " + std::string(photo->camData().CFAPattern, 4) + " channel " +
                         std::to_string(channel) + " cut at " + std::to_string(left) + "," + std::to_string(top));
            auto input = cut(*photo, left, top, pw - 7, ph - 9);
            const double iw = double(input->imageWidth()), ih = double(input->imageHeight());
            VXPreprocessor pre;
            pre.setImage(input, nullptr, photo->size(), vx::Rect(left, ph - top - ih, iw, ih), input->camData());
            auto made = VXCFAHelper::initWithImage(input.get(), &pre);
            ASSERT_TRUE(made.ok());
            const VXCFAHelper& helper = **made;
            ASSERT_TRUE(helper.knownCFA());
            // Bordered parities of the helper's sites for the noisy colour.
            const int rx = helper.dx(), ry = helper.dy();
            std::vector<std::pair<int, int>> measured;
            if (channel == 0) measured = {{rx, ry}};
            if (channel == 1) measured = {{1 - rx, ry}, {rx, 1 - ry}};
            if (channel == 2) measured = {{1 - rx, 1 - ry}};
            double least = 1e9;
            for (auto [px, py] : measured) least = std::min(least, varianceAt(*input, channel + 1, px, py));
            for (int px = 0; px < 2; ++px)
                for (int py = 0; py < 2; ++py) {
                    if (std::find(measured.begin(), measured.end(), std::pair{px, py}) != measured.end()) continue;
                    EXPECT_GT(least, 1.5 * varianceAt(*input, channel + 1, px, py))
                        << "interpolated at parity " << px << "," << py;
                }
        }
    }
}

}  // namespace
