/*
 * Keeps one adjustable number with its range, default and names, and carries it through undo,
 * copying, hashing and archiving. Changes enter either through the plain setter or through the
 * undoable one, and both tell the value observers; setup, copying and decoding store the number
 * directly and so stay silent. The number is accessed with relaxed atomics, which protect that
 * number alone and give no ordering for the strings beside it.
 */
#include "engine/VXParameter.h"

#include "platform/Hash.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Localization.h"
#include "platform/UndoManager.h"

#include <cmath>
#include <cstdio>

VXParameter::VXParameter() = default;
VXParameter::~VXParameter() = default;

std::shared_ptr<VXParameter> VXParameter::parameterWithName(std::string name, float minValue, float maxValue,
                                                            float defaultValue, std::string identifier) {
    return makeParameter<VXParameter>(std::move(name), minValue, maxValue, defaultValue, std::move(identifier));
}

std::shared_ptr<VXParameter> VXParameter::parameterWithName(std::string name, float minValue, float maxValue,
                                                            float defaultValue, std::string identifier,
                                                            std::vector<VXColor> gradientColors) {
    return makeParameter<VXParameter>(std::move(name), minValue, maxValue, defaultValue, std::move(identifier),
                             std::move(gradientColors));
}

// Stores the default as the starting value without notifying anyone. Nothing here checks that the
// default lies between the two limits.
void VXParameter::initWithName(std::string name, float minValue, float maxValue, float defaultValue,
                               std::string identifier) {
    setName(std::move(name));
    identifier_ = std::move(identifier);
    hasIdentifier_ = true;
    setMinValue(minValue);
    setMaxValue(maxValue);
    value_.store(defaultValue, std::memory_order_relaxed);
    setDefaultValue(defaultValue);
    gradientColors_ = {VXColor::colorWithCalibratedWhite(27.0 / 255.0, 1.0),
                       VXColor::colorWithCalibratedWhite(75.0 / 255.0, 1.0)};
}

void VXParameter::setName(std::string nameKey) {
    // The lookup has to come before the move on the next line, which gives the key's text away. An
    // empty key skips the lookup and leaves an empty name.
    name_ = nameKey.empty() ? std::string() : vx::VXLocalizedString(nameKey);
    nameKey_ = std::move(nameKey);
}

// Leaves no undo step and does not clamp to the range. Setting the present value again is a no-op,
// but NaN never compares equal, so storing it notifies each time. With a default of 0.5, setting
// 0.7 stores the flag as true and going back to 0.5 stores false.
void VXParameter::setValue(float v) {
    if (v == value()) return;
    value_.store(v, std::memory_order_relaxed);
    setStoredModifiedFlag(v != defaultValue());
    notifyValueObservers();
}

void VXParameter::setUndoableValue(float v) {
    const float old = value();
    if (v == old) return;
    if (auto* undo = vx::currentUndoManager()) {
        // The undo step calls this same method, so undoing registers its own reverse: going from
        // 0.2 to 0.6 records 0.2, and undoing that records 0.6. Without an undo manager, or when
        // no shared pointer owns the object, the value still changes but no step is recorded.
        if (auto self = weak_from_this().lock())
            undo->registerUndo<VXParameter>(self, [old](VXParameter& p) { p.setUndoableValue(old); });
    }
    value_.store(v, std::memory_order_relaxed);
    notifyValueObservers();
}

void VXParameter::reset() { setUndoableValue(defaultValue()); }

void VXParameter::resetNoUndo() { setValue(defaultValue()); }

bool VXParameter::isModified() const { return defaultValue() != value(); }

bool VXParameter::canBeAddedToPreset() const {
    // Matches the text anywhere in the identifier, not just at its start; an empty identifier
    // passes.
    return identifier_.find("VXFinalEffect") == std::string::npos &&
           identifier_.find("ColorFilterPreset") == std::string::npos;
}

void VXParameter::setEnabled(bool enabled) {
    // The exchange swaps and reads the old state in one step, so when two threads set the same new
    // state, just one of them sees a change and notifies.
    if (enabled_.exchange(enabled, std::memory_order_relaxed) != enabled) didChangeValueForKey(kEnabledKey);
}

void VXParameter::setModifying(bool modifying) {
    modifying_.store(modifying, std::memory_order_relaxed);
    didChangeValueForKey(kModifyingKey);
}

