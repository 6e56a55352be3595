// The catalogue: every group and effect class by name, the two layer stacks,
// the parameter tables, the separator rule, archives naming dormant classes,
// and archives that put the wrong effects where the layer relies on them.

#include "EffectTestSupport.h"

#include "effects/VXDetailsEffect.h"
#include "effects/VXHMSFilterEffect.h"
#include "effects/VXSmoothAreaEffect.h"
#include "effects/VXStructureEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXSepparatorParameter.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/ProgressCounters.h"

#include <map>
#include <set>
#include <vector>

namespace {

using namespace effect_test;

// Checks what the effect catalogue builds by class name and how layers use it. Groups and effects
// are created through VXEngineClasses or VXLayer, then reduced to lists of names that are compared
// in order with tables written here. Two archive tests go through the keyed archiver and back, one
// with a catalogue group and one with groups assembled by hand. The last test runs a whole layer
// and uses the shared progress counter to tell whether the structure effect ran, so the counter is
// reset before each measured run.
std::vector<std::string> classNames(const VXLayer::GroupList& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g->identifier());
    return out;
}
// Asks the registry for each effect's class name, so an effect whose class differs from the
// expected one shows up even if its parameters look alike.
std::vector<std::string> effectNames(const VXGroup& group) {
    std::vector<std::string> out;
    for (const auto& e : group.effects()) out.push_back(VXEngineClasses::requiredClassName(*e));
    return out;
}

class CatalogueTest : public EffectFixture {};

// The order is part of the expectation, since other tests pick groups by index. The structure
// group is at index 1 in the standard stack but at 2 in the RAW one, where white balance comes
// first and VXRawDenoiseGroup takes the place of VXDenoiseGroup.
TEST_F(CatalogueTest, TheTwoLayerStacksByClassName) {
    EXPECT_EQ((std::vector<std::string>{"VXDenoiseGroup", "VXStructureAndDetailsGroup", "VXDetailsGroup",
                                        "VXHMSFilterGroup", "VXFinalGroup"}),
              classNames(VXLayer::corvaneLayer()->groups()));
    EXPECT_EQ((std::vector<std::string>{"VXWhiteBalanceGroup", "VXRawDenoiseGroup", "VXStructureAndDetailsGroup",
                                        "VXDetailsGroup", "VXHMSFilterGroup", "VXFinalGroup"}),
              classNames(VXLayer::corvaneRAWLayer()->groups()));
}

TEST_F(CatalogueTest, EachNoiseReductionGroupShowsItsLuminanceHeaderOnce) {
    // Flattens a group to one string per parameter: a separator becomes its name in brackets,
    // anything else its identifier. A header shown twice, missing or in the wrong place therefore
    // changes the list.
    auto rows = [](const VXGroup& group) {
        std::vector<std::string> out;
        for (const auto& p : group.parameters())
            out.push_back(dynamic_cast<VXSepparatorParameter*>(p.get()) ? "[" + p->nameKey() + "]" : p->identifier());
        return out;
    };
    // In the RAW group VXRawDenoiseEffect brings a luminance header and slider of its own, ahead
    // of the coarse and fine sliders. The group below lacks that effect and must still show the
    // header once.
    EXPECT_EQ((std::vector<std::string>{"[Color]", "VXRawDenoiseColorEffect_AmountColor", "VXRawDenoiseColorEffect_Smooth",
                                        "[Luminance]", "VXRawDenoiseEffect_AmountLuma", "VXDenoiseCoarseEffect_Amount",
                                        "VXDenoiseEffect_Amount", "[Smoothing]", "VXSmoothAreaEffect_Amount",
                                        "VXSmoothAreaEffect_Strength"}),
              rows(*VXEngineClasses::groupWithClassName("VXRawDenoiseGroup")));
    EXPECT_EQ((std::vector<std::string>{"[Color]", "VXRawDenoiseColorEffect_AmountColor", "VXRawDenoiseColorEffect_Smooth",
                                        "[Luminance]", "VXDenoiseCoarseEffect_Amount", "VXDenoiseEffect_Amount",
                                        "[Smoothing]", "VXSmoothAreaEffect_Amount", "VXSmoothAreaEffect_Strength"}),
              rows(*VXEngineClasses::groupWithClassName("VXDenoiseGroup")));
}

