/*
 * Keeps track of which layer is active, which preset is recorded for a layer, and what has been
 * copied for pasting. The class operations work on one shared instance, and preset changes run
 * through setPreset, which records an undo step, updates the map, pushes the parameters into the
 * layer if asked and tells listeners when the active layer is concerned. Presets are looked up by
 * layer serial number, so the active preset is derived from the active layer rather than stored
 * beside it. Clearing and restoring the whole map form a second undo pair that changes the records
 * without touching layer parameters.
 */
#include "engine/VXLayerCoordinator.h"

#include "engine/VXMask.h"
#include "engine/VXParameter.h"
#include "engine/VXPreset.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

const char VXActiveLayerDidChangeNotification[] = "VXActiveLayerDidChangeNotification";
const char kVXCurrentLayerKey[] = "current_layer";
const char kVXPreviousLayerKey[] = "prev_layer";
const char VXActivePresetDidChangeNotification[] = "VXActivePresetDidChangeNotification";

// Public so that make_shared can reach it, while the private Token type keeps other code from
// naming the argument. Shared ownership matters because setPreset calls shared_from_this.
VXLayerCoordinator::VXLayerCoordinator(Token) {}

std::shared_ptr<VXLayerCoordinator> VXLayerCoordinator::sharedCoordinator() {
    // Never destroyed: undo steps and late callers may reach it during exit.
    static const auto* shared = new std::shared_ptr<VXLayerCoordinator>(std::make_shared<VXLayerCoordinator>(Token{}));
    return *shared;
}

vx::UndoManager* VXLayerCoordinator::undoManager() { return vx::currentUndoManager(); }

void VXLayerCoordinator::postActivePresetDidChange() const {
    // The switch silences the notification alone; the state behind it has changed either way.
    if (shouldPostNotifications()) vx::NotificationCenter::defaultCenter().post(VXActivePresetDidChangeNotification);
}

std::shared_ptr<VXPreset> VXLayerCoordinator::presetForLayer(const std::shared_ptr<VXLayer>& layer) const {
    if (!layer) return nullptr;
    // A layer without an entry has no preset, so callers can compare the answer with null
    // directly.
    auto it = layerPresets_.find(layer->serialNumber());
    return it == layerPresets_.end() ? nullptr : it->second;
}

void VXLayerCoordinator::setActiveLayer(std::shared_ptr<VXLayer> layer) {
    auto previous = activeLayer_.load();
    if (previous == layer) return;
    vx::Notification n;
    n.name = VXActiveLayerDidChangeNotification;
    if (layer) n.objects[kVXCurrentLayerKey] = layer;
    if (previous) n.objects[kVXPreviousLayerKey] = previous;
    // Stored before posting, so a listener that asks activeLayer() gets the new layer; the
    // previous one travels in the notification.
    activeLayer_.store(layer);
    if (shouldPostNotifications()) vx::NotificationCenter::defaultCenter().post(std::move(n));
    // The recorded preset again: no change, no undo step.
    setActivePreset(presetForLayer(layer));
    // Setting an unchanged preset posts nothing, so listeners learn here that the active preset is
    // now the new layer's, or none.
    postActivePresetDidChange();
}

void VXLayerCoordinator::setActivePresetShouldApplyParams(std::shared_ptr<VXPreset> preset, bool shouldApplyParams) {
    if (auto layer = activeLayer_.load()) setPreset(std::move(preset), layer, shouldApplyParams);
}