bool VXParameter::isEqual(const VXParameter& other) const {
    // A parameter without an identifier equals nothing, not even itself. The current value and the
    // default play no part.
    return hasIdentifier_ && other.hasIdentifier_ && identifier_ == other.identifier_ &&
           nameKey_ == other.nameKey_ && maxValue() == other.maxValue() && minValue() == other.minValue();
}

std::uint64_t VXParameter::hashOfValues(float minValue, float maxValue, float defaultValue, float value) {
    // Each step is its own single-precision operation; the build does not
    // contract or reorder them, so the number is the same on every machine.
    float s = minValue + maxValue;
    s = s + defaultValue;
    s = s + value;
    // For limits 0 and 1, default 0.5 and value 0.25 the sum is 1.75 and the result 17500000. A
    // negative product wraps round to a large unsigned number.
    const float product = s * 10000000.0f;
    // [-2^63, 2^63) is exactly what an int64 holds; outside it (and for NaN)
    // the conversion would be undefined.
    constexpr float kTwo63 = 9223372036854775808.0f;
    if (!(product >= -kTwo63 && product < kTwo63)) return kUnrepresentableHashPart;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(product));
}

std::uint64_t VXParameter::hash() const {
    return vx::stableHash(nameKey_) + hashOfValues(minValue(), maxValue(), defaultValue(), value());
}

std::string VXParameter::description() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(this));
    std::string text = "<" + className() + ": " + buffer + "> :: " + name_ + " :: ";
    // The buffer can be reused because the address is already copied into the text. Even the
    // largest float needs only 39 digits, a point, six decimals and a sign, which fits.
    std::snprintf(buffer, sizeof buffer, "%f", double(value()));
    return text + buffer;
}

std::shared_ptr<VXParameter> VXParameter::copyWithZone() const {
    auto copy = makeEmpty();
    copyFieldsInto(*copy);
    return copy;
}

std::shared_ptr<VXParameter> VXParameter::makeEmpty() const { return std::make_shared<VXParameter>(); }

void VXParameter::copyFieldsInto(VXParameter& target) const {
    target.setDefaultValue(defaultValue());
    target.setMinValue(minValue());
    target.setMaxValue(maxValue());
    target.value_.store(value(), std::memory_order_relaxed);
    // The localized name is copied as it stands, with no second lookup.
    target.name_ = name_;
    target.nameKey_ = nameKey_;
    target.identifier_ = identifier_;
    target.hasIdentifier_ = hasIdentifier_;
    target.setEnabled(enabled());
}

void VXParameter::encodeWithCoder(vx::KeyedArchiver& coder) const {
    // A null stands for "no identifier", which keeps it distinct from an empty string when
    // decoded.
    if (hasIdentifier_)
        coder.encodeString(identifier_, "_identifier");
    else
        coder.encodeValue(vx::Value(), "_identifier");
    coder.encodeString(nameKey_, "_name");
    coder.encodeFloat(minValue(), "_minValue");
    coder.encodeFloat(maxValue(), "_maxValue");
    coder.encodeFloat(value(), "_value");
    coder.encodeFloat(defaultValue(), "_defaultValue");
}

vx::Result<std::shared_ptr<VXParameter>> VXParameter::initWithCoder(vx::KeyedUnarchiver& coder) {
    return decodeParameter<VXParameter>(coder);
}

void VXParameter::decodeFields(vx::KeyedUnarchiver& coder) {
    const vx::Value name = coder.decodeValue("_name");
    // Only the key is archived, so the shown name is looked up afresh here. A missing or
    // non-string entry becomes an empty name.
    setName(name.string() ? *name.string() : std::string());
    const vx::Value identifier = coder.decodeValue("_identifier");
    hasIdentifier_ = identifier.string() != nullptr;
    identifier_ = hasIdentifier_ ? *identifier.string() : std::string();
    // Non-finite numbers are kept as read: the effect that merges this carrier
    // decides what to do with them.
    setMinValue(coder.decodeFloat("_minValue"));
    setMaxValue(coder.decodeFloat("_maxValue"));
    value_.store(coder.decodeFloat("_value"), std::memory_order_relaxed);
    setDefaultValue(coder.decodeFloat("_defaultValue"));
}
