// The synthetic DNG fixtures, read back by the RAW decoder the engine uses.
#include "support/DngWriter.h"

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace vx::test;

// Deleter for the handle below, so the decoder is closed even when a failed ASSERT leaves the test
// body early.
struct RawCloser {
    void operator()(libraw_data_t* raw) const { libraw_close(raw); }
};
using RawHandle = std::unique_ptr<libraw_data_t, RawCloser>;

// The decoder reads from `bytes` until the handle closes.
RawHandle openBytes(const std::vector<std::uint8_t>& bytes) {
    RawHandle raw(libraw_init(0));
    // A failed open is recorded with EXPECT, because ASSERT cannot be used in a function that
    // returns a value. The handle comes back either way, and the test carries on.
    const int result = libraw_open_buffer(raw.get(), const_cast<std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(result, LIBRAW_SUCCESS) << libraw_strerror(result);
    return raw;
}

// The colour letters of the 2 × 2 cell as the decoder describes it.
std::string cellLetters(const libraw_data_t* raw) {
    std::string letters;
    // Each site takes two bits of `filters`, lowest first, in the order top left, top right,
    // bottom left, bottom right. A low byte of 0x94 gives the indices 0, 1, 1, 2, which read
    // "RGGB" when `cdesc` is "RGBG".
    for (int p = 0; p < 4; ++p) letters += raw->idata.cdesc[(raw->idata.filters >> (2 * p)) & 3];
    return letters;
}

std::vector<std::uint8_t> bytesOf(const LinearImage& image, const DngSpec& spec) {
    auto bytes = dngBytes(image, spec);
    EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().toString());
    // On a writer error the failure is already recorded and the caller gets an empty buffer.
    return bytes.ok() ? *bytes : std::vector<std::uint8_t>{};
}

LinearImage greyImage(int w, int h, float level) { return LinearImage::filled(w, h, {level, level, level}); }

TEST(DngWriter, DecoderReadsEveryField) {
    struct Case {
        CfaOrder cfa;
        const char* make;
        const char* model;
        std::uint16_t iso, orientation;
        // The decoder's own rotation code, not the TIFF orientation: 1, 3, 6 and 8 come back as 0,
        // 3, 6 and 5.
        int flip;
    } cases[] = {
        {CfaOrder::RGGB, "Quenara Labs", "Synthetic S1", 200, 1, 0},
        {CfaOrder::GRBG, "Apple", "Test Phone", 32, 3, 3},
        {CfaOrder::GBRG, "Quenara Labs", "Synthetic S2", 1600, 6, 6},
        {CfaOrder::BGGR, "Apple", "Test Phone Pro", 25600, 8, 5},
    };
    auto photo = loadLinearPhoto(QUENARA_TESTDATA "/coffee.png");
    ASSERT_TRUE(photo.ok());
    const int w = 64, h = 48;
    LinearImage image = photo->tiled(w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(cfaOrderName(c.cfa));
        DngSpec spec;
        spec.cfa = c.cfa;
        spec.make = c.make;
        spec.model = c.model;
        spec.iso = c.iso;
        spec.orientation = c.orientation;
        spec.blackLevel = 512;
        spec.whiteLevel = 16383;
        // With green at 1.0, the multipliers checked below are 1 / 0.45 ≈ 2.222 for red and 1 /
        // 0.8 = 1.25 for blue.
        spec.asShotNeutral = {0.45, 1.0, 0.8};
        // Declared before the handle, so it is destroyed after it; the decoder still needs the
        // buffer when it unpacks.
        const std::vector<std::uint8_t> bytes = bytesOf(image, spec);
        RawHandle raw = openBytes(bytes);

        EXPECT_EQ(raw->sizes.raw_width, w);
        EXPECT_EQ(raw->sizes.raw_height, h);
        EXPECT_EQ(raw->sizes.width, w);
        EXPECT_EQ(raw->sizes.height, h);
        EXPECT_EQ(raw->idata.colors, 3);
        EXPECT_EQ(cellLetters(raw.get()), cfaOrderName(c.cfa));
        EXPECT_STREQ(raw->idata.make, c.make);
        EXPECT_STREQ(raw->idata.model, c.model);
        EXPECT_EQ(raw->other.iso_speed, c.iso);
        EXPECT_EQ(raw->sizes.flip, c.flip);
        EXPECT_EQ(raw->color.maximum, 16383u);
        EXPECT_EQ(raw->color.dng_color[0].illuminant, 21);
        // The nine matrix values are stored row by row: i = 5 is row 1, column 2.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(raw->color.dng_color[0].colormatrix[i / 3][i % 3], spec.colorMatrix1[i], 1e-6) << i;
        // Multipliers are the inverse of the as-shot white, relative to green.
        EXPECT_NEAR(raw->color.cam_mul[0] / raw->color.cam_mul[1], 1.0 / 0.45, 1e-4);
        EXPECT_NEAR(raw->color.cam_mul[2] / raw->color.cam_mul[1], 1.0 / 0.8, 1e-4);

        // The raw samples exist only after unpacking, so the mosaic comparison has to follow this
        // call.
        ASSERT_EQ(libraw_unpack(raw.get()), LIBRAW_SUCCESS);
        EXPECT_EQ(raw->color.black, 512u);
        const std::vector<std::uint16_t> mosaic = makeMosaic(image, spec);
        ASSERT_NE(raw->rawdata.raw_image, nullptr);
        // The comparison runs straight through the buffer, which relies on raw rows of exactly `w`
        // samples with no padding.
        EXPECT_TRUE(std::equal(mosaic.begin(), mosaic.end(), raw->rawdata.raw_image));

        ASSERT_EQ(libraw_dcraw_process(raw.get()), LIBRAW_SUCCESS);
        int error = 0;
        // The decoder allocates this image apart from the handle, so it needs its own
        // `libraw_dcraw_clear_mem`.
        libraw_processed_image_t* out = libraw_dcraw_make_mem_image(raw.get(), &error);
        ASSERT_NE(out, nullptr);
        // Codes 5 and 6 are the quarter turns, which swap the axes: 64 × 48 comes out as 48 × 64.
        const bool portrait = c.flip == 5 || c.flip == 6;
        EXPECT_EQ(out->width, portrait ? h : w);
        EXPECT_EQ(out->height, portrait ? w : h);
        libraw_dcraw_clear_mem(out);
    }
}