bool VXLayerCoordinator::setPreset(std::shared_ptr<VXPreset> preset, const std::shared_ptr<VXLayer>& layer,
                                   bool shouldApplyParams) {
    if (!layer) return false;
    auto old = presetForLayer(layer);
    // Presets are compared by pointer. Setting the recorded one again leaves no undo step, does
    // not reapply parameters and posts nothing.
    if (old == preset) return false;
    // Registered before the map changes, with the old preset and the layer held by the step. Going
    // from A to B stores A; undoing calls setPreset with A, which finds B recorded and registers B
    // in turn, and that gives redo. A null old preset is undoable too, and undoing then clears the
    // record.
    if (!(old && old->deleted()))
        if (auto* undo = undoManager())
            undo->registerUndo<VXLayerCoordinator>(shared_from_this(), [old, layer, shouldApplyParams](
                                                                           VXLayerCoordinator& c) {
                c.setPreset(old, layer, shouldApplyParams);
            });
    // Null removes the entry instead of storing null, so the map gains no empty records here.
    if (preset)
        layerPresets_[layer->serialNumber()] = preset;
    else
        layerPresets_.erase(layer->serialNumber());
    if (shouldApplyParams) applyPreset(preset, layer);
    if (layer == activeLayer_.load()) postActivePresetDidChange();
    return true;
}

void VXLayerCoordinator::setShouldPostNotifications(bool shouldPost) {
    sharedCoordinator()->shouldPostNotifications_.store(shouldPost);
}

void VXLayerCoordinator::activateLayer(std::shared_ptr<VXLayer> layer) {
    sharedCoordinator()->setActiveLayer(std::move(layer));
}

std::shared_ptr<VXLayer> VXLayerCoordinator::activeLayer() { return sharedCoordinator()->activeLayer_.load(); }

std::shared_ptr<VXPreset> VXLayerCoordinator::activePreset() {
    auto shared = sharedCoordinator();
    return shared->presetForLayer(shared->activeLayer_.load());
}

void VXLayerCoordinator::activatePresetShouldApplyParams(std::shared_ptr<VXPreset> preset, bool shouldApplyParams) {
    sharedCoordinator()->setActivePresetShouldApplyParams(std::move(preset), shouldApplyParams);
}

void VXLayerCoordinator::applyPreset(const std::shared_ptr<VXPreset>& preset, const std::shared_ptr<VXLayer>& layer) {
    if (!layer) return;
    if (!preset) {
        layer->activateParameters(nullptr);
        return;
    }
    // Held in a local so that the raw pointer passed on stays valid during the call.
    auto parameters = preset->parameters();
    layer->activateParameters(parameters.get());
}

void VXLayerCoordinator::resetAllPresets() {
    auto shared = sharedCoordinator();
    // Read before the map is cleared, since the active preset can no longer be found afterwards.
    const bool hadPreset = activePreset() != nullptr;
    // The step takes its own copy of the map before the clear. restorePresets registers
    // resetAllPresets as its inverse, so the two alternate through undo and redo.
    if (auto* undo = undoManager())
        undo->registerUndo<VXLayerCoordinator>(shared, [presets = shared->layerPresets_](VXLayerCoordinator&) {
            restorePresets(presets);
        });
    shared->layerPresets_.clear();
    if (hadPreset) shared->postActivePresetDidChange();
}

void VXLayerCoordinator::restorePresets(LayerPresets presets) {
    auto shared = sharedCoordinator();
    if (auto* undo = undoManager())
        undo->registerUndo<VXLayerCoordinator>(shared, [](VXLayerCoordinator&) { resetAllPresets(); });
    shared->layerPresets_ = std::move(presets);
    if (activePreset()) shared->postActivePresetDidChange();
}

void VXLayerCoordinator::resetActiveParameters() {
    if (auto layer = activeLayer())
        for (const auto& group : layer->groups())
            for (const auto& parameter : group->parameters()) parameter->reset();
    // Clears the record after the values are reset. If the layer had no preset, setPreset returns
    // early, so this call adds no undo step or notification.
    activatePreset(nullptr);
}

void VXLayerCoordinator::copyLayerParametersFromLayer(std::shared_ptr<VXLayer> layer) {
    auto shared = sharedCoordinator();
    if (!layer) layer = activeLayer();
    CopiedLayerParameters copied;
    // A recorded preset stands for all the settings, so individual parameters are gathered only
    // when there is none.
    if (auto preset = shared->presetForLayer(layer)) {
        copied.preset = std::move(preset);
    } else {
        // The list exists even if it stays empty, and the clipboard is filled in either case, so
        // canPasteParameters() answers true after a copy. The entries are copies, so later edits
        // to the layer do not reach them.
        copied.parameters.emplace();
        if (layer)
            for (const auto& group : layer->groups())
                for (const auto& parameter : group->parameters())
                    if (auto stored = group->presetParameterWithParameter(parameter))
                        if (auto copy = stored->copyWithZone()) copied.parameters->push_back(std::move(copy));
    }
    shared->copiedLayerParameters_ = std::move(copied);
}

