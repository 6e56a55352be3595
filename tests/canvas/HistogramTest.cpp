// The histogram: counting, peaks, the five display types (pixel spot checks
// of the model's bitmap and of the grabbed view), clicks, and the panel's
// notifications and switches.
#include "engine/VXImage.h"
#include "engine/VXLayerController.h"
#include "platform/NotificationCenter.h"
#include "ui/canvas/bars/VXHistogramModel.h"
#include "ui/canvas/bars/VXHistogramView.h"
#include "ui/canvas/bars/VXHistogramViewController.h"
#include "ui/canvas/bars/VXNumbersBarView.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "widgets/WidgetEvents.h"
#include "widgets/WidgetPixels.h"
#include "widgets/WidgetTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vx::ui::VXHistogramModel;
using vx::ui::VXHistogramView;
using vx::ui::VXHistogramViewController;

namespace {

using Pixel = std::array<int, 4>;

// Follows the histogram from pixels to panel. Images of four floats per pixel, alpha first, are
// counted into 256 bins per colour channel, the counts give one peak per channel, and the peaks
// scale the bitmap for each display type. The model tests call those steps directly, often with
// hand-written counts. The view tests wait for a count that finishes later in the event loop, and
// the panel tests post notifications and click buttons, then look at the view and the layer
// controller.
std::shared_ptr<VXImage> uniformImage(std::uint64_t w, std::uint64_t h, float r, float g, float b) {
    auto image = std::make_shared<VXImage>(w, h);
    float* p = image->data();
    for (std::uint64_t i = 0; i < w * h; ++i) {
        p[i * 4] = 1;
        p[i * 4 + 1] = r;
        p[i * 4 + 2] = g;
        p[i * 4 + 3] = b;
    }
    return image;
}

// Passes the image's own row length, so rows with padding would be counted properly as well.
VXHistogramModel::Histogram countsOf(const VXImage& image) {
    return VXHistogramModel::compute(image.data(), image.imageWidth(), image.imageHeight(), image.bytesPerRow());
}

// Reads one pixel of a rendered bitmap, whose rows are packed without padding and start at the
// top. The casts come before the multiplication so that the offset is computed in size_t.
Pixel pixelAt(const std::vector<std::uint8_t>& map, int w, int x, int y) {
    const std::uint8_t* p = map.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The colour value v as drawn in column x: multiplied by the column's shading and cut to an int,
// not rounded. Rounding here would put the expected values one off in some columns.
int shaded(int v, int x, int w) { return int(float(v) * VXHistogramModel::shading(x, w)); }

TEST(HistogramModelTest, BinsCoverZeroToOneWithTheEndsAndNaNClamped) {
    struct Case {
        float v;
        int bin;
    };
    // The bin is the value times 256, cut and held to 0..255. 0.5 gives 128, 0.999 gives 255.7 and
    // so 255, 0.0039 gives 0.998 and so 0, and 1.0 would be 256 but is held at 255. NaN has to be
    // sent to 0 explicitly, because converting it to an integer is undefined.
    const Case cases[] = {{0.5f, 128}, {0.0f, 0}, {-3.0f, 0}, {1.0f, 255}, {7.0f, 255}, {0.999f, 255},
                          {1.0f / 256, 1}, {0.0039f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 255}, {-std::numeric_limits<float>::infinity(), 0}};
    for (const Case& c : cases) EXPECT_EQ(VXHistogramModel::binForValue(c.v), c.bin) << c.v;
}

TEST(HistogramModelTest, CountsEachChannelAndHonoursTheRowStride) {
    // Three rows of two pixels, with one unused pixel of padding per row.
    const std::uint64_t w = 2, h = 3, stride = 3 * 16;
    // A row is 48 bytes, or 12 floats, of which 8 belong to the image. Padding of -1 would fall
    // into bin 0, so counting it would raise green's bin 0 from 3 to 6.
    std::vector<float> buffer(h * 12, -1.0f);
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < w; ++x) {
            float* p = buffer.data() + y * 12 + x * 4;
            p[0] = 0.9f;
            p[1] = 0.5f;
            // Green differs by column: 0 goes to bin 0 and 0.25 to bin 64, three times each. This
            // shows that both pixels of a row are read from the right place.
            p[2] = float(x) * 0.25f;
            p[3] = 1.0f;
        }
    const auto counts = VXHistogramModel::compute(buffer.data(), w, h, stride);
    EXPECT_EQ(counts.bins[VXHistogramModel::Red][128], 6u);
    EXPECT_EQ(counts.bins[VXHistogramModel::Green][0], 3u);
    EXPECT_EQ(counts.bins[VXHistogramModel::Green][64], 3u);
    EXPECT_EQ(counts.bins[VXHistogramModel::Blue][255], 6u);
    EXPECT_EQ(counts.bins[VXHistogramModel::Green][255], 0u) << "padding is not counted";
    // A null buffer gives an empty histogram.
    EXPECT_EQ(VXHistogramModel::compute(nullptr, 2, 2, 32), VXHistogramModel::Histogram{});
    // Two pixels need 32 bytes, so rows of 16 would overlap. The input is turned down as a whole
    // instead of being counted in part.
    EXPECT_EQ(VXHistogramModel::compute(buffer.data(), 2, 3, 16), VXHistogramModel::Histogram{}) << "stride too short";
}

TEST(HistogramModelTest, ParallelCountMatchesASerialCountNaNAndInfinityIncluded) {
    // About a million pixels with odd sides, so the rows do not divide evenly into an even number
    // of parts.
    const std::uint64_t w = 1031, h = 977;
    auto image = std::make_shared<VXImage>(w, h);
    float* p = image->data();
    VXHistogramModel::Histogram serial;
    std::uint32_t seed = 12345;
    for (std::uint64_t i = 0; i < w * h * 4; ++i) {
        // A fixed generator in wrapping 32-bit arithmetic gives the same pixels in each run.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits become a value from 0 up to 1, stretched to about -0.1 to 1.1 so that
        // both clamped ends are reached.
        p[i] = float(seed >> 8) / float(1 << 24) * 1.2f - 0.1f;
        // 1009 and 1013 are odd, so the NaN and infinite values move through all four channels
        // instead of staying in one.
        if (i % 1009 == 1) p[i] = std::numeric_limits<float>::quiet_NaN();
        if (i % 1013 == 2) p[i] = std::numeric_limits<float>::infinity();
        // Position 0 of each pixel is alpha and is skipped; positions 1 to 3 serve directly as the
        // channel index.
        if (i % 4) ++serial.bins[i % 4][VXHistogramModel::binForValue(p[i])];
    }
    // The comparison below covers the size too, so the serial result must carry it.
    serial.width = w;
    serial.height = h;
    EXPECT_EQ(countsOf(*image), serial);
}

TEST(HistogramModelTest, PeakIgnoresTheClippedEndsAndIsCapped) {
    VXHistogramModel::Histogram h;
    h.width = 40;
    // The cap is the pixel count divided by 40: 400 / 40 = 10.
    h.height = 10;  // cap 10
    h.bins[VXHistogramModel::Red][0] = 300;
    h.bins[VXHistogramModel::Red][255] = 300;
    h.bins[VXHistogramModel::Red][7] = 4;
    h.bins[VXHistogramModel::Green][9] = 50;
    // Red gives 4, since its 300s in bins 0 and 255 are passed over. Green's 50 is held at the cap
    // of 10, and blue has nothing.
    EXPECT_EQ(VXHistogramModel::peaks(h), (std::array<std::uint64_t, 3>{4, 10, 0}));
}

TEST(HistogramModelTest, MidGreyFillsItsColumnsInEveryType) {
    // All 4096 pixels fall into bin 128. The peak is capped at 4096 / 40 = 102, so the column is
    // cut off at the top and fills the full height.
    const auto counts = countsOf(*uniformImage(64, 64, 0.5f, 0.5f, 0.5f));
    // At 256 columns each column stands for one bin, so x can be read as the bin number.
    const int w = 256, h = 50;
    // Type 0: grey 190 (shaded) in bin 128's column, from top to bottom; nothing elsewhere.
    auto map = VXHistogramModel::render(counts, VXHistogramModel::ColorOverlay, w, h);
    for (int y : {0, 25, 49}) EXPECT_EQ(pixelAt(map, w, 128, y), (Pixel{shaded(190, 128, w), shaded(190, 128, w), shaded(190, 128, w), 255})) << y;
    // The neighbouring columns must be fully transparent, alpha included: the graph is not
    // smoothed across bins.
    EXPECT_EQ(pixelAt(map, w, 127, 40), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(map, w, 129, 40), (Pixel{0, 0, 0, 0}));
    // Type 4: white (shaded).
    map = VXHistogramModel::render(counts, VXHistogramModel::Common, w, h);
    const int white = shaded(255, 128, w);
    EXPECT_EQ(pixelAt(map, w, 128, 0), (Pixel{white, white, white, 255}));
    EXPECT_EQ(pixelAt(map, w, 10, 10), (Pixel{0, 0, 0, 0}));
    // Types 1 to 3: the one channel's colour.
    map = VXHistogramModel::render(counts, VXHistogramModel::RedOnly, w, h);
    EXPECT_EQ(pixelAt(map, w, 128, 10), (Pixel{white, 0, 0, 255}));
    map = VXHistogramModel::render(counts, VXHistogramModel::GreenOnly, w, h);
    EXPECT_EQ(pixelAt(map, w, 128, 10), (Pixel{0, white, 0, 255}));
    map = VXHistogramModel::render(counts, VXHistogramModel::BlueOnly, w, h);
    EXPECT_EQ(pixelAt(map, w, 128, 10), (Pixel{0, 0, white, 255}));
}

TEST(HistogramModelTest, OverlayShowsSumsEdgesAndShading) {
    // Half the pixels red at 0.25 (bin 64) with green and blue at 0.75 (bin 192), half the other way round.
    auto image = std::make_shared<VXImage>(80, 1);
    float* p = image->data();
    for (int i = 0; i < 80; ++i) {
        const bool first = i < 40;
        p[i * 4] = 1;
        p[i * 4 + 1] = first ? 0.25f : 0.75f;
        p[i * 4 + 2] = first ? 0.75f : 0.25f;
        p[i * 4 + 3] = first ? 0.75f : 0.25f;
    }
    // One more spread of pixels so a channel's column is half height: bin 64 of red has 40, peak capped at 80/40 = 2.
    const auto counts = countsOf(*image);
    // Twenty rows make the heights below easy to follow: with a peak of 10, each count is two
    // rows.
    const int w = 256, h = 20;
    const auto map = VXHistogramModel::render(counts, VXHistogramModel::ColorOverlay, w, h);
    // Bin 64: red covers (from red's 40 >> peak) and green+blue too (their bin 64 also 40): grey 190.
    EXPECT_EQ(pixelAt(map, w, 64, 5)[3], 255);
    // Column x = 0 (bin 0): empty.
    EXPECT_EQ(pixelAt(map, w, 0, 19), (Pixel{0, 0, 0, 0}));

    // A graded case: counts written directly, peak 10.
    VXHistogramModel::Histogram g;
    // The size is there only for the cap; the counts need not add up to 400 pixels.
    g.width = 400;
    g.height = 1;  // cap 10
    g.bins[VXHistogramModel::Red][100] = 10;   // full height: top 0 is its edge
    g.bins[VXHistogramModel::Red][200] = 5;    // half: top at 10
    g.bins[VXHistogramModel::Green][200] = 5;
    g.bins[VXHistogramModel::Green][100] = 10;
    g.bins[VXHistogramModel::Blue][7] = 10;
    // Count 5 of peak 10 takes 10 of the 20 rows, so in column 200 the graph's top row is 10 and
    // rows 0 to 9 stay clear.
    const auto m = VXHistogramModel::render(g, VXHistogramModel::ColorOverlay, w, h);
    // Red and green end on the same row here, and that row is drawn in dark grey 30 instead of
    // yellow.
    EXPECT_EQ(pixelAt(m, w, 200, 10), (Pixel{shaded(30, 200, w), shaded(30, 200, w), shaded(30, 200, w), 255})) << "edge";
    EXPECT_EQ(pixelAt(m, w, 200, 15), (Pixel{shaded(255, 200, w), shaded(255, 200, w), 0, 255})) << "red + green: yellow";
    EXPECT_EQ(pixelAt(m, w, 200, 5), (Pixel{0, 0, 0, 0})) << "above the graph";
    EXPECT_EQ(pixelAt(m, w, 100, 0), (Pixel{shaded(30, 100, w), shaded(30, 100, w), shaded(30, 100, w), 255}));
    // Shading: 0.7 at the left edge rising toward 1.
    EXPECT_EQ(pixelAt(m, w, 7, 19), (Pixel{0, 0, int(255 * VXHistogramModel::shading(7, w)), 255}));
    // 255 * 0.7 is 178.5, cut to 178.
    EXPECT_EQ(int(255 * VXHistogramModel::shading(0, w)), 178);
    // A single-channel type differs from the overlay in two ways: the top row keeps the full
    // channel colour, and bins filled only by other channels stay empty.
    const auto red = VXHistogramModel::render(g, VXHistogramModel::RedOnly, w, h);
    EXPECT_EQ(pixelAt(red, w, 200, 10), (Pixel{shaded(255, 200, w), 0, 0, 255})) << "its edge in its own colour";
    EXPECT_EQ(pixelAt(red, w, 7, 19), (Pixel{0, 0, 0, 0})) << "other channels left out";
    // This type draws what the three channels have in common. Bin 200 has red and green but no
    // blue, so its column is empty.
    const auto common = VXHistogramModel::render(g, VXHistogramModel::Common, w, h);
    EXPECT_EQ(pixelAt(common, w, 200, 15), (Pixel{0, 0, 0, 0})) << "blue is missing";
}

TEST(HistogramModelTest, BlackImageDrawsNothingAndAClippedSpikeFillsItsColumn) {
    // The 400 black pixels are all in bin 0, which the peak ignores, so the peaks are zero
    // although the histogram is not empty.
    auto black = countsOf(*uniformImage(20, 20, 0, 0, 0));
    EXPECT_EQ(VXHistogramModel::peaks(black), (std::array<std::uint64_t, 3>{0, 0, 0}));
    // With a peak of zero there is nothing to scale by, and every type must give a blank bitmap.
    for (int type = 0; type < VXHistogramModel::TypeCount; ++type) {
        const auto map = VXHistogramModel::render(black, type, 64, 16);
        EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](std::uint8_t b) { return b == 0; })) << type;
    }
    VXHistogramModel::Histogram spike;
    spike.width = 100;
    spike.height = 100;
    // Channel indices run from 1 to 3, as in the pixel layout, where 0 is alpha.
    for (int c = 1; c <= 3; ++c) {
        spike.bins[c][50] = 10;
        spike.bins[c][60] = 20;  // the peak
        // The end bin is left out of the peak but is still drawn. 9000 against a peak of 20 must
        // be held at the full height and not run past the top of the bitmap.
        spike.bins[c][255] = 9000;
    }
    const auto map = VXHistogramModel::render(spike, VXHistogramModel::Common, 256, 30);
    EXPECT_EQ(pixelAt(map, 256, 255, 0)[3], 255) << "to the top";
    // Bin 50 has half the peak, so its column fills the lower 15 of the 30 rows: the bottom row is
    // drawn and the top one is clear.
    EXPECT_EQ(pixelAt(map, 256, 50, 29)[3], 255);
    EXPECT_EQ(pixelAt(map, 256, 50, 0)[3], 0);
}

