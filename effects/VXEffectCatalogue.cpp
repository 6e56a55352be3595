/*
 * Ties C++ types to the string names they are registered under and remembers those names in two
 * lists. registerClasses() runs the whole table once per process, and both list getters call it
 * first, so a caller cannot see a list from before registration. The group() and effect() helpers
 * write to the registry and to the list together, which keeps the two in step. A new class needs
 * its header included here and one line in the table.
 */
#include "effects/VXEffectCatalogue.h"

#include "effects/VXAutoCorrectEffect.h"
#include "effects/VXAutoCorrectGroup.h"
#include "effects/VXBasicTuneGroup.h"
#include "effects/VXCFAProcessingGroup.h"
#include "effects/VXClarityEffect.h"
#include "effects/VXColorContrastEffect.h"
#include "effects/VXContrastEffect.h"
#include "effects/VXDenoiseCoarseEffect.h"
#include "effects/VXDenoiseCoarseGroup.h"
#include "effects/VXDenoiseColorEffect.h"
#include "effects/VXDenoiseColorGroup.h"
#include "effects/VXDenoiseColorPreprEffect.h"
#include "effects/VXDenoiseEffect.h"
#include "effects/VXDenoiseFPDBEffect.h"
#include "effects/VXDenoiseFPDBGroup.h"
#include "effects/VXDenoiseGroup.h"
#include "effects/VXDenoiseRNDEffect.h"
#include "effects/VXDenoiseRNDGroup.h"
#include "effects/VXDenoiseSmoothEffect.h"
#include "effects/VXDenoiseSmoothGroup.h"
#include "effects/VXDetailsEffect.h"
#include "effects/VXDetailsGroup.h"
#include "effects/VXDynBrightnessEffect.h"
#include "effects/VXExposureEffect.h"
#include "effects/VXFinalEffect.h"
#include "effects/VXFinalGroup.h"
#include "effects/VXHMSFilterEffect.h"
#include "effects/VXHMSFilterGroup.h"
#include "effects/VXHighlightsEffect.h"
#include "effects/VXMidtonesEffect.h"
#include "effects/VXRawDenoiseColorEffect.h"
#include "effects/VXRawDenoiseColorOrgEffect.h"
#include "effects/VXRawDenoiseEffect.h"
#include "effects/VXRawDenoiseGroup.h"
#include "effects/VXRawInterpolationEffect.h"
#include "effects/VXShadowsEffect.h"
#include "effects/VXSharpenEffect.h"
#include "effects/VXSharpenGroup.h"
#include "effects/VXSmoothAreaEffect.h"
#include "effects/VXSmoothAreaGroup.h"
#include "effects/VXSoftContrastEffect.h"
#include "effects/VXSoftContrastNewEffect.h"
#include "effects/VXStructureAndDetailsGroup.h"
#include "effects/VXStructureEffect.h"
#include "effects/VXWhiteBalanceEffect.h"
#include "effects/VXWhiteBalanceGroup.h"
#include "engine/VXEngineClasses.h"

#include <mutex>
#include <utility>

namespace {

// Names in the order of registration; nothing sorts them or looks for repeats.
struct Names {
    std::vector<std::string> groups, effects;
};

// A local static is built on first use, so the lists exist however early registerClasses() is
// called, whatever the order in which other files set up their globals.
Names& names() {
    static Names n;
    return n;
}

// Registers T and records the name. The groups pass their names as literals, so the type and the
// string on each line must be kept matching by hand.
template <class T>
void group(const char* name) {
    VXEngineClasses::registerGroupClass<T>(name);
    names().groups.emplace_back(name);
}

// Does the same for an effect. The calls below pass T::kClassName, so the name stays with the
// class even if the type is renamed, as long as that constant keeps its value.
template <class T>
void effect(const char* name) {
    VXEngineClasses::registerEffectClass<T>(name);
    names().effects.emplace_back(name);
}

}  // namespace

