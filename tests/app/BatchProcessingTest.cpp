// The batch mode's rules that need no image: its command line, the output
// type, and the per-image request's colour space, region and preset choice.

#include <gtest/gtest.h>

#include "app/BatchCommand.h"
#include "app/BatchOptions.h"
#include "app/VXBatchImageProcessor.h"

namespace {

TEST(BatchOptions, ParsesEveryOptionInBothForms) {
    auto o = BatchOptions::parse({"--batch", "--preset", "Night Sky", "--format=png", "--depth", "16",
                                  "--color-space", "prophoto", "-o", "out", "a.jpg", "--", "-b.jpg"});
    ASSERT_TRUE(o) << o.error().localizedDescription();
    EXPECT_EQ(o->presetName, "Night Sky");
    EXPECT_EQ(o->typeIdentifier, "public.png");
    EXPECT_EQ(o->depth, 16);
    EXPECT_EQ(o->colorSpace, 2);
    EXPECT_EQ(o->outputFolder, "out");
    EXPECT_EQ(o->files, (std::vector<std::string>{"a.jpg", "-b.jpg"}));

    auto defaults = BatchOptions::parse({"--batch", "-o", "out", "a.jpg"});
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->presetName.empty());
    EXPECT_FALSE(defaults->typeIdentifier);
    EXPECT_EQ(defaults->depth, 0);
    EXPECT_EQ(defaults->colorSpace, 0);
}

TEST(BatchOptions, RefusesWhatCannotBeRun) {
    const std::vector<std::vector<std::string>> bad = {
        {"--batch", "a.jpg"},                                           // no output folder
        {"--batch", "-o", "out"},                                       // no files
        {"-o", "out", "a.jpg"},                                         // not the batch mode
        {"--batch", "-o"},                                              // a value missing
        {"--batch", "-o", "out", "--format", "webp", "a.jpg"},          // unknown format
        {"--batch", "-o", "out", "--depth", "12", "a.jpg"},             // unknown depth
        {"--batch", "-o", "out", "--color-space", "p3", "a.jpg"},       // unknown colour space
        {"--batch", "-o", "out", "--format", "jpeg", "--depth", "16", "a.jpg"},  // JPEG holds 8 bits
        {"--batch", "-o", "out", "--preset=", "a.jpg"},                 // an empty name
        {"--batch", "-o", "out", "--sharpen", "a.jpg"},                 // unknown option
    };
    for (const auto& args : bad) {
        auto o = BatchOptions::parse(args);
        EXPECT_FALSE(o) << ::testing::PrintToString(args);
        if (!o) {
            EXPECT_FALSE(o.error().localizedDescription().empty());
        }
    }
}

TEST(BatchCommand, OutputTypeKeepsWritableSourceTypesAndFallsBackToTiff) {
    BatchOptions keep;
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.JPG", keep), "public.jpeg");
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.png", keep), "public.png");
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.tiff", keep), "public.tiff");
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.dng", keep), "public.tiff");
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.gif", keep), "public.tiff");
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/noextension", keep), "public.tiff");
    BatchOptions asked;
    asked.typeIdentifier = "public.png";
    EXPECT_EQ(BatchCommand::outputTypeFor("/p/a.dng", asked), "public.png");
}

TEST(BatchCommand, OutputMetadataNamesTheResultsSizeAndColourSpace) {
    vx::Dictionary exif;
    exif.set("PixelXDimension", vx::Value(160));
    exif.set("PixelYDimension", vx::Value(120));
    exif.set("ColorSpace", vx::Value(1));
    exif.set("ExposureTime", vx::Value(0.01));
    vx::Dictionary source;
    source.set("{Exif}", vx::Value(exif));
    source.set("{TIFF}", vx::Value(vx::Dictionary{{"Make", vx::Value("Quenara Labs")}}));

    for (auto [type, tag] : {std::pair{1, 1}, std::pair{2, 65535}, std::pair{3, 65535}, std::pair{0, 65535}}) {
        const vx::Dictionary out = BatchCommand::outputProperties(source, 120, 160, type);
        const vx::Dictionary& e = *out.find("{Exif}")->dictionary();
        EXPECT_EQ(e.find("PixelXDimension")->toInt64(), 120);
        EXPECT_EQ(e.find("PixelYDimension")->toInt64(), 160);
        EXPECT_EQ(e.find("ColorSpace")->toInt64(), tag) << type;
        EXPECT_EQ(e.find("ExposureTime")->toDouble(), 0.01);
        EXPECT_TRUE(out.contains("{TIFF}"));
    }
    // A source without EXIF gets the entries all the same.
    const vx::Dictionary bare = BatchCommand::outputProperties({}, 10, 20, 1);
    EXPECT_EQ(bare.find("{Exif}")->dictionary()->find("ColorSpace")->toInt64(), 1);
}

TEST(VXBatchImageProcessor, RequestedColourSpaceMapsToTheImagesType) {
    const std::pair<std::int64_t, std::int32_t> table[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {7, 0}, {-1, 0}};
    for (auto [requested, type] : table)
        EXPECT_EQ(VXBatchImageProcessor::colorSpaceTypeForRequest(requested), type) << requested;
}

TEST(VXBatchImageProcessor, RegionIsTheWholeImageOrACentredThumbnail) {
    EXPECT_EQ(VXBatchImageProcessor::regionForRequest({600, 400}, {100, 100}, false), vx::Rect(0, 0, 600, 400));
    // A 100 × 100-point thumbnail at backing scale 2 asks for 200 × 200 pixels.
    EXPECT_EQ(VXBatchImageProcessor::regionForRequest({600, 400}, {200, 200}, true), vx::Rect(200, 100, 200, 200));
    // Smaller when the picture is smaller.
    EXPECT_EQ(VXBatchImageProcessor::regionForRequest({150, 400}, {200, 200}, true), vx::Rect(0, 100, 150, 200));
}

TEST(VXBatchImageProcessor, PresetNameAndRawTest) {
    auto settings = [](vx::Value automatic, vx::Value name) {
        vx::Dictionary d;
        if (!automatic.isNull()) d.set(kVXBatchSettingsPathAutoNoiseReduction, automatic);
        if (!name.isNull()) d.set(kVXBatchSettingsNoiseReductionPresetName, name);
        return d;
    };
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(settings(true, "Night")), "");
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(settings(false, "Night")), "Night");
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(settings(nullptr, "Night")), "Night");
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(settings(false, nullptr)), "");
    EXPECT_EQ(VXBatchImageProcessor::presetNameForSettings(vx::Dictionary()), "");

    EXPECT_TRUE(VXBatchImageProcessor::isRawTypeIdentifier("com.adobe.raw-image"));
    EXPECT_TRUE(VXBatchImageProcessor::isRawTypeIdentifier("public.camera-raw-image"));
    EXPECT_FALSE(VXBatchImageProcessor::isRawTypeIdentifier("public.jpeg"));
    EXPECT_FALSE(VXBatchImageProcessor::isRawTypeIdentifier("com.example.RAW"));  // case-sensitive
}

}  // namespace