TEST_F(CatalogueTest, EveryGroupWithItsNameAndEffects) {
    struct Row {
        const char* group;
        const char* name;
        std::vector<std::string> effects;
    };
    // Effects are listed in the order the group holds them, which the archive test below relies on
    // when it picks effects of VXBasicTuneGroup by index.
    const std::vector<Row> table = {
        {"VXDenoiseGroup", "Noise Reduction",
         {"VXRawDenoiseColorEffect", "VXDenoiseCoarseEffect", "VXDenoiseEffect", "VXSmoothAreaEffect"}},
        {"VXRawDenoiseGroup", "RAW Noise Reduction",
         {"VXRawDenoiseColorOrgEffect", "VXRawDenoiseEffect", "VXDenoiseCoarseEffect", "VXDenoiseEffect",
          "VXSmoothAreaEffect"}},
        {"VXStructureAndDetailsGroup", "Structure", {"VXStructureEffect"}},
        {"VXDetailsGroup", "Details", {"VXDetailsEffect"}},
        {"VXHMSFilterGroup", "Filter", {"VXHMSFilterEffect"}},
        {"VXFinalGroup", "Overall Opacity", {"VXFinalEffect"}},
        {"VXWhiteBalanceGroup", "RAW Processing", {"VXWhiteBalanceEffect", "VXExposureEffect", "VXContrastEffect"}},
        {"VXSharpenGroup", "Micro Sharpness", {"VXSharpenEffect"}},
        {"VXDenoiseColorGroup", "Denoise Color", {"VXDenoiseColorEffect"}},
        {"VXDenoiseRNDGroup", "DenoiseR&D", {"VXSoftContrastNewEffect", "VXDenoiseRNDEffect"}},
        {"VXDenoiseFPDBGroup", "Denoise FPDB", {"VXDenoiseFPDBEffect"}},
        {"VXCFAProcessingGroup", "CFA Processing", {"VXRawInterpolationEffect"}},
        {"VXAutoCorrectGroup", "Auto Correct", {"VXAutoCorrectEffect"}},
        {"VXDenoiseCoarseGroup", "Denoise Coarse", {"VXDenoiseCoarseEffect"}},
        {"VXDenoiseSmoothGroup", "Denoise Smooth", {"VXDenoiseSmoothEffect"}},
        {"VXSmoothAreaGroup", "SmoothArea", {"VXSmoothAreaEffect"}},
        {"VXBasicTuneGroup", "Tone",
         {"VXExposureEffect", "VXDynBrightnessEffect", "VXContrastEffect", "VXSoftContrastEffect",
          "VXHighlightsEffect", "VXMidtonesEffect", "VXShadowsEffect", "VXColorContrastEffect"}},
    };
    // A set, because groups share effect classes: VXDenoiseCoarseEffect, for one, appears in three
    // rows and must count once.
    std::set<std::string> effectsSeen;
    for (const auto& row : table) {
        auto group = VXEngineClasses::groupWithClassName(row.group);
        ASSERT_TRUE(group) << row.group;
        EXPECT_EQ(row.group, group->identifier());
        EXPECT_EQ(row.name, group->nameKey());
        EXPECT_EQ(row.effects, effectNames(*group)) << row.group;
        // Each effect must point back to the very group that holds it, not just to one of the same
        // class.
        for (const auto& e : group->effects()) EXPECT_EQ(group.get(), e->parent().get());
        effectsSeen.insert(row.effects.begin(), row.effects.end());
    }
    // The rows name different groups and each was found above, so an equal count leaves no room
    // for a group that the table lacks.
    EXPECT_EQ(table.size(), VXEffectCatalogue::groupClassNames().size());
    // Effects that no group lists are still known by name.
    for (const char* loose : {"VXDenoiseColorPreprEffect", "VXClarityEffect"}) {
        EXPECT_TRUE(VXEngineClasses::effectWithClassName(loose)) << loose;
        effectsSeen.insert(loose);
    }
    // The table contributes 27 different classes and the two loose ones make 29. A new effect
    // class needs this number changed as well as a row or a loose entry.
    EXPECT_EQ(29u, effectsSeen.size());
    // Compares the names themselves, so one class swapped for another is caught even when the
    // count still fits. Being sets, they ignore the catalogue's order.
    EXPECT_EQ(effectsSeen, std::set<std::string>(VXEffectCatalogue::effectClassNames().begin(),
                                                 VXEffectCatalogue::effectClassNames().end()));
}

