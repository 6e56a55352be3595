// The RAW Processing group: white balance with its two temperature forms and
// the conversions presets rely on, exposure and contrast, the group switch,
// and the developed image the group leaves in "VXRawPreprocessedPixels".

#include "EffectTestSupport.h"

#include "effects/VXContrastEffect.h"
#include "effects/VXExposureEffect.h"
#include "effects/VXWhiteBalanceEffect.h"
#include "effects/VXWhiteBalanceGroup.h"
#include "engine/VXEVWBFilter.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXImageTestAccess.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include <cmath>
#include <cstring>

namespace {

using namespace effect_test;

// Changes three things in the neutral record: the default temperature in kelvin, the green factor
// and the Bayer pattern, of which memcpy copies four letters and no terminator. Tests expect the
// kelvin form from this record and the relative form, -100 to 100, from the plain neutral one.
CamData cameraRecord(float temperature, float green) {
    CamData raw = VXNeutralCamData();
    raw.default_temperature = temperature;
    raw.default_green = green;
    std::memcpy(raw.CFAPattern, "RGGB", 4);
    return raw;
}

std::shared_ptr<VXWhiteBalanceGroup> whiteBalanceGroup() {
    return std::dynamic_pointer_cast<VXWhiteBalanceGroup>(VXEngineClasses::groupWithClassName("VXWhiteBalanceGroup"));
}
// Relies on white balance being the first effect of the group. If the order changed, the reference
// cast would throw std::bad_cast, so a test stops here rather than checking some other effect.
VXWhiteBalanceEffect& whiteBalanceOf(VXGroup& group) {
    return dynamic_cast<VXWhiteBalanceEffect&>(*group.effects().at(0));
}

// An image whose pixels are all NaN: what a recycled buffer may hold, made obvious.
std::shared_ptr<VXImage> stale(std::uint64_t w, std::uint64_t h) { return uniform(w, h, NAN, NAN, NAN, NAN); }

class RawDevelopmentTest : public EffectFixture {};

// One effect goes through four records in a row, and each step checks what is kept or replaced
// from the step before. What keeps the user's values is the same record, not the same form: 4000
// survives the second call with 5200 K but gives way to 3900 on the third, although both are in
// kelvin.
TEST_F(RawDevelopmentTest, ParameterFormsFollowTheCameraRecord) {
    VXWhiteBalanceEffect wb;
    auto& temperature = *wb.parameters().at(0);
    auto& tint = *wb.parameters().at(1);
    // As built: one list that holds both forms, so decoding keeps a stored kelvin value.
    EXPECT_EQ(-100.f, temperature.minValue());
    EXPECT_EQ(20000.f, temperature.maxValue());
    EXPECT_FALSE(wb.isKelvinForm());

    wb.prepareForCamData(cameraRecord(5200, 1.2f));
    EXPECT_TRUE(wb.isKelvinForm());
    EXPECT_EQ(2000.f, temperature.minValue());
    EXPECT_EQ(20000.f, temperature.maxValue());
    EXPECT_EQ(5200.f, temperature.value());
    EXPECT_EQ(5200.f, temperature.defaultValue());
    // A green of 1.2 lies above the neutral 1.0, and that side of the tint scale reaches -100 at
    // 2.5: -(1.2 - 1.0) / 1.5 * 100 = -13.333.
    EXPECT_NEAR(-13.333f, tint.value(), 1e-3f);
    EXPECT_NEAR(-13.333f, tint.defaultValue(), 1e-3f);
    // The camera's numbers become both value and default, so a freshly prepared photo does not
    // count as edited even though its tint is not 0.
    EXPECT_FALSE(wb.hasChangedValues());

    // The same record again keeps the user's values.
    temperature.setValue(4000);
    tint.setValue(20);
    wb.prepareForCamData(cameraRecord(5200, 1.2f));
    EXPECT_EQ(4000.f, temperature.value());
    EXPECT_EQ(20.f, tint.value());
    // Another camera: its own defaults.
    wb.prepareForCamData(cameraRecord(3900, 1.0f));
    EXPECT_EQ(3900.f, temperature.value());
    EXPECT_EQ(0.f, tint.value());

    wb.prepareForCamData(VXNeutralCamData());
    EXPECT_FALSE(wb.isKelvinForm());
    EXPECT_EQ(-100.f, temperature.minValue());
    EXPECT_EQ(100.f, temperature.maxValue());
    EXPECT_EQ(0.f, temperature.value());
    EXPECT_EQ(0.f, temperature.defaultValue());
    EXPECT_EQ(0.f, tint.value());
}

TEST_F(RawDevelopmentTest, CameraTemperaturesOffTheScaleAreHeldOnItAndNothingDividesByZero) {
    struct Case {
        // 25000 K is held at 20000 and 1500 K at 2000, the ends of the kelvin range, while NaN
        // becomes the neutral 6500. A green of 0.05 is past 0.2, where the tint ends at 100, and
        // 4.0 is past 2.5, where it ends at -100.
        float camera, held, green, tint;
    } cases[] = {{25000, 20000, 1.f, 0}, {1500, 2000, 1.f, 0}, {NAN, 6500, 1.f, 0}, {5000, 5000, 0.05f, 100},
                 {5000, 5000, 4.f, -100}};
    for (const Case& c : cases) {
        auto group = whiteBalanceGroup();
        auto& wb = whiteBalanceOf(*group);
        wb.prepareForCamData(cameraRecord(c.camera, c.green));
        EXPECT_EQ(c.held, wb.parameters()[0]->defaultValue()) << c.camera;
        EXPECT_NEAR(c.tint, wb.parameters()[1]->defaultValue(), 1e-4f) << c.green;
        // A preset taken here has its default on a range end; applying it
        // anywhere must give a number on the slider.
        auto storedT = group->presetParameterWithParameter(group->parameters()[0]);
        // In kelvin form the stored temperature is the group's own parameter, so the loop below
        // moves this group's slider too; the stored tint is a separate object. Only the values
        // change there, and the defaults stay where the camera put them.
        auto storedTint = group->presetParameterWithParameter(group->parameters()[1]);
        for (float v : {2000.f, 6500.f, 20000.f}) {
            storedT->setValue(v);
            // The tint is -100 for 2000 and 6500 and 100 for 20000, so both ends are applied. With
            // a camera default of 100 or -100, one of them equals the default and the other is a
            // whole range away.
            storedTint->setValue(v > 6500 ? 100.f : -100.f);
            auto relative = whiteBalanceGroup();
            relative->effects()[0]->prepareForCamData(VXNeutralCamData());
            relative->applyPresetParameter(storedT, relative->parameters()[0], false);
            relative->applyPresetParameter(storedTint, relative->parameters()[1], false);
            for (int k = 0; k < 2; ++k) {
                const float value = relative->parameters()[k]->value();
                EXPECT_TRUE(std::isfinite(value)) << c.camera << " " << v;
                EXPECT_GE(value, -100.f);
                EXPECT_LE(value, 100.f);
            }
        }
    }
}

TEST_F(RawDevelopmentTest, PresetsCarryTheTemperatureInKelvin) {
    // Relative form: a converted copy.
    auto relative = whiteBalanceGroup();
    relative->effects()[0]->prepareForCamData(VXNeutralCamData());
    // A slider unit is 45 K below 0 and 135 K above it, because 6500 lies nearer to 2000 than to
    // 20000: -50 gives 6500 - 2250 = 4250 and 50 gives 6500 + 6750 = 13250.
    for (auto [v, kelvin] : {std::pair{-50.f, 4250.f}, std::pair{50.f, 13250.f}, std::pair{0.f, 6500.f}}) {
        relative->parameters()[0]->setValue(v);
        auto stored = relative->presetParameterWithParameter(relative->parameters()[0]);
        EXPECT_NE(stored, relative->parameters()[0]);
        EXPECT_EQ(kelvin, stored->value());
        EXPECT_EQ(6500.f, stored->defaultValue());
        EXPECT_EQ(2000.f, stored->minValue());
    }
    // Kelvin form: the parameter itself; others are passed through.
    auto raw = whiteBalanceGroup();
    raw->effects()[0]->prepareForCamData(cameraRecord(5200, 1.2f));
    EXPECT_EQ(raw->parameters()[0], raw->presetParameterWithParameter(raw->parameters()[0]));
    // Tint is the exception to passing through: its stored form is another object, so setting that
    // to 100 further down leaves this photo's own slider alone.
    EXPECT_NE(raw->parameters()[1], raw->presetParameterWithParameter(raw->parameters()[1]));
    EXPECT_EQ(raw->parameters()[2], raw->presetParameterWithParameter(raw->parameters()[2]));

    // A stored 5200 K whose default was 6500.
    auto stored = VXParameter::parameterWithName("Temperature", 2000, 20000, 6500, "VXWhiteBalanceEffect_Temperature");
    stored->setValue(5200);
    relative->applyPresetParameter(stored, relative->parameters()[0], false);
    // 5200 lies 1300 K below 6500, and that side of the range is 4500 K wide: -1300 / 4500 * 100 =
    // -28.889.
    EXPECT_NEAR(-28.889f, relative->parameters()[0]->value(), 1e-3f);
    raw->applyPresetParameter(stored, raw->parameters()[0], false);
    EXPECT_EQ(5200.f, raw->parameters()[0]->value());

    // The tint moves by its place around the default: the camera's own tint
    // lands on the other photo's default, the ends on the ends.
    auto tint = raw->presetParameterWithParameter(raw->parameters()[1]);
    // The stored tint still holds the camera's default of -13.333. Copied as a plain number it
    // would tint the other photo; moved by its place it becomes 0, the default there.
    relative->applyPresetParameter(tint, relative->parameters()[1], false);
    EXPECT_EQ(0.f, relative->parameters()[1]->value());
    tint->setValue(100);
    relative->applyPresetParameter(tint, relative->parameters()[1], false);
    EXPECT_EQ(100.f, relative->parameters()[1]->value());
    // Exposure takes the stored value as it is.
    auto exposure = VXParameter::parameterWithName("Exposure", -100, 100, 0, "VXExposureEffect_Exposure");
    exposure->setValue(30);
    raw->applyPresetParameter(exposure, raw->parameters()[2], false);
    EXPECT_EQ(30.f, raw->parameters()[2]->value());
}

TEST_F(RawDevelopmentTest, AStoredKelvinTemperatureSurvivesTheArchive) {
    auto group = whiteBalanceGroup();
    whiteBalanceOf(*group).prepareForCamData(cameraRecord(5200, 1.2f));
    group->parameters()[0]->setValue(4000);
    auto data = vx::KeyedArchiver::archivedDataWithRootObject(group.get());
    ASSERT_TRUE(data);
    auto decoded = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXGroup>(*data);
    ASSERT_TRUE(decoded);
    auto& wb = whiteBalanceOf(**decoded);
    // The form must be known straight after decoding, before a record is given. The call below
    // then has to recognise the same camera, otherwise 4000 would fall back to the default of
    // 5200.
    EXPECT_TRUE(wb.isKelvinForm());
    EXPECT_EQ(4000.f, wb.parameters()[0]->value());
    wb.prepareForCamData(cameraRecord(5200, 1.2f));
    EXPECT_EQ(4000.f, wb.parameters()[0]->value());
}

TEST_F(RawDevelopmentTest, WhiteBalanceFillsItsOutputAndTheDevelopedImage) {
    auto input = photo(24, 16);
    // Neutral record at 0/0: the re-tint has nothing to do, the output is the input.
    {
        VXWhiteBalanceEffect wb;
        wb.prepareForCamData(VXNeutralCamData());
        // The effect may be skipped here, but the test calls processImage directly: that path too
        // has to fill the output and leave the developed image in the cache.
        EXPECT_TRUE(wb.bypassOnDefaultParametersForCamData(VXNeutralCamData()));
        VXPreprocessor pre;
        pre.setImage(input, nullptr, input->size(), vx::Rect({0, 0}, input->size()), VXNeutralCamData());
        auto out = stale(24, 16);
        wb.processImage(input, out, nullptr, pre);
        EXPECT_EQ(0.f, maxDifference(*input, *out, true));
        auto cache = pre.cachedImageForKey(VXRawPreprocessedPixelsKey, false);
        ASSERT_TRUE(cache);
        EXPECT_EQ(0.f, maxDifference(*out, *cache, true));
    }
    // RAW record: always runs, develops, caches what it wrote.
    {
        const CamData raw = cameraRecord(5200, 1.2f);
        VXWhiteBalanceEffect wb;
        wb.prepareForCamData(raw);
        // The sliders are at their defaults here as well, but a skip would leave the photo
        // undeveloped, so the answer depends on the record and not on the sliders alone.
        EXPECT_FALSE(wb.bypassOnDefaultParametersForCamData(raw));
        auto rawInput = copyOf(*input);
        VXImageTestAccess::setCamData(*rawInput, raw);
        VXPreprocessor pre;
        pre.setImage(rawInput, nullptr, rawInput->size(), vx::Rect({0, 0}, rawInput->size()), raw);
        auto out = stale(24, 16);
        wb.processImage(rawInput, out, nullptr, pre);
        EXPECT_TRUE(wb.wbFilter().scaleCalculated());
        EXPECT_GT(maxDifference(*input, *out), 0.01f) << "developed through the tone curve";
        EXPECT_EQ(0.f, maxDifference(*out, *pre.cachedImageForKey(VXRawPreprocessedPixelsKey, false), true));
    }
}

TEST_F(RawDevelopmentTest, ContrastAndExposureValues) {
    // Expected values follow 0.5 + (in - 0.5) * gain, with a gain of 1.6 at slider 100 and 0.6 at
    // -100: 0.75 becomes 0.5 + 0.25 * 1.6 = 0.9, or 0.65 with the lower gain. 0.95 would reach
    // 1.22 and is clamped to 1.
    struct Case {
        float slider, in, out;
    } contrast[] = {{100, 0.75f, 0.9f}, {100, 0.25f, 0.1f}, {-100, 0.75f, 0.65f}, {100, 0.95f, 1.f}, {0, 0.3f, 0.3f}};
    for (const Case& c : contrast) {
        VXContrastEffect e;
        e.parameters()[0]->setValue(c.slider);
        auto input = uniform(4, 2, c.in, c.in, c.in, 1.5f);
        auto out = stale(4, 2);
        VXPreprocessor pre;
        setUp(pre, input);
        e.processImage(input, out, nullptr, pre);
        EXPECT_NEAR(c.out, out->data()[1], 1e-6f) << c.slider << " " << c.in;
        // Alpha goes in as 1.5 in each case, also at slider 0, so even a contrast that changes no
        // colour is not a plain copy.
        EXPECT_EQ(1.f, out->data()[0]) << "alpha clamped";
    }
    // Gain 1: unchanged up to the rounding of the curve's tables; alpha carried.
    VXExposureEffect e;
    e.parameters()[0]->setValue(0.f);
    auto input = photo(32, 8);
    auto out = stale(32, 8);
    VXPreprocessor pre;
    setUp(pre, input);
    e.processImage(input, out, nullptr, pre);
    EXPECT_LT(maxDifference(*input, *out, true), 2e-4f);
    e.parameters()[0]->setValue(60);
    e.processImage(input, out, nullptr, pre);
    EXPECT_GT(out->data()[2], input->data()[2]) << "brighter";
    EXPECT_EQ(VXAlternateView::HighlightClipping, e.alternateEffect());
}

TEST_F(RawDevelopmentTest, InARawLayerTheGroupSwitchAndTheDevelopedImage) {
    const CamData raw = cameraRecord(5200, 1.2f);
    auto input = photo(40, 30);
    VXImageTestAccess::setCamData(*input, raw);
    auto layer = VXLayer::corvaneRAWLayer();
    layer->prepareForCamData(raw);
    runSynchronouslyOnImageProcessingQueue([&] { layer->setInputImage(input, nullptr, {40, 30}, vx::Rect(0, 0, 40, 30)); });
    auto& group = *layer->groups()[0];
    // The call returns only when the block has run on the image processing queue, so out can be
    // captured by reference and read right after.
    auto render = [&] {
        std::shared_ptr<VXImage> out;
        runSynchronouslyOnImageProcessingQueue([&] { out = layer->processImageNoCache(); });
        return out;
    };
    auto cached = [&] { return layer->imagePreprocessor().cachedImageForKey(VXRawPreprocessedPixelsKey, false); };

    // Defaults: only the white balance runs (exposure and contrast are skipped)
    // and the developed image is what it wrote.
    auto atDefaults = render();
    ASSERT_TRUE(atDefaults);
    EXPECT_GT(maxDifference(*input, *atDefaults), 0.01f);
    ASSERT_TRUE(cached());
    // Copies the pixels, because later renders store their own result under the same key and the
    // last comparison needs this first one.
    auto developed = copyOf(*cached());

    // Indices 0, 2 and 3 are temperature, exposure and contrast. Once the last two leave their
    // defaults they run as well, and the cached image has to be the final output rather than what
    // white balance wrote.
    group.parameters()[0]->setValue(3000);
    group.parameters()[2]->setValue(40);
    group.parameters()[3]->setValue(-30);
    auto changed = render();
    EXPECT_GT(maxDifference(*atDefaults, *changed), 0.01f);
    EXPECT_EQ(0.f, maxDifference(*changed, *cached(), true)) << "the developed image follows to contrast";

    // Switched off: the camera's own development, not the raw pixels.
    group.setEnabled(false, false);
    auto off = render();
    // The sliders still stand at 3000, 40 and -30 while the group is off, and the exact match
    // shows that none of them reaches the result.
    EXPECT_EQ(0.f, maxDifference(*atDefaults, *off, true));
    EXPECT_EQ(0.f, maxDifference(*developed, *cached(), true)) << "exposure and contrast passed on";
}

}  // namespace