TEST(HistogramModelTest, NarrowViewsSkipBinsAndWideOnesRepeatThem) {
    VXHistogramModel::Histogram h;
    h.width = 1000;
    h.height = 1;
    // 25 equals the cap of 1000 / 40, so both bins reach the full height.
    h.bins[VXHistogramModel::Red][2] = 25;
    h.bins[VXHistogramModel::Red][3] = 25;
    // The bin is x * 256 / width. At width 128 that is 2x, so odd bins are passed over.
    const auto narrow = VXHistogramModel::render(h, VXHistogramModel::RedOnly, 128, 10);
    EXPECT_EQ(pixelAt(narrow, 128, 1, 9)[3], 255) << "x 1 shows bin 2";
    EXPECT_EQ(pixelAt(narrow, 128, 2, 9)[3], 0) << "x 2 shows bin 4; bin 3 is skipped";
    // At width 512 it is x / 2: columns 4 and 5 show bin 2, columns 6 and 7 show bin 3, and column
    // 8 is already at the empty bin 4.
    const auto wide = VXHistogramModel::render(h, VXHistogramModel::RedOnly, 512, 10);
    for (int x : {4, 5, 6, 7}) EXPECT_EQ(pixelAt(wide, 512, x, 9)[3], 255) << x;
    EXPECT_EQ(pixelAt(wide, 512, 8, 9)[3], 0);
}

