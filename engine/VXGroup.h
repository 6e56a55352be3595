#pragma once
// A named, switchable section of effects: one section of the adjust panel, one
// entry of a preset (under identifier(), the class name).
//
// A concrete group derives from VXGroup, answers nameKey() with its
// untranslated display name (name() translates it) and defaultEffects() with
// its effects, newly made, in processing order, and is registered once with
// VXEngineClasses::registerGroupClass<T>("ClassName"). Groups live in
// std::shared_ptr; the effect list is built on first use, once.

#include "engine/CamData.h"
#include "engine/VXChild.h"
#include "engine/VXChildDelegate.h"
#include "engine/VXEffect.h"
#include "engine/VXParameter.h"
#include "platform/Coding.h"
#include "platform/Error.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Observable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VXGroupDelegate;

class VXGroup : public VXChild, public VXChildDelegate, public vx::Coding, public vx::Observable {
public:
    using EffectList = std::vector<std::shared_ptr<VXEffect>>;
    using ParameterList = VXEffect::ParameterList;

    static constexpr const char* kEnabledKey = "enabled";

    // Enabled and expanded.
    VXGroup();
    ~VXGroup() override;

    // --- Hooks ---

    // The display name in English; it also feeds the stored hash.
    virtual std::string nameKey() const = 0;
    // The effects, newly made, in processing order.
    virtual EffectList defaultEffects() = 0;
    // What a preset stores for this parameter (base: the parameter itself).
    virtual std::shared_ptr<VXParameter> presetParameterWithParameter(const std::shared_ptr<VXParameter>& parameter);
    // Gives the live parameter the preset's value (undoable when prepareUndo).
    virtual void applyPresetParameter(const std::shared_ptr<VXParameter>& presetParameter,
                                      const std::shared_ptr<VXParameter>& parameter, bool prepareUndo);

    // --- The fixed part ---

    // nameKey() in the interface language.
    std::string name() const;
    // The class name: the group's key in presets and archives.
    std::string identifier() const { return className(); }

    const EffectList& effects() const;
    // Every effect's parameters in effect order, separators included; kept once built.
    const ParameterList& parameters() const;

    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
    // Undoable unless undoable is false (private copies off the main thread
    // must never touch the undo manager). Tells observers of "enabled", the
    // parent, and refreshes every effect's parameter states.
    void setEnabled(bool enabled, bool undoable = true);
    bool expanded() const { return expanded_.load(std::memory_order_relaxed); }
    void setExpanded(bool expanded) { expanded_.store(expanded, std::memory_order_relaxed); }

    // Resets every modified parameter (undoable); YES when one of them can be
    // part of a preset.
    bool resetParametersToDefault();
    bool hasTabs() const;
    // Whether the group changes its input for this camera record: YES when an
    // effect refuses to be skipped, else `enabled` when an effect has changed values.
    bool needsProcessingForData(const CamData& camData) const;

    void childDidChangeState(const std::shared_ptr<VXChild>& child, const vx::Dictionary* info) override;
    void childDidToggleModifying(const std::shared_ptr<VXChild>& child) override;

    // The name the class was registered under.
    std::string className() const override;
    std::vector<std::string> classHierarchy() const override { return {className(), "VXGroup", "VXChild"}; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    // The archived effects as they are ("_effects"); a missing "_enabled" reads NO.
    template <class T>
    static vx::Result<std::shared_ptr<T>> initWithCoder(vx::KeyedUnarchiver& coder) {
        auto group = std::make_shared<T>();
        static_cast<VXGroup&>(*group).decodeFields(coder);
        if (coder.failed()) return *coder.error();
        return group;
    }
    // Same class and enabled flag, copies of the effects; no parent, expanded.
    std::shared_ptr<VXGroup> copyWithZone() const;
    // Stable across runs: the name's hash combined with every parameter's.
    std::uint64_t hash() const;

protected:
    virtual void decodeFields(vx::KeyedUnarchiver& coder);

private:
    void installEffects(EffectList list) const;
    std::shared_ptr<VXGroupDelegate> groupDelegate() const;
    std::shared_ptr<VXGroup> self() const;

    mutable std::once_flag effectsOnce_;
    mutable EffectList effects_;
    mutable std::once_flag parametersOnce_;
    mutable ParameterList parameters_;
    std::atomic<bool> enabled_{true};
    std::atomic<bool> expanded_{true};
};
