// Effects read their values at the positions they name next to
// defaultParameters(). A list reordered, or a row put in, without the names
// following it would make an effect read another slider's value: every named
// position must hold the parameter it is named for, and every row of a list
// must have a name.

#include "EffectTestSupport.h"

#include "effects/VXAutoCorrectEffect.h"
#include "effects/VXClarityEffect.h"
#include "effects/VXColorContrastEffect.h"
#include "effects/VXContrastEffect.h"
#include "effects/VXDenoiseColorEffect.h"
#include "effects/VXDenoiseColorPreprEffect.h"
#include "effects/VXDenoiseEffect.h"
#include "effects/VXDenoiseFPDBEffect.h"
#include "effects/VXDenoiseRNDEffect.h"
#include "effects/VXDenoiseSmoothEffect.h"
#include "effects/VXDetailsEffect.h"
#include "effects/VXDynBrightnessEffect.h"
#include "effects/VXExposureEffect.h"
#include "effects/VXFinalEffect.h"
#include "effects/VXHMSFilterEffect.h"
#include "effects/VXHighlightsEffect.h"
#include "effects/VXMidtonesEffect.h"
#include "effects/VXRawDenoiseColorEffect.h"
#include "effects/VXRawDenoiseColorOrgEffect.h"
#include "effects/VXRawDenoiseEffect.h"
#include "effects/VXRawInterpolationEffect.h"
#include "effects/VXShadowsEffect.h"
#include "effects/VXSharpenEffect.h"
#include "effects/VXSmoothAreaEffect.h"
#include "effects/VXSoftContrastEffect.h"
#include "effects/VXSoftContrastNewEffect.h"
#include "effects/VXStructureEffect.h"
#include "effects/VXWhiteBalanceEffect.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXSepparatorParameter.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace effect_test;

class ParameterPositionsTest : public EffectFixture {};

// A row as the test names it: the identifier of a value parameter, or a
// header's name in brackets.
std::string rowName(const VXParameter& p) {
    // The brackets keep headers and values apart, so a header can't be mistaken for a parameter
    // whose identifier happens to be the same text. A header named Color becomes [Color], and one
    // without a name becomes [], as in the highlights list.
    return dynamic_cast<const VXSepparatorParameter*>(&p) ? "[" + p.nameKey() + "]" : p.identifier();
}