// Registers the engine's classes, then the effects, then the groups. Later calls add nothing, so
// the lists do not grow with repeated use.
void VXEffectCatalogue::registerClasses() {
    static std::once_flag once;
    // A thread that arrives while another is still registering waits here, so on return the table
    // is complete for every caller.
    std::call_once(once, [] {
        // The engine's own classes do not appear in the two name lists, because names() can be
        // reached only from this file.
        registerEngineClasses();

        // The order of these lines is the order of effectClassNames().
        effect<VXRawDenoiseColorEffect>(VXRawDenoiseColorEffect::kClassName);
        effect<VXDenoiseCoarseEffect>(VXDenoiseCoarseEffect::kClassName);
        effect<VXDenoiseEffect>(VXDenoiseEffect::kClassName);
        effect<VXSmoothAreaEffect>(VXSmoothAreaEffect::kClassName);
        effect<VXStructureEffect>(VXStructureEffect::kClassName);
        // VXDetailsGroup asks for this effect by a string in its constructor, so kClassName and
        // that string must stay equal.
        effect<VXDetailsEffect>(VXDetailsEffect::kClassName);
        effect<VXHMSFilterEffect>(VXHMSFilterEffect::kClassName);
        // The same holds for the string in VXFinalGroup's constructor.
        effect<VXFinalEffect>(VXFinalEffect::kClassName);
        // RAW development and the RAW layer's sensor-plane noise reduction.
        effect<VXWhiteBalanceEffect>(VXWhiteBalanceEffect::kClassName);
        effect<VXExposureEffect>(VXExposureEffect::kClassName);
        effect<VXContrastEffect>(VXContrastEffect::kClassName);
        effect<VXRawDenoiseColorOrgEffect>(VXRawDenoiseColorOrgEffect::kClassName);
        effect<VXRawDenoiseEffect>(VXRawDenoiseEffect::kClassName);
        // Dormant tone, sharpen, clarity and auto-correct effects.
        effect<VXSoftContrastEffect>(VXSoftContrastEffect::kClassName);
        effect<VXSoftContrastNewEffect>(VXSoftContrastNewEffect::kClassName);
        effect<VXDynBrightnessEffect>(VXDynBrightnessEffect::kClassName);
        effect<VXColorContrastEffect>(VXColorContrastEffect::kClassName);
        effect<VXMidtonesEffect>(VXMidtonesEffect::kClassName);
        effect<VXHighlightsEffect>(VXHighlightsEffect::kClassName);
        effect<VXShadowsEffect>(VXShadowsEffect::kClassName);
        effect<VXSharpenEffect>(VXSharpenEffect::kClassName);
        effect<VXClarityEffect>(VXClarityEffect::kClassName);
        effect<VXAutoCorrectEffect>(VXAutoCorrectEffect::kClassName);
        // Dormant noise reduction and RAW interpolation.
        effect<VXDenoiseColorEffect>(VXDenoiseColorEffect::kClassName);
        effect<VXDenoiseColorPreprEffect>(VXDenoiseColorPreprEffect::kClassName);
        effect<VXDenoiseSmoothEffect>(VXDenoiseSmoothEffect::kClassName);
        effect<VXDenoiseFPDBEffect>(VXDenoiseFPDBEffect::kClassName);
        effect<VXDenoiseRNDEffect>(VXDenoiseRNDEffect::kClassName);
        effect<VXRawInterpolationEffect>(VXRawInterpolationEffect::kClassName);

        // Live groups.
        group<VXDenoiseGroup>("VXDenoiseGroup");
        // VXHMSFilterEffect::referenceImage() compares this string with the class name of a
        // layer's second group, so both spellings must change together.
        group<VXRawDenoiseGroup>("VXRawDenoiseGroup");
        group<VXStructureAndDetailsGroup>("VXStructureAndDetailsGroup");
        group<VXDetailsGroup>("VXDetailsGroup");
        group<VXHMSFilterGroup>("VXHMSFilterGroup");
        group<VXFinalGroup>("VXFinalGroup");
        group<VXWhiteBalanceGroup>("VXWhiteBalanceGroup");
        // Dormant groups: no layer builds them.
        group<VXSharpenGroup>("VXSharpenGroup");
        group<VXDenoiseColorGroup>("VXDenoiseColorGroup");
        group<VXDenoiseRNDGroup>("VXDenoiseRNDGroup");
        group<VXDenoiseFPDBGroup>("VXDenoiseFPDBGroup");
        group<VXCFAProcessingGroup>("VXCFAProcessingGroup");
        group<VXAutoCorrectGroup>("VXAutoCorrectGroup");
        group<VXDenoiseCoarseGroup>("VXDenoiseCoarseGroup");
        group<VXDenoiseSmoothGroup>("VXDenoiseSmoothGroup");
        group<VXSmoothAreaGroup>("VXSmoothAreaGroup");
        group<VXBasicTuneGroup>("VXBasicTuneGroup");
    });
}

// Returns the list itself, not a copy. It lives until the program ends and does not change after
// registration, so the reference may be kept and read from several threads.
const std::vector<std::string>& VXEffectCatalogue::groupClassNames() {
    registerClasses();
    return names().groups;
}

// Works like groupClassNames(), with the same lifetime, for the effects.
const std::vector<std::string>& VXEffectCatalogue::effectClassNames() {
    registerClasses();
    return names().effects;
}