void VXLayerCoordinator::pasteLayerParametersIntoLayer(std::shared_ptr<VXLayer> layer) {
    auto shared = sharedCoordinator();
    if (!shared->copiedLayerParameters_) return;
    if (!layer) layer = activeLayer();
    if (!layer) return;
    // A copy: the steps below may copy again.
    const CopiedLayerParameters copied = *shared->copiedLayerParameters_;
    // Taken before the preset is applied, so nothing that applying does can change the opacity set
    // at the end.
    const double amount = copied.preset ? copied.preset->amount() : 0;
    // Must come before the parameter loop: with copied parameters the preset is null, and clearing
    // a recorded one calls activateParameters(nullptr) on the layer, which should not follow the
    // pasted values.
    shared->setPreset(copied.preset, layer, true);
    if (copied.parameters)
        for (const auto& group : layer->groups())
            for (const auto& parameter : group->parameters())
                for (const auto& candidate : *copied.parameters)
                    if (candidate->identifier() == parameter->identifier()) {
                        group->applyPresetParameter(candidate, parameter, true);
                        break;
                    }
    if (copied.preset) {
        // Posted even when setPreset found the same preset and stayed silent; after a real change
        // on the active layer this is a second notification.
        if (layer == activeLayer()) shared->postActivePresetDidChange();
        layer->setOpacity(float(amount));
    }
}

void VXLayerCoordinator::copyLayerMaskFromLayer(std::shared_ptr<VXLayer> layer) {
    if (!layer) layer = activeLayer();
    auto mask = layer ? layer->currentMask() : nullptr;
    // A snapshot, detached from later edits to the layer's mask. Copying from a layer without a
    // mask empties the clipboard, and canPasteMask() then answers false.
    sharedCoordinator()->copiedLayerMask_ = mask ? mask->copy() : nullptr;
}

void VXLayerCoordinator::pasteLayerMaskIntoLayer(std::shared_ptr<VXLayer> layer) {
    auto mask = sharedCoordinator()->copiedLayerMask_;
    if (!mask) return;
    if (!layer) layer = activeLayer();
    if (!layer) return;
    // A fresh copy every time, so one copied mask can go into several layers.
    if (auto copy = mask->copy()) layer->setMask(std::move(copy));
}

bool VXLayerCoordinator::canPasteMask() { return sharedCoordinator()->copiedLayerMask_ != nullptr; }

bool VXLayerCoordinator::canPasteParameters() { return sharedCoordinator()->copiedLayerParameters_.has_value(); }

VXPresetParameterMap VXLayerCoordinator::preparePresetParameters() {
    VXPresetParameterMap result;
    auto layer = activeLayer();
    if (!layer) return result;
    for (const auto& group : layer->groups()) {
        if (!group->enabled()) continue;
        for (const auto& parameter : group->parameters()) {
            auto stored = group->presetParameterWithParameter(parameter);
            // The group's entry is created on the first parameter that passes, so a group with
            // nothing to save does not appear in the result.
            if (stored && stored->canBeAddedToPreset() && stored->isModified())
                result[group->identifier()][stored->identifier()] = stored;
        }
    }
    return result;
}

void VXLayerCoordinator::reset() {
    auto shared = sharedCoordinator();
    // Written directly rather than through setActiveLayer, which would post. Unlike
    // resetAllPresets, nothing here registers an undo step, so the cleared records cannot be
    // brought back from here.
    shared->activeLayer_.store(nullptr);
    shared->layerPresets_.clear();
    shared->copiedLayerMask_ = nullptr;
}