TEST(DngWriter, GreyStaysNeutralThroughTheCameraMatrix) {
    // The default camera's matrix and its as-shot white describe the same
    // daylight, so grey comes out grey with either white balance.
    for (int cameraWhite : {0, 1}) {
        SCOPED_TRACE(cameraWhite);
        const std::vector<std::uint8_t> bytes = bytesOf(greyImage(32, 32, 0.25f), DngSpec{});
        RawHandle raw = openBytes(bytes);
        raw->params.use_camera_wb = cameraWhite;
        raw->params.output_bps = 16;
        // A linear curve and no automatic brightening keep the output proportional to the light,
        // so the channel ratios below measure white balance alone. These settings must be in place
        // before processing.
        raw->params.gamm[0] = raw->params.gamm[1] = 1.0;
        raw->params.no_auto_bright = 1;
        ASSERT_EQ(libraw_unpack(raw.get()), LIBRAW_SUCCESS);
        ASSERT_EQ(libraw_dcraw_process(raw.get()), LIBRAW_SUCCESS);
        int error = 0;
        libraw_processed_image_t* out = libraw_dcraw_make_mem_image(raw.get(), &error);
        ASSERT_NE(out, nullptr);
        // Row 16, column 16 of three interleaved samples, well away from the borders. The data is
        // declared as bytes and is read as 16-bit because of `output_bps`.
        const auto* px = reinterpret_cast<const std::uint16_t*>(out->data) + (16 * out->width + 16) * 3;
        // Keeps the ratios meaningful: a nearly black pixel would make them depend on rounding.
        EXPECT_GT(px[1], 1000);
        EXPECT_NEAR(double(px[0]) / px[1], 1.0, 0.01);
        EXPECT_NEAR(double(px[2]) / px[1], 1.0, 0.01);
        libraw_dcraw_clear_mem(out);
    }
}

TEST(DngWriter, DefaultCropIsAppliedOnlyWhenAsked) {
    // The decoder's default keeps the whole mosaic visible, so a size taken
    // from the crop tags is smaller than what it decodes.
    DngSpec spec;
    spec.defaultCrop = DngCrop{8, 6, 48, 36};
    const std::vector<std::uint8_t> bytes = bytesOf(greyImage(64, 48, 0.5f), spec);
    RawHandle whole = openBytes(bytes);
    EXPECT_EQ(whole->sizes.width, 64);
    EXPECT_EQ(whole->sizes.height, 48);

    RawHandle cropped(libraw_init(0));
    // The option is set before the file is opened, so this handle is built by hand; `openBytes`
    // opens right after creating its handle.
    cropped->params.raw_processing_options |= LIBRAW_PROCESSING_USE_DNG_DEFAULT_CROP;
    ASSERT_EQ(libraw_open_buffer(cropped.get(), const_cast<std::uint8_t*>(bytes.data()), bytes.size()), LIBRAW_SUCCESS);
    ASSERT_EQ(libraw_unpack(cropped.get()), LIBRAW_SUCCESS);
    EXPECT_EQ(cropped->sizes.width, 48);
    EXPECT_EQ(cropped->sizes.height, 36);
}

