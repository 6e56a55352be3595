/*
 * Implements a switchable group that holds a list of effects, builds it once on first use or takes
 * it from an archive or a copy, and makes itself their parent. Changes travel upwards: an effect
 * reports to the group, which passes the report to its own parent when that is a VXGroupDelegate.
 * The once flag makes the first installed list final, so decoding and copying must install theirs
 * before anything asks for effects(). Parameters are gathered from the effects once and not
 * rebuilt later.
 */
#include "engine/VXGroup.h"

#include "engine/VXCustomCellParameter.h"
#include "engine/VXEngineClasses.h"
#include "engine/VXGroupDelegate.h"
#include "engine/VXSepparatorParameter.h"
#include "platform/Hash.h"
#include "platform/KeyedArchiver.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <cmath>

VXGroup::VXGroup() = default;
VXGroup::~VXGroup() = default;

std::shared_ptr<VXParameter> VXGroup::presetParameterWithParameter(const std::shared_ptr<VXParameter>& parameter) {
    return parameter;
}

void VXGroup::applyPresetParameter(const std::shared_ptr<VXParameter>& presetParameter,
                                   const std::shared_ptr<VXParameter>& parameter, bool prepareUndo) {
    if (!presetParameter || !parameter) return;
    // A custom cell takes a set of values, not a single number; when the preset's parameter is of
    // another kind, the cell keeps what it has.
    auto cell = std::dynamic_pointer_cast<VXCustomCellParameter>(parameter);
    if (cell) {
        if (auto presetCell = std::dynamic_pointer_cast<VXCustomCellParameter>(presetParameter))
            cell->updateValues(presetCell->values(), prepareUndo);
        return;
    }
    // Presets come from files: a number that is not finite was never a
    // setting, and one outside the parameter's range is brought to its edge.
    float value = presetParameter->value();
    if (!std::isfinite(value)) return;
    // std::clamp is undefined when the lower bound exceeds the upper, so such a range is not
    // applied. With a range of 0 to 100, a stored 250 becomes 100.
    if (parameter->minValue() <= parameter->maxValue())
        value = std::clamp(value, parameter->minValue(), parameter->maxValue());
    if (prepareUndo)
        parameter->setUndoableValue(value);
    else
        parameter->setValue(value);
}

std::string VXGroup::name() const { return vx::VXLocalizedString(nameKey()); }

const VXGroup::EffectList& VXGroup::effects() const {
    std::call_once(effectsOnce_, [this] { installEffects(const_cast<VXGroup*>(this)->defaultEffects()); });
    return effects_;
}

void VXGroup::installEffects(EffectList list) const {
    // Nulls go here, so the loops over effects() can dereference each entry without a check.
    std::erase(list, nullptr);
    effects_ = std::move(list);
    // The owner is null while no shared_ptr holds the group, as in a constructor; effects
    // installed then would have no parent to report to, and the list is not installed a second
    // time.
    auto owner = self();
    for (const auto& e : effects_) e->setParent(owner);
}

const VXGroup::ParameterList& VXGroup::parameters() const {
    std::call_once(parametersOnce_, [this] {
        for (const auto& e : effects()) {
            const auto& list = e->parameters();
            parameters_.insert(parameters_.end(), list.begin(), list.end());
        }
    });
    return parameters_;
}

std::shared_ptr<VXGroup> VXGroup::self() const {
    return std::static_pointer_cast<VXGroup>(std::const_pointer_cast<VXChild>(weak_from_this().lock()));
}

std::shared_ptr<VXGroupDelegate> VXGroup::groupDelegate() const {
    return std::dynamic_pointer_cast<VXGroupDelegate>(parent());
}

