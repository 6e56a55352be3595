#include "effects/VXPendingEffect.h"

// The table is built once, on the first call, and the returned reference stays valid afterwards.
// VXPendingEffect<N> finds its entry by position, so inserting, removing or reordering entries
// changes which class each N describes. A row with a null key becomes a header, titled by its name
// or left empty when the name is null too; it still takes up a position in the parameter list.
const std::vector<VXPendingEffectClass>& VXPendingEffectClasses() {
    static const std::vector<VXPendingEffectClass> classes = {
        // Effects no layer builds; only archives bring them back.
        {"VXDenoiseColorEffect", {{"Color", nullptr, 0, 0, 0}, {"Amount", "Amount", 0, 100, 0}}},
        {"VXDenoiseColorPreprEffect", {{"Amount", "Amount", 0, 100, 0}, {"RAmount", "RAmount", 0, 100, 50}}},
        {"VXDenoiseRNDEffect",
         {{"Amount", "Amount", 0, 100, 0},
          {"Scale", "Scale", 0, 100, 50},
          {"Smooth", "Smooth", 0, 100, 0},
          {"OrgGuidance", "OrgGuidance", 0, 100, 0}}},
        {"VXDenoiseSmoothEffect", {{"Amount", "Amount", 0, 100, 0}}},
        {"VXDenoiseFPDBEffect", {{"Amount", "Amount", 0, 100, 0}, {"Scale", "ColorScale", 0, 100, 50}}},
        {"VXRawInterpolationEffect", {{"Amount", "Amount", 0, 100, 0}}},
        {"VXSoftContrastEffect", {{"Smart", "SoftContrast", -100, 100, 0}}},
        {"VXSoftContrastNewEffect", {{"Smart", "SoftContrast", -100, 100, 0}}},
        {"VXDynBrightnessEffect",
         {{"Adaptive", "DynBrightness", -100, 100, 0},
          {"Contrast", "DynBrightnessContrast", 0, 100, 50},
          {"Softness", "DynBrightnessSoftness", 0, 100, 50}}},
        {"VXColorContrastEffect", {{"Color Contrast", "ColorContrast", 0, 100, 0}}},
        {"VXMidtonesEffect", {{"Midtones", "midtones", -100, 100, 0}}},
        {"VXHighlightsEffect", {{nullptr, nullptr, 0, 0, 0}, {"Highlights", "highlights", -100, 100, 0}}},
        {"VXShadowsEffect", {{"Shadows", "shadows", -100, 100, 0}}},
        {"VXSharpenEffect",
         {{"Amount", "Amount", 0, 100, 0},
          {"Radius", "Radius", 0, 100, 50},
          {"Masking", "Masking", 0, 100, 35},
          {"SmoothMask", "SmoothMask", 0, 100, 0}}},
        {"VXClarityEffect", {{"Clarity", "Clarity", 0, 100, 0}, {"Protection", "ClarityHP", 0, 100, 0}}},
        {"VXAutoCorrectEffect",
         {{"Luma", "luma", 0, 100, 0}, {"Color", "color", 0, 100, 0}, {"Radius", "radius", 0, 100, 50}}},
    };
    return classes;
}
