#include "effects/VXEffectCatalogue.h"

#include "effects/VXAutoCorrectGroup.h"
#include "effects/VXBasicTuneGroup.h"
#include "effects/VXCFAProcessingGroup.h"
#include "effects/VXContrastEffect.h"
#include "effects/VXDenoiseCoarseGroup.h"
#include "effects/VXDenoiseCoarseEffect.h"
#include "effects/VXDenoiseColorGroup.h"
#include "effects/VXDenoiseEffect.h"
#include "effects/VXDenoiseFPDBGroup.h"
#include "effects/VXDenoiseGroup.h"
#include "effects/VXDenoiseRNDGroup.h"
#include "effects/VXDenoiseSmoothGroup.h"
#include "effects/VXDetailsEffect.h"
#include "effects/VXDetailsGroup.h"
#include "effects/VXExposureEffect.h"
#include "effects/VXFinalEffect.h"
#include "effects/VXFinalGroup.h"
#include "effects/VXHMSFilterEffect.h"
#include "effects/VXHMSFilterGroup.h"
#include "effects/VXPendingEffect.h"
#include "effects/VXRawDenoiseColorEffect.h"
#include "effects/VXRawDenoiseColorOrgEffect.h"
#include "effects/VXRawDenoiseEffect.h"
#include "effects/VXRawDenoiseGroup.h"
#include "effects/VXSharpenGroup.h"
#include "effects/VXSmoothAreaEffect.h"
#include "effects/VXSmoothAreaGroup.h"
#include "effects/VXStructureAndDetailsGroup.h"
#include "effects/VXStructureEffect.h"
#include "effects/VXWhiteBalanceEffect.h"
#include "effects/VXWhiteBalanceGroup.h"
#include "engine/VXEngineClasses.h"

#include <mutex>
#include <utility>

namespace {

struct Names {
    std::vector<std::string> groups, effects, pending;
};

Names& names() {
    static Names n;
    return n;
}

template <class T>
void group(const char* name) {
    VXEngineClasses::registerGroupClass<T>(name);
    names().groups.emplace_back(name);
}

template <class T>
void effect(const char* name) {
    VXEngineClasses::registerEffectClass<T>(name);
    names().effects.emplace_back(name);
}

template <int... N>
void pendingEffects(std::integer_sequence<int, N...>) {
    const auto& classes = VXPendingEffectClasses();
    (effect<VXPendingEffect<N>>(classes.at(N).className), ...);
    (names().pending.emplace_back(classes.at(N).className), ...);
}

constexpr int kPendingCount = 16;

}  // namespace

void VXEffectCatalogue::registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerEngineClasses();

        effect<VXRawDenoiseColorEffect>(VXRawDenoiseColorEffect::kClassName);
        effect<VXDenoiseCoarseEffect>(VXDenoiseCoarseEffect::kClassName);
        effect<VXDenoiseEffect>(VXDenoiseEffect::kClassName);
        effect<VXSmoothAreaEffect>(VXSmoothAreaEffect::kClassName);
        effect<VXStructureEffect>(VXStructureEffect::kClassName);
        effect<VXDetailsEffect>(VXDetailsEffect::kClassName);
        effect<VXHMSFilterEffect>(VXHMSFilterEffect::kClassName);
        effect<VXFinalEffect>(VXFinalEffect::kClassName);
        // RAW development and the RAW layer's sensor-plane noise reduction.
        effect<VXWhiteBalanceEffect>(VXWhiteBalanceEffect::kClassName);
        effect<VXExposureEffect>(VXExposureEffect::kClassName);
        effect<VXContrastEffect>(VXContrastEffect::kClassName);
        effect<VXRawDenoiseColorOrgEffect>(VXRawDenoiseColorOrgEffect::kClassName);
        effect<VXRawDenoiseEffect>(VXRawDenoiseEffect::kClassName);
        if (VXPendingEffectClasses().size() != kPendingCount) throw std::logic_error("stand-in table out of step");
        pendingEffects(std::make_integer_sequence<int, kPendingCount>());

        // Live groups.
        group<VXDenoiseGroup>("VXDenoiseGroup");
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

const std::vector<std::string>& VXEffectCatalogue::groupClassNames() {
    registerClasses();
    return names().groups;
}

const std::vector<std::string>& VXEffectCatalogue::effectClassNames() {
    registerClasses();
    return names().effects;
}

const std::vector<std::string>& VXEffectCatalogue::pendingEffectClassNames() {
    registerClasses();
    return names().pending;
}