TEST_F(CatalogueTest, ParameterTablesOfTheBuiltEffects) {
    struct Row {
        const char* effect;
        std::size_t position;
        const char* name;
        const char* identifier;
        float min, max, def;
    };
    // Position counts header rows too, so the first slider of an effect that opens with a
    // separator is at 1. An identifier need not begin with its effect's class name:
    // VXRawDenoiseColorOrgEffect uses the VXRawDenoiseColorEffect prefix.
    const std::vector<Row> table = {
        {"VXStructureEffect", 0, "Amount", "VXStructureEffect_LStructureAmountGlobal", 0, 100, 50},
        {"VXStructureEffect", 1, "Radius", "VXStructureEffect_LStructureR", 0, 100, 50},
        {"VXStructureEffect", 2, "Protection", "VXStructureEffect_LStructureHP", 0, 100, 0},
        {"VXDetailsEffect", 0, "Amount", "VXDetailsEffect_Amount", -100, 100, 0},
        {"VXDetailsEffect", 1, "Protection", "VXDetailsEffect_HProtect", 0, 100, 0},
        {"VXDetailsEffect", 2, "Masking", "VXDetailsEffect_Masking", 0, 100, 35},
        {"VXHMSFilterEffect", 0, "Highlights", "VXHMSFilterEffect_Higlights", 0, 100, 100},
        {"VXHMSFilterEffect", 1, "Midtones", "VXHMSFilterEffect_Midtones", 0, 100, 100},
        {"VXHMSFilterEffect", 2, "Shadows", "VXHMSFilterEffect_Shadows", 0, 100, 100},
        {"VXHMSFilterEffect", 3, "Details", "VXHMSFilterEffect_Details", 0, 100, 0},
        {"VXSmoothAreaEffect", 1, "Area", "VXSmoothAreaEffect_Amount", 0, 100, 0},
        {"VXSmoothAreaEffect", 2, "Strength", "VXSmoothAreaEffect_Strength", 0, 100, 50},
        {"VXFinalEffect", 0, "Amount", "VXFinalEffect_amount", 0, 100, 100},
        // Temperature as built spans its relative and its kelvin form; a camera record narrows it.
        {"VXWhiteBalanceEffect", 0, "Temperature", "VXWhiteBalanceEffect_Temperature", -100, 20000, 0},
        {"VXWhiteBalanceEffect", 1, "Tint", "VXWhiteBalanceEffect_Tint", -100, 100, 0},
        {"VXExposureEffect", 0, "Exposure", "VXExposureEffect_Exposure", -100, 100, 0},
        {"VXContrastEffect", 0, "Contrast", "VXContrastEffect_contrast", -100, 100, 0},
        {"VXRawDenoiseColorOrgEffect", 1, "Amount", "VXRawDenoiseColorEffect_AmountColor", 0, 100, 0},
        {"VXRawDenoiseColorOrgEffect", 2, "Smooth", "VXRawDenoiseColorEffect_Smooth", 0, 100, 0},
        {"VXRawDenoiseEffect", 1, "Primary", "VXRawDenoiseEffect_AmountLuma", 0, 100, 0},
    };
    // Full parameter counts, headers included, so that a parameter without a row in the table is
    // noticed. They add up to 23: the 20 rows above and the 3 headers checked at the end.
    const std::map<std::string, std::size_t> sizes = {{"VXStructureEffect", 3}, {"VXDetailsEffect", 3},
                                                      {"VXHMSFilterEffect", 4}, {"VXSmoothAreaEffect", 3},
                                                      {"VXFinalEffect", 1}, {"VXWhiteBalanceEffect", 2},
                                                      {"VXExposureEffect", 1}, {"VXContrastEffect", 1},
                                                      {"VXRawDenoiseColorOrgEffect", 3}, {"VXRawDenoiseEffect", 2}};
    for (const auto& [name, size] : sizes) EXPECT_EQ(size, VXEngineClasses::effectWithClassName(name)->parameters().size());
    for (const auto& row : table) {
        // Built anew for each row, so no value set elsewhere can hide a wrong default. The local
        // also keeps the effect alive while p refers to its parameter.
        auto effect = VXEngineClasses::effectWithClassName(row.effect);
        const auto& p = *effect->parameters().at(row.position);
        EXPECT_EQ(row.name, p.nameKey()) << row.identifier;
        EXPECT_EQ(row.identifier, p.identifier());
        EXPECT_EQ(row.min, p.minValue()) << row.identifier;
        EXPECT_EQ(row.max, p.maxValue()) << row.identifier;
        EXPECT_EQ(row.def, p.defaultValue()) << row.identifier;
        // A new effect has to start at its default, which is a separate matter from reporting the
        // right default.
        EXPECT_EQ(row.def, p.value()) << row.identifier;
    }
    // Header rows.
    for (auto [effect, header] : {std::pair{"VXSmoothAreaEffect", "Smoothing"}, std::pair{"VXRawDenoiseColorOrgEffect", "Color"},
                                  std::pair{"VXRawDenoiseEffect", "Luminance"}}) {
        // The header has to be the first parameter, which is why the sliders of these three
        // effects start at position 1 in the table.
        auto first = VXEngineClasses::effectWithClassName(effect)->parameters().at(0);
        EXPECT_TRUE(dynamic_cast<VXSepparatorParameter*>(first.get())) << effect;
        EXPECT_EQ(header, first->nameKey()) << effect;
    }
}

