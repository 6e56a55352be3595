// A grey photo with a channel beside its grey opens as grey: a Photoshop
// file's transparency (a camera back's grey file keeps one) is transparency
// the edit does not keep, a TIFF's extra sample of the writer's own is left
// out with a line. Grey and transparency in PNG and TIFF open as they did.

#include "engine/VXImage.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"

#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// A Photoshop file of width x height grey pixels at `depth` bits and a
// transparency channel, as the format lays one out: the header ("8BPS",
// version 1, two channels, greyscale mode), no colour data and no resources,
// a layer section holding one layer whose count is negative (so the merged
// picture's first extra channel is its transparency), and the merged
// picture itself, raw or RLE-compressed (PackBits rows).
std::string greyPSD(int width, int height, int depth, bool rle, const std::function<int(int x, int y)>& grey,
                    const std::function<int(int x, int y)>& alpha) {
    std::string out;
    auto u8 = [&](int v) { out.push_back(char(v & 0xFF)); };
    auto u16 = [&](int v) { u8(v >> 8), u8(v); };
    auto u32 = [&](std::uint32_t v) { u16(int(v >> 16)), u16(int(v & 0xFFFF)); };
    const int bytes = depth / 8;
    // One channel's rows, big-endian samples.
    auto plane = [&](const std::function<int(int, int)>& value) {
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) {
                const int v = value(x, y);
                if (bytes == 2) row.push_back(char(v >> 8));
                row.push_back(char(v & 0xFF));
            }
            rows.push_back(row);
        }
        return rows;
    };
    const std::vector<std::vector<std::string>> channels = {plane(grey), plane(alpha)};
    auto joined = [](const std::vector<std::string>& rows) {
        std::string all;
        for (const auto& row : rows) all += row;
        return all;
    };

    out += "8BPS";
    u16(1);
    out.append(6, '\0');
    u16(2);
    u32(std::uint32_t(height));
    u32(std::uint32_t(width));
    u16(depth);
    u16(1);  // greyscale
    u32(0);  // colour mode data
    u32(0);  // image resources

    // The layer: its record (bounds, channels grey and transparency -1, blend
    // mode, no mask, no blending ranges, its name), then its channels, raw.
    std::string layers;
    {
        std::string saved;
        std::swap(out, saved);
        u16(-1 & 0xFFFF);  // one layer; the merged picture's first extra channel is its transparency
        u32(0), u32(0), u32(std::uint32_t(height)), u32(std::uint32_t(width));
        u16(2);
        for (int id : {0, -1}) {
            u16(id & 0xFFFF);
            u32(std::uint32_t(2 + width * height * bytes));
        }
        out += "8BIMnorm";
        u8(255), u8(0), u8(0), u8(0);
        const std::string name = std::string("\x05Layer", 6) + std::string(2, '\0');  // padded to four
        u32(std::uint32_t(8 + name.size()));
        u32(0), u32(0);
        out += name;
        for (const auto& channel : channels) {
            u16(0);
            out += joined(channel);
        }
        if (out.size() % 2) u8(0);
        std::swap(out, saved);
        layers = saved;
    }
    u32(std::uint32_t(4 + layers.size() + 4));
    u32(std::uint32_t(layers.size()));
    out += layers;
    u32(0);  // global layer mask

    // The merged picture.
    u16(rle ? 1 : 0);
    if (!rle) {
        for (const auto& channel : channels) out += joined(channel);
        return out;
    }
    std::vector<std::string> packed;
    for (const auto& channel : channels)
        for (const auto& row : channel) {
            std::string p;
            for (std::size_t at = 0; at < row.size(); at += 128) {
                const std::size_t n = std::min<std::size_t>(128, row.size() - at);
                p.push_back(char(n - 1));  // n literal bytes
                p += row.substr(at, n);
            }
            packed.push_back(p);
        }
    for (const auto& p : packed) u16(int(p.size()));
    for (const auto& p : packed) out += p;
    return out;
}

std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
}

struct Case {
    const char* name;
    std::function<void(const std::string& path)> write;
    int bits;
    bool alpha;        // the second channel is the photo's transparency
    bool leftOutLine;  // a line says an extra channel is left out
};

}  // namespace