TEST(DngWriter, MosaicSamplesSceneAndClipsAtWhite) {
    DngSpec spec;  // RGGB, black 256, white 4095
    LinearImage image = greyImage(4, 2, 0.5f);
    // Only the channel of a site's own colour reaches the mosaic. With rows of four, (1, 0) lands
    // in raw[1] and (3, 1) in raw[7].
    image.pixel(1, 0)[1] = 1.5f;  // a green site beyond full scale
    image.pixel(3, 1)[2] = -0.2f;  // a blue site below black
    const std::vector<std::uint16_t> raw = makeMosaic(image, spec);
    const double range = 4095 - 256;
    // The second factor is the camera's response to white per channel: 0.5 red, 1.0 green, 0.7
    // blue. Here 256 + 0.25 × 3839 = 1215.75, stored as 1216.
    EXPECT_EQ(raw[0], std::lround(256 + 0.5 * 0.5 * range));  // red
    EXPECT_EQ(raw[1], 4095);                                  // clipped green
    EXPECT_EQ(raw[2], std::lround(256 + 0.5 * 0.5 * range));  // red
    EXPECT_EQ(raw[3], std::lround(256 + 0.5 * 1.0 * range));  // green
    EXPECT_EQ(raw[4], std::lround(256 + 0.5 * 1.0 * range));  // green, second row
    EXPECT_EQ(raw[5], std::lround(256 + 0.5 * 0.7 * range));  // blue
    EXPECT_EQ(raw[7], 256);                                   // blue at black
}

TEST(DngWriter, NoiseFollowsThePoissonGaussianModel) {
    DngSpec spec;
    spec.cfa = CfaOrder::GRBG;
    spec.blackLevel = 1024;
    spec.whiteLevel = 65535;
    spec.noise = SensorNoise{4.0, 6.0, 42};
    // The level sits far from both limits, about 40 standard deviations above black, so clipping
    // does not distort the mean or variance.
    const LinearImage image = greyImage(256, 256, 0.1f);
    const std::vector<std::uint16_t> raw = makeMosaic(image, spec);
    // Green sites of GRBG: top left and bottom right.
    double sum = 0, squares = 0;
    std::size_t n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = y & 1; x < image.width; x += 2) {
            const double v = raw[y * image.width + x] - 1024.0;
            sum += v;
            squares += v * v;
            ++n;
        }
    const double mean = sum / n, variance = squares / n - mean * mean;
    // 0.1 × 64511 = 6451.1 above black. The variance expected is then 4 × 6451.1 + 6² ≈ 25840, a
    // deviation of about 161.
    const double signal = 0.1 * (65535 - 1024);
    EXPECT_NEAR(mean, signal, 0.01 * signal);
    EXPECT_NEAR(variance, 4.0 * signal + 36.0, 0.05 * (4.0 * signal + 36.0));

    // The same seed must repeat the noise exactly, and changing only the seed must change it.
    EXPECT_EQ(makeMosaic(image, spec), raw);
    spec.noise->seed = 43;
    EXPECT_NE(makeMosaic(image, spec), raw);
}

TEST(DngWriter, PhotoIsLinearised) {
    auto photo = loadLinearPhoto(QUENARA_TESTDATA "/astronaut.png");
    ASSERT_TRUE(photo.ok());
    EXPECT_EQ(photo->width, 512);
    EXPECT_EQ(photo->height, 512);
    float low = 1, high = 0;
    for (float v : photo->rgb) low = std::min(low, v), high = std::max(high, v);
    EXPECT_GE(low, 0.0f);
    EXPECT_LE(high, 1.0f);
    EXPECT_FALSE(loadLinearPhoto(QUENARA_TESTDATA "/no-such-photo.png").ok());
}

TEST(DngWriter, DamagedCopies) {
    const std::vector<std::uint8_t> bytes = bytesOf(greyImage(32, 32, 0.5f), DngSpec{});
    EXPECT_EQ(truncatedCopy(bytes, 100).size(), 100u);
    // A length beyond the end returns the whole file and adds no padding.
    EXPECT_EQ(truncatedCopy(bytes, bytes.size() + 5), bytes);

    // The last two arguments bound the damage to bytes 8 up to but not including 64. The
    // eight-byte TIFF header before them stays intact.
    const auto corrupted = corruptedCopy(bytes, 7, 20, 8, 64);
    EXPECT_EQ(corrupted.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 8, corrupted.begin()));
    EXPECT_TRUE(std::equal(bytes.begin() + 64, bytes.end(), corrupted.begin() + 64));
    EXPECT_NE(corrupted, bytes);
    EXPECT_EQ(corruptedCopy(bytes, 7, 20, 8, 64), corrupted);

    std::vector<std::uint8_t> shorter = bytes;
    // Patches the copy in place, so `bytes` keeps its 32 rows. The file must still open, with the
    // height taken from the changed tag.
    ASSERT_TRUE(patchFirstDirectoryEntry(shorter, 257 /* ImageLength */, 24));
    RawHandle raw = openBytes(shorter);
    EXPECT_EQ(raw->sizes.raw_height, 24);
    // A tag that the directory does not hold is reported as false.
    EXPECT_FALSE(patchFirstDirectoryEntry(shorter, 0xBEEF, 1));
}

}  // namespace
