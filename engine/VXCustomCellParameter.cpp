/*
 * Holds a parameter's list of values and its default list, and hashes, archives and copies them.
 * Later changes go through updateValues, which swaps the list and refreshes the modified flag in
 * one block on the private queue, then notifies observers; both resets and undo take the same
 * path. values() and copyFieldsInto read on that queue too, while the factory and decodeFields
 * write the fields directly. A set virtual parameter turns both updating and encoding into no-ops.
 */
#include "engine/VXCustomCellParameter.h"

#include "engine/VXEngineClasses.h"
#include "platform/Hash.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/UndoManager.h"

#include <cstring>

VXCustomCellParameter::VXCustomCellParameter()
    : queue_(vx::DispatchQueue::serial("com.veltrix.customCellParameter")) {}

std::shared_ptr<VXCustomCellParameter> VXCustomCellParameter::parameterWithCellClass(std::string cellClass,
                                                                                     vx::Array values,
                                                                                     std::string identifier) {
    auto p = makeParameter<VXCustomCellParameter>(std::string(), 0, 0, 0, std::move(identifier));
    p->cellClass_ = std::move(cellClass);
    // The default list is copied before values is moved from on the next step; the other order
    // would leave the default without the caller's list.
    p->defaultValues_ = values;
    p->values_ = std::move(values);
    return p;
}

std::shared_ptr<VXCustomCellParameter> VXCustomCellParameter::parameterWithCellClass(std::string cellClass,
                                                                                     vx::Array values) {
    return parameterWithCellClass(std::move(cellClass), std::move(values), std::string());
}

vx::Array VXCustomCellParameter::values() const {
    vx::Array out;
    queue_->sync([&] { out = values_; });
    return out;
}

// The undo action carries the replaced list by value and calls back with prepareUndo true, so
// undoing records the list it replaces in turn and redo works the same way. The action has to be
// registered before values_ is assigned, as it captures the old list.
void VXCustomCellParameter::updateValues(const vx::Array& values, bool prepareUndo) {
    if (virtualParameter()) return;
    queue_->sync([&] {
        if (prepareUndo) {
            auto* undo = vx::currentUndoManager();
            auto self = std::static_pointer_cast<VXCustomCellParameter>(weak_from_this().lock());
            if (undo && self)
                undo->registerUndo<VXCustomCellParameter>(
                    self, [old = values_](VXCustomCellParameter& p) { p.updateValues(old, true); });
        }
        values_ = values;
        // The flag follows from comparison, not from the fact of an update: setting a list equal
        // to the default clears it.
        setStoredModifiedFlag(!(values_ == defaultValues_));
    });
    // Kept outside the queue block, since an observer that calls values() would otherwise wait on
    // the serial queue it is already running on.
    notifyValueObservers();
}

// As this goes through updateValues, observers are notified even when the list already equals the
// default.
void VXCustomCellParameter::reset() { updateValues(defaultValues_, true); }

void VXCustomCellParameter::resetNoUndo() { updateValues(defaultValues_, false); }

bool VXCustomCellParameter::isModified() const { return storedModifiedFlag(); }

namespace {
// The multiplication after the XOR makes the order of mixing count, so lists holding [1, 2] and
// [2, 1] get different chains.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ull; }
}  // namespace

std::uint64_t VXCustomCellParameter::stableHashOfValue(const vx::Value& value) {
    using Type = vx::Value::Type;
    // The type's enumerator number picks a letter, which keeps an empty string apart from empty
    // data. Renumbering vx::Value::Type would therefore change the hashes.
    const std::uint64_t tag = vx::stableHash(std::string(1, char('a' + int(value.type()))));
    switch (value.type()) {
    case Type::String: return mix(tag, vx::stableHash(*value.string()));
    case Type::Data: {
        const auto* bytes = value.data();
        return mix(tag, vx::stableHash(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
    }
    case Type::Bool: case Type::Int: case Type::UInt: case Type::Real: {
        // Numbers hash by their double value, so 1, 1.0 and YES agree.
        const double d = value.toDouble();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        // The shared "n" replaces the type's tag here. Integers above 2^53 can collide:
        // 9007199254740993 rounds to the same double as 9007199254740992.
        return mix(vx::stableHash("n"), bits);
    }
    case Type::Array: {
        std::uint64_t h = tag;
        for (const auto& item : *value.array()) h = mix(h, stableHashOfValue(item));
        return h;
    }
    case Type::Dictionary: {
        std::uint64_t h = tag;
        for (const auto& [key, item] : *value.dictionary()) h = mix(mix(h, vx::stableHash(key)), stableHashOfValue(item));
        return h;
    }
    case Type::Date: {
        const double d = value.date()->seconds;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return mix(tag, bits);
    }
    case Type::Uid: return mix(tag, value.uid()->index);
    case Type::Null: break;
    }
    return tag;
}

std::uint64_t VXCustomCellParameter::hash() const {
    std::uint64_t h = VXParameter::hash();
    // Elements are combined with XOR, so unlike nested arrays the order of the top-level list does
    // not affect the result.
    for (const auto& item : values()) h ^= stableHashOfValue(item);
    return h;
}

void VXCustomCellParameter::encodeWithCoder(vx::KeyedArchiver& coder) const {
    // Returns before the base class has encoded anything, so not even the common fields are
    // written.
    if (virtualParameter()) return;
    VXParameter::encodeWithCoder(coder);
    coder.encodeValue(vx::Value(values()), "_values");
    coder.encodeValue(vx::Value(defaultValues_), "_defaultValues");
    coder.encodeString(cellClass_, "_cellClass");
}

vx::Result<std::shared_ptr<VXCustomCellParameter>> VXCustomCellParameter::initWithCoder(vx::KeyedUnarchiver& coder) {
    return decodeParameter<VXCustomCellParameter>(coder);
}

std::shared_ptr<VXParameter> VXCustomCellParameter::makeEmpty() const {
    return std::make_shared<VXCustomCellParameter>();
}

void VXCustomCellParameter::copyFieldsInto(VXParameter& target) const {
    VXParameter::copyFieldsInto(target);
    // The cast is unchecked: target has to be a VXCustomCellParameter, which is what makeEmpty
    // creates.
    auto& t = static_cast<VXCustomCellParameter&>(target);
    queue_->sync([&] {
        t.values_ = values_;
        t.defaultValues_ = defaultValues_;
        t.cellClass_ = cellClass_;
    });
}

void VXCustomCellParameter::decodeFields(vx::KeyedUnarchiver& coder) {
    VXParameter::decodeFields(coder);
    auto list = [&](std::string_view key) {
        vx::Value v = coder.decodeValue(key);
        // An entry that holds no array becomes an empty list rather than an error.
        return v.array() ? *v.array() : vx::Array();
    };
    values_ = list("_values");
    defaultValues_ = list("_defaultValues");
    // A class name read from a file is only honoured when it names a known cell.
    std::string cellClass = coder.decodeString("_cellClass");
    cellClass_ = VXEngineClasses::isCellClassName(cellClass) ? std::move(cellClass) : std::string();
}