TEST(GreyExtraChannel, AGreyPhotoWithASecondChannelOpensAsGrey) {
    fixtures::TempFolder tmp;
    // Grey rises across the picture; the transparency varies on its own.
    auto grey8 = [](int x, int y) { return x * 5 + y; };
    auto alpha8 = [](int x, int y) { return y < 10 ? 255 : (x * 7) % 256; };
    auto grey16 = [&](int x, int y) { return grey8(x, y) * 257; };
    auto alpha16 = [&](int x, int y) { return alpha8(x, y) * 257; };
    auto oiio = [&](int bits, const char* second) {
        return [=](const std::string& path) {
            ASSERT_TRUE(fixtures::writeImage(
                path, 40, 30, 2, bits == 16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8,
                [&](int x, int y, int c) {
                    return double(c == 0 ? grey8(x, y) : alpha8(x, y)) * (bits == 16 ? 257 : 1);
                },
                [&](OIIO::ImageSpec& spec) {
                    spec.channelnames = {"Y", second};
                    spec.alpha_channel = std::string(second) == "A" ? 1 : -1;
                    // The samples are written as they are, not divided by the transparency.
                    spec.attribute("oiio:UnassociatedAlpha", 1);
                }));
        };
    };
    const Case cases[] = {
        {"psd", [&](const std::string& p) { fixtures::writeFile(p, greyPSD(40, 30, 8, false, grey8, alpha8)); }, 8,
         true, false},
        {"psd", [&](const std::string& p) { fixtures::writeFile(p, greyPSD(40, 30, 8, true, grey8, alpha8)); }, 8, true,
         false},
        {"psd", [&](const std::string& p) { fixtures::writeFile(p, greyPSD(40, 30, 16, true, grey16, alpha16)); }, 16,
         true, false},
        {"png", oiio(8, "A"), 8, true, false},
        {"tif", oiio(16, "A"), 16, true, false},
        // A TIFF whose extra sample is not transparency (the writer's own).
        {"tif", oiio(8, "Q"), 8, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = tmp / ("grey" + std::to_string(n++) + "." + c.name);
        SCOPED_TRACE(path);
        c.write(path);
        auto source = vx::ImageSource::createWithURL(path);
        ASSERT_TRUE(source);
        EXPECT_EQ(*source->properties()->find(vx::kImagePropertyColorModel)->string(), "Gray");
        EXPECT_EQ(source->properties()->find(vx::kImagePropertyHasAlpha) != nullptr, c.alpha);
        auto bitmap = source->createImage();
        ASSERT_TRUE(bitmap.ok()) << bitmap.error().localizedDescription();
        EXPECT_EQ(bitmap->colorModel, vx::Bitmap::ColorModel::Gray);
        EXPECT_EQ(bitmap->samplesPerPixel(), 2u);
        EXPECT_EQ(bitmap->bitsPerComponent, std::size_t(c.bits));
        EXPECT_EQ(bitmap->alphaInfo != vx::kAlphaNone, c.alpha);
        // The grey is the stored grey, whatever the transparency beside it.
        for (int y : {0, 20})
            for (int x : {0, 13, 39}) {
                const std::size_t at = std::size_t(y) * bitmap->bytesPerRow + std::size_t(x) * bitmap->bitsPerPixel / 8;
                const int stored =
                    c.bits == 16 ? *reinterpret_cast<const std::uint16_t*>(bitmap->data.get() + at) : bitmap->data[at];
                EXPECT_EQ(stored, grey8(x, y) * (c.bits == 16 ? 257 : 1)) << x << ", " << y;
            }

        // The editor opens it, neutral grey, and says what it leaves out.
        lines().clear();
        vx::setLogSink([](vx::LogLevel, const char* line) { lines().emplace_back(line); });
        vx::Error error;
        auto image = VXImage::imageWithURL(path, &error);
        vx::setLogSink(nullptr);
        ASSERT_TRUE(image) << error.localizedDescription();
        EXPECT_EQ(image->imageWidth(), 40u);
        EXPECT_EQ(image->imageHeight(), 30u);
        const float* px = image->data();
        float previous = -1;
        for (int x = 0; x < 40; x += 13) {
            const float* p = px + (std::size_t(20) * 40 + std::size_t(x)) * 4;
            EXPECT_EQ(p[1], p[2]);
            EXPECT_EQ(p[2], p[3]);
            EXPECT_GT(p[2], previous) << "grey rises across the picture";
            previous = p[2];
        }
        auto said = [&](const char* words) {
            for (const std::string& line : lines())
                if (line.find(words) != std::string::npos) return true;
            return false;
        };
        EXPECT_EQ(said("transparency is not kept"), c.alpha);
        EXPECT_EQ(said("extra channel (beside its grey) is left out"), c.leftOutLine);
    }
}