TEST(HistogramModelTest, ClicksCycleThroughTheFiveTypes) {
    // Starting in the middle makes the five steps pass the wrap from 4 to 0.
    int type = 2;
    for (int i = 0; i < 5; ++i) type = VXHistogramModel::nextType(type);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(VXHistogramModel::nextType(4), 0);
}

class HistogramViewTest : public ::testing::Test {
protected:
    // The count finishes later, so the event loop has to run before the graph can be looked at. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void show(VXHistogramView& view, std::shared_ptr<VXImage> image) {
        view.resize(256, 60);
        view.show();
        view.setImage(std::move(image));
        ASSERT_TRUE(vx::test::WidgetTestEnvironment::runEventLoopUntil([&] { return view.histogramReady(); }));
    }
};

TEST_F(HistogramViewTest, GrabOfEachTypeShowsTheGraph) {
    VXHistogramView view;
    show(view, uniformImage(32, 32, 0.5f, 0.5f, 0.5f));
    // Model point (128.5, 30): bin 128's column, mid-height; (20.5, 30): empty.
    const QColor expected[] = {QColor(shaded(190, 128, 256), shaded(190, 128, 256), shaded(190, 128, 256)),
                               QColor(shaded(255, 128, 256), 0, 0), QColor(0, shaded(255, 128, 256), 0),
                               QColor(0, 0, shaded(255, 128, 256)),
                               QColor(shaded(255, 128, 256), shaded(255, 128, 256), shaded(255, 128, 256))};
    // The types are switched on one view without setting the image again: the same counts serve
    // all of them.
    for (int type = 0; type < VXHistogramModel::TypeCount; ++type) {
        view.setDisplayType(type);
        const QImage grab = vx::test::WidgetPixels::grab(&view);
        // Half-point coordinates aim at the middle of a pixel. The tolerance of 1 leaves room for
        // rounding on the way through the widget's painting.
        const QColor c = vx::test::WidgetPixels::at(grab, {128.5, 30});
        EXPECT_TRUE(vx::test::WidgetPixels::near(c, expected[type], 1)) << type << " " << c.name().toStdString();
        EXPECT_FALSE(vx::test::WidgetPixels::near(vx::test::WidgetPixels::at(grab, {20.5, 30}), expected[type], 8))
            << "an empty column shows no graph";
    }
}