// Written with try and catch for the first read because the message is checked along with the
// type.
TEST_F(CatalogueTest, ReadingASeparatorPositionIsRefused) {
    VXSmoothAreaEffect e;
    try {
        e.valueAt(0);
        FAIL() << "a separator gave a value";
    } catch (const VXCatalogueEffect::ParameterExtractionError& error) {
        EXPECT_STREQ("Separator parameter may not be extracted!", error.what());
        EXPECT_STREQ("Unsupported parameter extraction", VXCatalogueEffect::ParameterExtractionError::kName);
    }
    // The effect has three parameters, so 3 is one past the end and is refused with the same error
    // type as the separator.
    EXPECT_THROW(e.valueAt(3), VXCatalogueEffect::ParameterExtractionError);
    // The neighbouring slider still reads normally and gives its default Strength.
    EXPECT_EQ(50.f, e.valueAt(2));
}

TEST_F(CatalogueTest, AnArchiveNamingADormantGroupBringsItBackWithItsValues) {
    auto tone = VXEngineClasses::groupWithClassName("VXBasicTuneGroup");
    // Index 6 is VXShadowsEffect in the group table. The parameter is looked up by identifier here
    // and read back by position 0 after decoding, so the two ways of reaching it must agree.
    auto shadows = tone->effects().at(6)->parameterWithIdentifier("VXShadowsEffect_shadows");
    ASSERT_TRUE(shadows);
    shadows->setValue(-40);
    tone->effects().at(4)->parameters().at(1)->setValue(25);  // highlights, after its header
    auto data = vx::KeyedArchiver::archivedDataWithRootObject(tone.get());
    ASSERT_TRUE(data);
    // Asks only for a VXGroup; the concrete group must come from the class name in the archive, as
    // the identifier check below confirms.
    auto decoded = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXGroup>(*data);
    ASSERT_TRUE(decoded) << decoded.error().localizedDescription();
    EXPECT_EQ("VXBasicTuneGroup", (*decoded)->identifier());
    EXPECT_EQ(effectNames(*tone), effectNames(**decoded));
    // Both changed values differ from what a newly built group would hold only if they really
    // travelled through the archive; a group rebuilt from its name alone would fail here or on the
    // next line.
    EXPECT_EQ(-40.f, (*decoded)->effects().at(6)->parameters().at(0)->value());
    EXPECT_EQ(25.f, (*decoded)->effects().at(4)->parameters().at(1)->value());
}