// Checks the position constants in both directions. Each constant has to lead to the parameter
// named beside it, and the distinct positions have to cover the whole list. At the end the class
// names seen are compared with the catalogue, so an effect left out of the table fails as well.
TEST_F(ParameterPositionsTest, EveryNamedPositionHoldsItsParameterAndEveryRowIsNamed) {
    // One effect with its rows, each a position constant from the effect's class paired with the
    // text rowName must return for it.
    struct Case {
        const char* effect;
        std::vector<std::pair<std::size_t, const char*>> rows;
    };
    using A = VXAutoCorrectEffect;
    using DC = VXDenoiseColorEffect;
    using DCP = VXDenoiseColorPreprEffect;
    using FPDB = VXDenoiseFPDBEffect;
    using RND = VXDenoiseRNDEffect;
    using Det = VXDetailsEffect;
    using Dyn = VXDynBrightnessEffect;
    using HMS = VXHMSFilterEffect;
    using RDC = VXRawDenoiseColorEffect;
    using RDCO = VXRawDenoiseColorOrgEffect;
    using Sh = VXSharpenEffect;
    using SA = VXSmoothAreaEffect;
    using St = VXStructureEffect;
    using WB = VXWhiteBalanceEffect;
    // Positions come from the classes' constants while the expected texts are written out, so
    // moving a constant or a parameter alone breaks the match. A new effect or a new list row
    // needs an entry here. Identifiers need not be unique across classes: the two raw colour
    // effects use the same ones, which does no harm because each list is checked by itself.
    const std::vector<Case> cases = {
        {A::kClassName,
         {{A::kLuma, "VXAutoCorrectEffect_luma"},
          {A::kColor, "VXAutoCorrectEffect_color"},
          {A::kRadius, "VXAutoCorrectEffect_radius"}}},
        {VXClarityEffect::kClassName,
         {{VXClarityEffect::kClarity, "VXClarityEffect_Clarity"},
          {VXClarityEffect::kProtection, "VXClarityEffect_ClarityHP"}}},
        {VXColorContrastEffect::kClassName,
         {{VXColorContrastEffect::kColorContrast, "VXColorContrastEffect_ColorContrast"}}},
        {VXContrastEffect::kClassName, {{VXContrastEffect::kContrast, "VXContrastEffect_contrast"}}},
        {DC::kClassName, {{DC::kColorHeader, "[Color]"}, {DC::kAmount, "VXDenoiseColorEffect_Amount"}}},
        {DCP::kClassName,
         {{DCP::kAmount, "VXDenoiseColorPreprEffect_Amount"}, {DCP::kRAmount, "VXDenoiseColorPreprEffect_RAmount"}}},
        {VXDenoiseEffect::kClassName, {{VXDenoiseEffect::kFine, "VXDenoiseEffect_Amount"}}},
        {FPDB::kClassName,
         {{FPDB::kAmount, "VXDenoiseFPDBEffect_Amount"}, {FPDB::kScale, "VXDenoiseFPDBEffect_ColorScale"}}},
        {RND::kClassName,
         {{RND::kAmount, "VXDenoiseRNDEffect_Amount"},
          {RND::kScale, "VXDenoiseRNDEffect_Scale"},
          {RND::kSmooth, "VXDenoiseRNDEffect_Smooth"},
          {RND::kOrgGuidance, "VXDenoiseRNDEffect_OrgGuidance"}}},
        {VXDenoiseSmoothEffect::kClassName, {{VXDenoiseSmoothEffect::kAmount, "VXDenoiseSmoothEffect_Amount"}}},
        {Det::kClassName,
         {{Det::kAmount, "VXDetailsEffect_Amount"},
          {Det::kProtection, "VXDetailsEffect_HProtect"},
          {Det::kMasking, "VXDetailsEffect_Masking"}}},
        {Dyn::kClassName,
         {{Dyn::kAdaptive, "VXDynBrightnessEffect_DynBrightness"},
          {Dyn::kContrast, "VXDynBrightnessEffect_DynBrightnessContrast"},
          {Dyn::kSoftness, "VXDynBrightnessEffect_DynBrightnessSoftness"}}},
        {VXExposureEffect::kClassName, {{VXExposureEffect::kExposure, "VXExposureEffect_Exposure"}}},
        {VXFinalEffect::kClassName, {{VXFinalEffect::kAmount, "VXFinalEffect_amount"}}},
        {HMS::kClassName,
         {{HMS::kHighlights, "VXHMSFilterEffect_Higlights"},
          {HMS::kMidtones, "VXHMSFilterEffect_Midtones"},
          {HMS::kShadows, "VXHMSFilterEffect_Shadows"},
          {HMS::kDetails, "VXHMSFilterEffect_Details"}}},
        {VXHighlightsEffect::kClassName,
         {{VXHighlightsEffect::kHeader, "[]"}, {VXHighlightsEffect::kHighlights, "VXHighlightsEffect_highlights"}}},
        {VXMidtonesEffect::kClassName, {{VXMidtonesEffect::kMidtones, "VXMidtonesEffect_midtones"}}},
        {RDC::kClassName,
         {{RDC::kColorHeader, "[Color]"},
          {RDC::kAmount, "VXRawDenoiseColorEffect_AmountColor"},
          {RDC::kSmooth, "VXRawDenoiseColorEffect_Smooth"}}},
        {RDCO::kClassName,
         {{RDCO::kColorHeader, "[Color]"},
          {RDCO::kAmount, "VXRawDenoiseColorEffect_AmountColor"},
          {RDCO::kSmooth, "VXRawDenoiseColorEffect_Smooth"}}},
        {VXRawDenoiseEffect::kClassName,
         {{VXRawDenoiseEffect::kLuminanceHeader, "[Luminance]"},
          {VXRawDenoiseEffect::kPrimary, "VXRawDenoiseEffect_AmountLuma"}}},
        {VXRawInterpolationEffect::kClassName,
         {{VXRawInterpolationEffect::kAmount, "VXRawInterpolationEffect_Amount"}}},
        {VXShadowsEffect::kClassName, {{VXShadowsEffect::kShadows, "VXShadowsEffect_shadows"}}},
        {Sh::kClassName,
         {{Sh::kAmount, "VXSharpenEffect_Amount"},
          {Sh::kRadius, "VXSharpenEffect_Radius"},
          {Sh::kMasking, "VXSharpenEffect_Masking"},
          {Sh::kSmoothMask, "VXSharpenEffect_SmoothMask"}}},
        {SA::kClassName,
         {{SA::kSmoothingHeader, "[Smoothing]"},
          {SA::kArea, "VXSmoothAreaEffect_Amount"},
          {SA::kStrength, "VXSmoothAreaEffect_Strength"}}},
        {VXSoftContrastEffect::kClassName, {{VXSoftContrastEffect::kSmart, "VXSoftContrastEffect_SoftContrast"}}},
        {VXSoftContrastNewEffect::kClassName,
         {{VXSoftContrastNewEffect::kSmart, "VXSoftContrastNewEffect_SoftContrast"}}},
        {St::kClassName,
         {{St::kAmount, "VXStructureEffect_LStructureAmountGlobal"},
          {St::kRadius, "VXStructureEffect_LStructureR"},
          {St::kProtection, "VXStructureEffect_LStructureHP"}}},
        {WB::kClassName,
         {{WB::kTemperature, "VXWhiteBalanceEffect_Temperature"}, {WB::kTint, "VXWhiteBalanceEffect_Tint"}}},
    };
    std::set<std::string> named;
    for (const auto& c : cases) {
        // The effect is created by name, as its class is registered, so a name the registry does
        // not know stops the test here before the null result is used.
        auto effect = VXEngineClasses::effectWithClassName(c.effect);
        ASSERT_TRUE(effect) << c.effect;
        // The list is held by reference, so the effect has to stay alive until the checks of this
        // round are done.
        const auto& list = effect->parameters();
        // A set, so that two constants with the same value count once. Positions 0, 1 and 1 in a
        // list of three rows leave two entries, and the size check below fails.
        std::set<std::size_t> positions;
        for (const auto& [position, row] : c.rows) {
            // The bound is checked with a fatal assertion because the next check indexes the list;
            // a constant past the end would otherwise read outside it.
            ASSERT_LT(position, list.size()) << c.effect << " " << row;
            EXPECT_EQ(row, rowName(*list[position])) << c.effect << " at " << position;
            positions.insert(position);
        }
        // Since each position lies below the list's size, an equal count of distinct positions
        // means that no row is left over. A list of four rows with constants for 0, 1 and 2 gives
        // 4 against 3.
        EXPECT_EQ(list.size(), positions.size()) << c.effect << ": a row without a name";
        named.insert(c.effect);
    }
    // The coarse denoiser's header row comes and goes with its group, so it
    // reads its one value by identifier.
    named.insert("VXDenoiseCoarseEffect");
    // Comparing sets ignores order and fails both ways: for a catalogue class that has no entry
    // above and for an entry the catalogue does not list. The two iterators come from separate
    // calls, so effectClassNames() has to return a reference to one lasting container; a container
    // returned by value would give iterators into two different objects.
    EXPECT_EQ(std::set<std::string>(VXEffectCatalogue::effectClassNames().begin(),
                                    VXEffectCatalogue::effectClassNames().end()),
              named);
}

}  // namespace
