#pragma once
// One setting of an effect: a named single-precision number with a range, a
// default and a current value, plus what editing needs around it (undo, the
// slider-gesture flag, observation, a stable identifier for presets and
// archives).
//
// Names are given untranslated (the English text, e.g. "Amount"): name()
// answers it in the interface language, nameKey() keeps the untranslated
// text for the stored hash and the archive, so neither changes with the
// language.
//
// `value` is written on the main thread while renders read it on the
// image-processing queue, so every number and flag is atomic. Parameters
// always live in a std::shared_ptr (the undo manager holds them weakly).

#include "engine/VXColor.h"
#include "platform/Coding.h"
#include "platform/Error.h"
#include "platform/Observable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx {
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace vx

class VXParameter : public vx::Coding, public vx::Observable, public std::enable_shared_from_this<VXParameter> {
public:
    // The observable properties.
    static constexpr const char* kValueKey = "value";
    static constexpr const char* kModifyingKey = "modifying";
    static constexpr const char* kEnabledKey = "enabled";

    // Plain construction: every field empty or zero, no gradient colours.
    VXParameter();
    ~VXParameter() override;

    // A parameter whose value is the default, with the standard slider track.
    static std::shared_ptr<VXParameter> parameterWithName(std::string name, float minValue, float maxValue,
                                                          float defaultValue, std::string identifier);
    static std::shared_ptr<VXParameter> parameterWithName(std::string name, float minValue, float maxValue,
                                                          float defaultValue, std::string identifier,
                                                          std::vector<VXColor> gradientColors);

    const std::string& name() const { return name_; }
    const std::string& nameKey() const { return nameKey_; }
    // Empty for separators, and for a decoded parameter whose archive had none
    // (hasIdentifier() tells the two apart: the latter matches nothing).
    const std::string& identifier() const { return identifier_; }
    bool hasIdentifier() const { return hasIdentifier_; }

    float minValue() const { return minValue_.load(std::memory_order_relaxed); }
    float maxValue() const { return maxValue_.load(std::memory_order_relaxed); }
    float value() const { return value_.load(std::memory_order_relaxed); }
    float defaultValue() const { return defaultValue_.load(std::memory_order_relaxed); }
    void setMinValue(float v) { minValue_.store(v, std::memory_order_relaxed); }
    void setMaxValue(float v) { maxValue_.store(v, std::memory_order_relaxed); }
    void setDefaultValue(float v) { defaultValue_.store(v, std::memory_order_relaxed); }

    // Without undo; keeps the stored modified flag. An equal value changes nothing.
    void setValue(float v);
    // Records setUndoableValue(old) on the current document's undo manager.
    void setUndoableValue(float v);
    virtual void reset();
    virtual void resetNoUndo();

    virtual bool isModified() const;
    bool canBeAddedToPreset() const;

    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
    // Observers of "enabled" hear of changes only (the panels' rows follow it).
    void setEnabled(bool enabled);
    bool modifying() const { return modifying_.load(std::memory_order_relaxed); }
    // Observers of "modifying" hear of every assignment, changed or not.
    void setModifying(bool modifying);

    // Main thread only (the slider reads them).
    const std::vector<VXColor>& gradientColors() const { return gradientColors_; }
    void setGradientColors(std::vector<VXColor> colors) { gradientColors_ = std::move(colors); }

    // Same identifier, name and range; values are not compared.
    bool isEqual(const VXParameter& other) const;
    // Stable across runs: presets are compared and stored by it.
    virtual std::uint64_t hash() const;
    std::string description() const;

    // Same class; carries the numbers, name, identifier and enabled, not the
    // observers, the gesture flag or the slider colours.
    std::shared_ptr<VXParameter> copyWithZone() const;

    std::string className() const override { return "VXParameter"; }
    std::vector<std::string> classHierarchy() const override { return {"VXParameter"}; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    static vx::Result<std::shared_ptr<VXParameter>> initWithCoder(vx::KeyedUnarchiver& coder);

    // s = ((min + max) + default) + value in single precision, times 1e7, as
    // an unsigned 64-bit number. Products that no 64-bit integer holds (NaN,
    // ±inf, beyond ±2^63) give kUnrepresentableHashPart.
    static constexpr std::uint64_t kUnrepresentableHashPart = 0x8000000000000000ull;
    static std::uint64_t hashOfValues(float minValue, float maxValue, float defaultValue, float value);

protected:
    template <class T>
    static std::shared_ptr<T> makeParameter(std::string name, float minValue, float maxValue, float defaultValue,
                                            std::string identifier,
                                            std::optional<std::vector<VXColor>> gradientColors = std::nullopt) {
        auto p = std::make_shared<T>();
        p->initWithName(std::move(name), minValue, maxValue, defaultValue, std::move(identifier));
        if (gradientColors) p->setGradientColors(std::move(*gradientColors));
        return p;
    }
    template <class T>
    static vx::Result<std::shared_ptr<T>> decodeParameter(vx::KeyedUnarchiver& coder) {
        auto p = std::make_shared<T>();
        static_cast<VXParameter&>(*p).decodeFields(coder);
        return p;
    }

    void initWithName(std::string name, float minValue, float maxValue, float defaultValue, std::string identifier);
    void setName(std::string nameKey);

    // The pieces of copying and decoding that subclasses extend (base first).
    virtual std::shared_ptr<VXParameter> makeEmpty() const;
    virtual void copyFieldsInto(VXParameter& target) const;
    virtual void decodeFields(vx::KeyedUnarchiver& coder);

    bool storedModifiedFlag() const { return isModified_.load(std::memory_order_relaxed); }
    void setStoredModifiedFlag(bool v) { isModified_.store(v, std::memory_order_relaxed); }
    void notifyValueObservers() const { didChangeValueForKey(kValueKey); }

private:
    std::string name_;
    std::string nameKey_;
    std::string identifier_;
    bool hasIdentifier_ = true;
    std::atomic<float> minValue_{0};
    std::atomic<float> maxValue_{0};
    std::atomic<float> value_{0};
    std::atomic<float> defaultValue_{0};
    std::atomic<bool> isModified_{false};
    std::atomic<bool> enabled_{false};
    std::atomic<bool> modifying_{false};
    std::vector<VXColor> gradientColors_;
};