TEST_F(HistogramViewTest, ClicksChangeTheTypeOnlyWhileEnabledAndAResizeRebuildsTheBitmap) {
    VXHistogramView view;
    show(view, uniformImage(16, 16, 0.5f, 0.5f, 0.5f));
    // The view starts with type 0, so the first click leads to type 1.
    vx::test::WidgetEvents::click(&view, {10, 10});
    EXPECT_EQ(view.displayType(), 1);
    view.setEnabled(false);
    // The disabled view must leave the type as it is, not merely skip a redraw.
    vx::test::WidgetEvents::click(&view, {10, 10});
    EXPECT_EQ(view.displayType(), 1);

    // The bitmap is made in the view's size, here the 256 by 60 given by the fixture.
    EXPECT_EQ(view.newHistogramImage().size(), QSize(256, 60));
    view.resize(512, 80);  // not through a frame setter
    EXPECT_EQ(view.newHistogramImage().size(), QSize(512, 80));
    // Taking the image away must drop the old counts as well, or the bitmap would still show the
    // former picture.
    view.setImage(nullptr);
    EXPECT_TRUE(view.newHistogramImage().isNull());
}

TEST_F(HistogramViewTest, ANewerImageWinsOverCountsStillInFlight) {
    VXHistogramView view;
    view.resize(256, 20);
    // 262144 pixels against 16 in the next call, so the first count may well be unfinished when
    // the second image arrives.
    view.setImage(uniformImage(512, 512, 0.1f, 0.1f, 0.1f));
    view.setImage(uniformImage(4, 4, 0.9f, 0.9f, 0.9f));
    ASSERT_TRUE(vx::test::WidgetTestEnvironment::runEventLoopUntil([&] { return view.histogramReady(); }));
    // Runs on after the first ready signal, giving a late result of the older image time to arrive
    // and wrongly replace the newer counts.
    vx::test::WidgetTestEnvironment::runEventLoopFor(50);
    // 0.9 * 256 is 230.4, so the 16 pixels of the small image are in bin 230; the larger image
    // would have left this bin empty.
    EXPECT_EQ(view.histogram()->bins[VXHistogramModel::Red][230], 16u);
    EXPECT_EQ(view.histogram()->width, 4u);
}

