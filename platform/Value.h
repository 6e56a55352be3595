#pragma once
// One recursive value for metadata dictionaries, notification user info,
// property lists, keyed archives and settings.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vx {

class Value;
using Bytes = std::vector<std::uint8_t>;
using Array = std::vector<Value>;

// A reference into a keyed archive's object table.
struct Uid {
    std::uint64_t index = 0;
    bool operator==(const Uid&) const = default;
};

// Seconds since 2001-01-01 00:00:00 UTC, the property-list epoch.
struct Date {
    double seconds = 0;
    bool operator==(const Date&) const = default;
};

// A dictionary that keeps its keys in insertion order; setting an existing
// key replaces the value in place.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, Value value);
    bool remove(std::string_view key);

    // Defined after Value: clang instantiates the constexpr vector members at
    // once and needs Value complete.
    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    void reserve(std::size_t n);

    bool operator==(const Dictionary& other) const;

private:
    std::vector<Entry> entries_;
};

class Value {
public:
    enum class Type { Null, Bool, Int, UInt, Real, String, Data, Date, Array, Dictionary, Uid };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : v_(v) {}
    Value(int v) : v_(std::int64_t(v)) {}
    Value(long v) : v_(std::int64_t(v)) {}
    Value(long long v) : v_(std::int64_t(v)) {}
    Value(unsigned v) : v_(std::int64_t(v)) {}
    Value(unsigned long v) : v_(std::uint64_t(v)) {}
    Value(unsigned long long v) : v_(std::uint64_t(v)) {}
    Value(float v) : v_(double(v)) {}
    Value(double v) : v_(v) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(Bytes v) : v_(std::make_shared<const Bytes>(std::move(v))) {}
    Value(std::shared_ptr<const Bytes> v) : v_(v ? std::move(v) : std::make_shared<const Bytes>()) {}
    Value(vx::Date v) : v_(v) {}
    Value(vx::Array v) : v_(std::move(v)) {}
    Value(vx::Dictionary v) : v_(std::move(v)) {}
    Value(vx::Uid v) : v_(v) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isUid() const { return type() == Type::Uid; }
    bool isDate() const { return type() == Type::Date; }
    // Int, UInt or Real.
    bool isNumber() const;
    bool isInteger() const { return type() == Type::Int || type() == Type::UInt; }

    // Typed access without conversion: null when the value holds another type.
    const bool* boolValue() const { return std::get_if<bool>(&v_); }
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const Bytes* data() const;
    std::shared_ptr<const Bytes> dataRef() const;
    const vx::Array* array() const { return std::get_if<vx::Array>(&v_); }
    vx::Array* array() { return std::get_if<vx::Array>(&v_); }
    const vx::Dictionary* dictionary() const { return std::get_if<vx::Dictionary>(&v_); }
    vx::Dictionary* dictionary() { return std::get_if<vx::Dictionary>(&v_); }
    const vx::Uid* uid() const { return std::get_if<vx::Uid>(&v_); }
    const vx::Date* date() const { return std::get_if<vx::Date>(&v_); }

    // Numeric reads that convert between bool, integers and reals, like a
    // number object answering intValue/doubleValue; fallback when not a number.
    double toDouble(double fallback = 0) const;
    std::int64_t toInt64(std::int64_t fallback = 0) const;
    std::uint64_t toUInt64(std::uint64_t fallback = 0) const;
    bool toBool(bool fallback = false) const;
    std::string toString(std::string fallback = {}) const;

    // Dictionary shortcut: the value under key, or null when absent or not a dictionary.
    const Value* get(std::string_view key) const;

    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string,
                 std::shared_ptr<const Bytes>, vx::Date, vx::Array, vx::Dictionary, vx::Uid>
        v_;
};

inline std::size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const { return entries_.begin(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const { return entries_.end(); }
inline void Dictionary::reserve(std::size_t n) { entries_.reserve(n); }

}  // namespace vx
