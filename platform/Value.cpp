/*
 * Implements the ordered dictionary and the conversions and comparisons of the recursive value.
 * Lookups walk the entries one by one, so their cost grows with the number of keys. Typed reads
 * look at the variant's current type and return the caller's fallback, or null, when it does not
 * fit.
 */
#include "platform/Value.h"

namespace vx {

// Goes through set(), so a key listed twice keeps its first position and its last value.
Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
}

const Value* Dictionary::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

Value* Dictionary::find(std::string_view key) {
    for (auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

void Dictionary::set(std::string key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

bool Dictionary::remove(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

// Equal when both hold the same keys with equal values, whatever their order.
bool Dictionary::operator==(const Dictionary& other) const {
    if (size() != other.size()) return false;
    // Keys are unique because set() replaces, so with equal sizes it is enough to look up one
    // side's keys in the other.
    for (const auto& e : entries_) {
        const Value* o = other.find(e.first);
        if (!o || !(*o == e.second)) return false;
    }
    return true;
}

bool Value::isNumber() const {
    Type t = type();
    return t == Type::Int || t == Type::UInt || t == Type::Real;
}

const Bytes* Value::data() const {
    auto p = std::get_if<std::shared_ptr<const Bytes>>(&v_);
    return p ? p->get() : nullptr;
}

std::shared_ptr<const Bytes> Value::dataRef() const {
    auto p = std::get_if<std::shared_ptr<const Bytes>>(&v_);
    return p ? *p : nullptr;
}

double Value::toDouble(double fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::Int: return double(std::get<std::int64_t>(v_));
    case Type::UInt: return double(std::get<std::uint64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    default: return fallback;
    }
}

std::int64_t Value::toInt64(std::int64_t fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Int: return std::get<std::int64_t>(v_);
    // Values above INT64_MAX wrap: 18446744073709551615 reads as -1.
    case Type::UInt: return std::int64_t(std::get<std::uint64_t>(v_));
    case Type::Real: {
        double d = std::get<double>(v_);
        // Only NaN differs from itself. It and the two limits are handled first because casting a
        // real outside the integer's range is undefined; 1e19 gives INT64_MAX, and 2.9 is cut to
        // 2.
        if (!(d == d)) return fallback;
        if (d >= 9.2233720368547758e18) return INT64_MAX;
        if (d <= -9.2233720368547758e18) return INT64_MIN;
        return std::int64_t(d);
    }
    default: return fallback;
    }
}

std::uint64_t Value::toUInt64(std::uint64_t fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Int: return std::uint64_t(std::get<std::int64_t>(v_));
    case Type::UInt: return std::get<std::uint64_t>(v_);
    case Type::Real: {
        double d = std::get<double>(v_);
        if (!(d == d)) return fallback;
        if (d >= 1.8446744073709552e19) return UINT64_MAX;
        // Negative reals pass through the signed type, so -1.0 gives 18446744073709551615, the
        // same as the integer -1; below the signed range they are held at its minimum first.
        if (d < 0) return std::uint64_t(std::int64_t(d < -9.2233720368547758e18 ? -9.2233720368547758e18 : d));
        return std::uint64_t(d);
    }
    default: return fallback;
    }
}

bool Value::toBool(bool fallback) const {
    if (auto b = boolValue()) return *b;
    // Compared as a real, so 0.5 is true where toInt64() would cut it to 0.
    if (isNumber()) return toDouble() != 0;
    return fallback;
}

std::string Value::toString(std::string fallback) const {
    if (auto s = string()) return *s;
    return fallback;
}

const Value* Value::get(std::string_view key) const {
    auto d = dictionary();
    return d ? d->find(key) : nullptr;
}

bool Value::operator==(const Value& other) const {
    // No conversion between number types: Value(1) is Int and Value(1ul) is UInt, so they differ,
    // while Value(1u) is stored as Int and equals Value(1).
    if (type() != other.type()) return false;
    // Compares the bytes; the variant's own comparison would compare the shared pointers and tell
    // equal copies apart.
    if (isData()) return *data() == *other.data();
    return v_ == other.v_;
}

}  // namespace vx