TEST(HistogramViewControllerTest, FollowsRendersNewImagesAndClippingSwitches) {
    auto controller = VXLayerController::create();
    VXHistogramViewController panel;
    // The panel asks for its layer controller through this function and does not hold one of its
    // own.
    panel.setLayerControllerProvider([&] { return controller; });
    panel.view()->show();
    EXPECT_EQ(panel.requiredHeight(), VXHistogramViewController::kHistogramHeight + VXHistogramViewController::kNumbersBarHeight);

    // Thumbnail and full image differ in size and colour, so the checks below can tell which one
    // the panel passes on.
    auto thumbnail = uniformImage(8, 8, 0.5f, 0.5f, 0.5f);
    vx::Notification onlyThumbnail;
    onlyThumbnail.name = VXLayerControllerDidGenerateImagesNotification;
    onlyThumbnail.objects[VXLayerControllerThumbnailKey] = thumbnail;
    vx::NotificationCenter::defaultCenter().post(onlyThumbnail);
    EXPECT_EQ(panel.histogramView()->image(), nullptr) << "both keys are needed";
    vx::Notification both = onlyThumbnail;
    // Adding the rendered image completes the pair. It is the thumbnail that is shown in the
    // histogram.
    both.objects[VXLayerControllerImageKey] = uniformImage(2, 2, 0, 0, 0);
    vx::NotificationCenter::defaultCenter().post(both);
    EXPECT_EQ(panel.histogramView()->image(), thumbnail);
    // The count runs on its own queue; let it land so no work is left in flight when the test ends.
    ASSERT_TRUE(vx::test::WidgetTestEnvironment::runEventLoopUntil([&] { return panel.histogramView()->histogramReady(); }));
    // A newly set image clears the histogram until the next render brings a thumbnail.
    vx::NotificationCenter::defaultCenter().post(VXLayerControllerNewImageIsSetNotification, controller.get());
    EXPECT_EQ(panel.histogramView()->image(), nullptr);

    // The click goes from the button to the controller, and the button shows the new state.
    vx::test::WidgetEvents::click(panel.highlightsClipButton(), {5, 5});
    EXPECT_TRUE(controller->showHighlightsClipping());
    EXPECT_TRUE(panel.highlightsClipButton()->pushed());
    // Now the other direction: the flags change on the controller, and after the notification both
    // buttons must match it, one going down and the other coming up.
    controller->setShowShadowsClipping(true);
    controller->setShowHighlightsClipping(false);
    vx::NotificationCenter::defaultCenter().post(VXLayerControllerClippingModeChangedNotification, controller.get());
    EXPECT_TRUE(panel.shadowsClipButton()->pushed());
    EXPECT_FALSE(panel.highlightsClipButton()->pushed());

    // Switching the panel off hides the numbers bar, while the histogram and the clipping button
    // are disabled.
    panel.setHistogramEnabled(false);
    EXPECT_FALSE(panel.numbersBarView()->isVisible());
    EXPECT_FALSE(panel.histogramView()->enabled());
    EXPECT_FALSE(panel.shadowsClipButton()->buttonEnabled());
}

TEST(HistogramViewControllerTest, ZoneChoicesReachTheLayerController) {
    auto controller = VXLayerController::create();
    VXHistogramViewController panel;
    panel.setLayerControllerProvider([&] { return controller; });
    panel.view()->show();
    auto& bar = panel.numbersBarView()->model();
    // Drives the bar's model directly, without mouse events, to follow the hovered zone through
    // the panel to the controller.
    bar.mouseEntered(4);
    // The zones are dereferenced next, so the test has to stop here if none were set.
    ASSERT_TRUE(controller->visibleIntensityZones());
    EXPECT_EQ(*controller->visibleIntensityZones(), std::vector<int>{4});
    // Eleven colours are handed over although one zone is hovered: the list covers the whole scale
    // and is indexed by zone.
    ASSERT_EQ(controller->intensityZoneColors()->size(), 11u);
    EXPECT_FLOAT_EQ((*controller->intensityZoneColors())[8].blue, 244.0f / 255);
    bar.mouseExited(4);
    // Leaving the zone gives an empty list, not a missing one, so the pointer can still be
    // dereferenced.
    EXPECT_TRUE(controller->visibleIntensityZones()->empty());
}

}  // namespace