// Writes an archive by hand: a layer whose last group is named VXFinalGroup
// but holds the given effects.
class HandWrittenGroup : public vx::Coding {
public:
    // Returned as the class name while encoding, so it has to be set before the archive is made.
    std::string name;
    std::vector<std::shared_ptr<VXEffect>> effects;
    std::string className() const override { return name; }
    // Lists the given name ahead of VXGroup and VXChild, so the archive describes the object as a
    // kind of VXGroup though its C++ class is not one.
    std::vector<std::string> classHierarchy() const override { return {name, "VXGroup", "VXChild"}; }
    // Writes the effects as they are, with no check that they suit the name. That is what allows a
    // VXFinalGroup holding a structure effect or nothing.
    void encodeWithCoder(vx::KeyedArchiver& coder) const override {
        coder.encodeValue(vx::Value(true), "_enabled");
        coder.encodeArrayOfObjects(effects, "_effects");
    }
};
TEST_F(CatalogueTest, ALayerArchiveWithoutTheFinalEffectWhereTheLayerNeedsItIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> finalEffects;
        bool readable;
    };
    // The first case is the control: it shows that a layer assembled this way can be read, so the
    // two refusals come from the effects in the last group and not from the hand-made form.
    const std::vector<Case> cases = {
        {"the final effect", {"VXFinalEffect"}, true},
        {"structure in its place", {"VXStructureEffect"}, false},
        {"no effect", {}, false},
    };
    for (const auto& c : cases) {
        effect_test::ArchivedLayer layer;
        // Correct in all three cases, leaving the last group as the only difference between them.
        auto structure = std::make_shared<HandWrittenGroup>();
        structure->name = "VXStructureAndDetailsGroup";
        structure->effects = {VXEngineClasses::effectWithClassName("VXStructureEffect")};
        auto final = std::make_shared<HandWrittenGroup>();
        final->name = "VXFinalGroup";
        for (const auto& e : c.finalEffects) final->effects.push_back(VXEngineClasses::effectWithClassName(e));
        layer.groups = {structure, final};
        auto data = vx::KeyedArchiver::archivedDataWithRootObject(&layer);
        ASSERT_TRUE(data);
        auto decoded = vx::KeyedUnarchiver::unarchiveObjectOfClass<VXLayer>(*data);
        // A refusal has to arrive as an empty result with an error, not as a layer lacking the
        // effect it depends on.
        EXPECT_EQ(c.readable, bool(decoded)) << c.what;
        // 100 is also the default Amount of VXFinalEffect in the parameter table.
        if (decoded) EXPECT_EQ(100.f, (*decoded)->opacity());
    }
}

TEST_F(CatalogueTest, AnEffectAtItsDefaultsIsNotRunAndAChangedOneIs) {
    // The structure effect reports progress only when it runs.
    auto layer = VXLayer::corvaneLayer();
    auto input = photo(40, 30);
    std::shared_ptr<VXImage> out;
    // The call is synchronous, so the lambdas may capture locals by reference; they are still
    // alive when the work runs.
    runSynchronouslyOnImageProcessingQueue(
        [&] { layer->setInputImage(input, photo(40, 30, 9), {40, 30}, vx::Rect(0, 0, 40, 30)); });
    // Reset after the input is set, so that anything counted during the setup stays out of the
    // measurement.
    VXProgressReset();
    runSynchronouslyOnImageProcessingQueue([&] { out = layer->processImageNoCache(); });
    ASSERT_TRUE(out);
    // Structure's default Amount is 50, not 0, and the effect is still left out: what matters is
    // being at the defaults, not having a zero amount.
    EXPECT_EQ(0, VXProgressGet());
    EXPECT_EQ(0.f, maxDifference(*input, *out, true)) << "only the final effect ran, at opacity 100 in Normal mode";

    // Group 1 of the standard stack is the structure group and its parameter 0 is Amount, so this
    // moves one slider from 50 to 80 and leaves the other groups alone.
    layer->groups()[1]->parameters()[0]->setValue(80);
    VXProgressReset();
    runSynchronouslyOnImageProcessingQueue([&] { out = layer->processImageNoCache(); });
    // 30 is the height of the 40 by 30 input, so a single run must bring the counter to exactly
    // 120; a second run of the effect within the same render would overshoot.
    EXPECT_EQ(30 * 4, VXProgressGet());
    // The counter only proves that the effect ran; this shows that its result reached the layer's
    // output.
    EXPECT_GT(maxDifference(*input, *out), 0.01f);
}

}  // namespace