void VXGroup::setEnabled(bool enabled, bool undoable) {
    const bool old = this->enabled();
    if (enabled == old) return;
    auto owner = self();
    if (undoable && owner) {
        // Undoing calls setEnabled with its default undoable argument, so the undo step records
        // the opposite change in turn.
        if (auto* undo = vx::currentUndoManager())
            undo->registerUndo<VXGroup>(owner, [old](VXGroup& g) { g.setEnabled(old); });
    }
    // Stored before anyone is told, so that observers, the parent and the effects read the new
    // state.
    enabled_.store(enabled, std::memory_order_relaxed);
    didChangeValueForKey(kEnabledKey);
    if (auto delegate = groupDelegate(); delegate && owner) delegate->groupDidToggleEnabled(owner, enabled);
    for (const auto& e : effects()) e->updateParameterState();
}

bool VXGroup::resetParametersToDefault() {
    bool presetRelevant = false;
    for (const auto& p : parameters()) {
        if (!p->isModified()) continue;
        p->reset();
        if (p->canBeAddedToPreset()) presetRelevant = true;
    }
    return presetRelevant;
}

bool VXGroup::hasTabs() const {
    for (const auto& p : parameters())
        if (auto* separator = dynamic_cast<const VXSepparatorParameter*>(p.get()); separator && separator->representsTab())
            return true;
    return false;
}

bool VXGroup::needsProcessingForData(const CamData& camData) const {
    bool changed = false;
    bool refusesBypass = false;
    // Every effect hears both questions: some prepare state while answering.
    for (const auto& e : effects()) {
        if (e->hasChangedValues()) changed = true;
        if (!e->bypassOnDefaultParametersForCamData(camData)) refusesBypass = true;
    }
    if (refusesBypass) return true;
    return changed && enabled();
}

void VXGroup::childDidChangeState(const std::shared_ptr<VXChild>& child, const vx::Dictionary*) {
    const auto& list = effects();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] != child) continue;
        auto delegate = groupDelegate();
        auto owner = self();
        if (delegate && owner) delegate->groupDidChangeEffectAtIndex(owner, std::int64_t(i));
        return;
    }
    // A child that is not one of our effects has no index the layer could use.
    VX_LOG_ERROR("VXGroup: change reported by a child that is not one of its effects");
}

void VXGroup::childDidToggleModifying(const std::shared_ptr<VXChild>& child) {
    auto delegate = groupDelegate();
    auto owner = self();
    if (delegate && owner) delegate->groupEffectDidChangeModifyingState(owner, std::dynamic_pointer_cast<VXEffect>(child));
}

std::string VXGroup::className() const { return VXEngineClasses::requiredClassName(*this); }

void VXGroup::encodeWithCoder(vx::KeyedArchiver& coder) const {
    coder.encodeBool(enabled(), "_enabled");
    coder.encodeArrayOfObjects(effects(), "_effects");
}

void VXGroup::decodeFields(vx::KeyedUnarchiver& coder) {
    enabled_.store(coder.decodeBool("_enabled"), std::memory_order_relaxed);
    auto list = coder.decodeArrayOfObjectsOfClass<VXEffect>("_effects");
    // On failure nothing is installed: initWithCoder then returns the coder's error and drops the
    // half-read group.
    if (coder.failed()) return;
    // Uses up the flag that effects() checks, so defaultEffects() is not called for a decoded
    // group.
    std::call_once(effectsOnce_, [&] { installEffects(std::move(list)); });
    for (const auto& e : effects_) e->updateParameterState();
}

std::shared_ptr<VXGroup> VXGroup::copyWithZone() const {
    auto copy = VXEngineClasses::newGroupLike(*this);
    copy->enabled_.store(enabled(), std::memory_order_relaxed);
    EffectList list;
    list.reserve(effects().size());
    for (const auto& e : effects()) list.push_back(e->copyWithZone());
    // Must come before any call of effects() on the copy, which would install the default effects
    // and leave these copies unused.
    std::call_once(copy->effectsOnce_, [&] { copy->installEffects(std::move(list)); });
    return copy;
}

std::uint64_t VXGroup::hash() const {
    std::uint64_t h = vx::stableHash(nameKey());
    // XOR makes the order of the parameters irrelevant, and the untranslated name keeps the hash
    // independent of the interface language.
    for (const auto& p : parameters()) h ^= p->hash();
    return h;
}
