#pragma once
// What the user is working on, process-wide: the active layer (the one the
// side panels show and the preview renders up to), the preset last set for
// each layer, and the clipboard of layer settings and masks.
//
// One instance, made on first use and never destroyed. The class operations
// forward to it; where an instance operation and a class operation would
// share a name (activeLayer, applyPreset, setShouldPostNotifications) there is
// only the class form, which is the shared instance's.
//
// Main thread only, except activeLayer(), which the render reads on the
// image-processing queue.

#include "engine/VXLayer.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class VXMask;
class VXParameter;
class VXPreset;

namespace vx {
class UndoManager;
}

// Posted on the main thread with no object. Objects: "current_layer" (the new
// active layer) and "prev_layer" (the previous one), each only when present.
extern const char VXActiveLayerDidChangeNotification[];  // "VXActiveLayerDidChangeNotification"
extern const char kVXCurrentLayerKey[];                  // "current_layer"
extern const char kVXPreviousLayerKey[];                 // "prev_layer"
// Posted on the main thread with no object and no user info.
extern const char VXActivePresetDidChangeNotification[];  // "VXActivePresetDidChangeNotification"

class VXLayerCoordinator : public std::enable_shared_from_this<VXLayerCoordinator> {
    struct Token {};

public:
    // Layer serial number → the preset last set for that layer.
    using LayerPresets = std::map<std::uint64_t, std::shared_ptr<VXPreset>>;
    // Copied settings: the copied layer's preset ("preset_key"), or copies of
    // its parameters' preset forms in group and parameter order ("parameters_key").
    struct CopiedLayerParameters {
        std::shared_ptr<VXPreset> preset;
        std::optional<std::vector<std::shared_ptr<VXParameter>>> parameters;
    };

    explicit VXLayerCoordinator(Token);

    // --- Instance ---

    static std::shared_ptr<VXLayerCoordinator> sharedCoordinator();

    void setActiveLayer(std::shared_ptr<VXLayer> layer);
    void setActivePreset(std::shared_ptr<VXPreset> preset) { setActivePresetShouldApplyParams(std::move(preset), true); }
    // Without an active layer, nothing.
    void setActivePresetShouldApplyParams(std::shared_ptr<VXPreset> preset, bool shouldApplyParams);
    // Answers whether the layer's preset changed; undoable unless the old
    // preset has been deleted.
    bool setPreset(std::shared_ptr<VXPreset> preset, const std::shared_ptr<VXLayer>& layer, bool shouldApplyParams);

    LayerPresets& layerPresets() { return layerPresets_; }
    void setLayerPresets(LayerPresets presets) { layerPresets_ = std::move(presets); }
    // The preset recorded for a layer, or null.
    std::shared_ptr<VXPreset> presetForLayer(const std::shared_ptr<VXLayer>& layer) const;

    const std::shared_ptr<VXMask>& copiedLayerMask() const { return copiedLayerMask_; }
    void setCopiedLayerMask(std::shared_ptr<VXMask> mask) { copiedLayerMask_ = std::move(mask); }
    const std::optional<CopiedLayerParameters>& copiedLayerParameters() const { return copiedLayerParameters_; }
    void setCopiedLayerParameters(std::optional<CopiedLayerParameters> copied) {
        copiedLayerParameters_ = std::move(copied);
    }

    bool shouldPostNotifications() const { return shouldPostNotifications_.load(); }
    // Looked up at every use: the current document's manager, or null.
    static vx::UndoManager* undoManager();

    // --- Class operations (the shared instance) ---

    static void setShouldPostNotifications(bool shouldPost);
    static void activateLayer(std::shared_ptr<VXLayer> layer);
    // Any thread.
    static std::shared_ptr<VXLayer> activeLayer();
    static std::shared_ptr<VXPreset> activePreset();
    static void activatePreset(std::shared_ptr<VXPreset> preset) {
        activatePresetShouldApplyParams(std::move(preset), true);
    }
    static void activatePresetShouldApplyParams(std::shared_ptr<VXPreset> preset, bool shouldApplyParams);
    // Null preset: the layer only renders its final group again.
    static void applyPreset(const std::shared_ptr<VXPreset>& preset, const std::shared_ptr<VXLayer>& layer);
    static void resetAllPresets();
    static void restorePresets(LayerPresets presets);
    static void resetActiveParameters();
    // Null layer: the active one.
    static void copyLayerParametersFromLayer(std::shared_ptr<VXLayer> layer);
    static void copyLayerParameters() { copyLayerParametersFromLayer(nullptr); }
    static void pasteLayerParametersIntoLayer(std::shared_ptr<VXLayer> layer);
    static void pasteLayerParameters() { pasteLayerParametersIntoLayer(nullptr); }
    static void copyLayerMaskFromLayer(std::shared_ptr<VXLayer> layer);
    static void copyLayerMask() { copyLayerMaskFromLayer(nullptr); }
    static void pasteLayerMaskIntoLayer(std::shared_ptr<VXLayer> layer);
    static void pasteLayerMask() { pasteLayerMaskIntoLayer(nullptr); }
    static bool canPasteMask();
    static bool canPasteParameters();
    // The modified, preset-able parameters of the active layer's enabled groups.
    static VXPresetParameterMap preparePresetParameters();
    // For every new document: no active layer (nothing posted), no presets,
    // no copied mask. Copied settings stay, to be pasted into the next document.
    static void reset();

private:
    void postActivePresetDidChange() const;

    std::atomic<bool> shouldPostNotifications_{true};
    std::atomic<std::shared_ptr<VXLayer>> activeLayer_;
    LayerPresets layerPresets_;
    std::shared_ptr<VXMask> copiedLayerMask_;
    std::optional<CopiedLayerParameters> copiedLayerParameters_;
};
