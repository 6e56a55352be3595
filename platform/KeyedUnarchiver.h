#pragma once
// Reads keyed archives written by KeyedArchiver or by the original platform's
// keyed archiver (mutable string, data, array and dictionary forms included).
//
// Archives come from users (projects, presets), so every UID, count, depth
// and number is checked; what does not fit is a decode error, never a crash
// or an unbounded allocation. Instances are created only through the
// ClassRegistry; an object that (through its fields) contains itself cannot
// be decoded and is an error.
//
// Decode calls made from initWithCoder never fail by themselves: a missing
// key gives the default (0, NO, empty, null), a value of the wrong type or
// out of range records the first error and gives the default. The factory
// returns its result; the top-level call reports the recorded error, so
// initWithCoder needs to check failed() only where it would act on bad data.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ArchiveObject.h"
#include "platform/ClassRegistry.h"
#include "platform/Coding.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Value.h"

namespace vx {

class KeyedUnarchiver {
public:
    // Instances and collections nested deeper than this are refused.
    static constexpr int kMaxDepth = 128;

    // The archive's root object ("root" of "$top").
    static Result<ArchiveObject> unarchiveObjectWithData(const Bytes& data,
                                                         const ClassRegistry& registry = ClassRegistry::shared());
    static Result<ArchiveObject> unarchiveObjectWithData(const std::uint8_t* data, std::size_t size,
                                                         const ClassRegistry& registry = ClassRegistry::shared());

    // The root as an instance of T; an error when it is absent or another class.
    template <class T>
    static Result<std::shared_ptr<T>> unarchiveObjectOfClass(const Bytes& data,
                                                             const ClassRegistry& registry = ClassRegistry::shared()) {
        auto root = unarchiveObjectWithData(data, registry);
        if (!root) return root.error();
        auto object = root->objectAs<T>();
        if (!object) return wrongRootClass();
        return object;
    }

    // An unarchiver over an archive already read as a property list; decode
    // the root with decodeObject("root") or use the static calls above.
    KeyedUnarchiver(Value archive, const ClassRegistry& registry, std::size_t sourceBytes);
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    bool containsValueForKey(std::string_view key) const;

    bool decodeBool(std::string_view key);
    std::int32_t decodeInt32(std::string_view key);
    std::int64_t decodeInt64(std::string_view key);
    float decodeFloat(std::string_view key);
    double decodeDouble(std::string_view key);

    Point decodePoint(std::string_view key);
    Size decodeSize(std::string_view key);
    Rect decodeRect(std::string_view key);

    // Any object; null when the key is missing or holds "$null".
    ArchiveObject decodeObject(std::string_view key);
    // An instance of a registered class; null when missing, an error when the
    // key holds something else.
    std::shared_ptr<Coding> decodeInstance(std::string_view key);
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
        auto o = decodeInstance(key);
        if (!o) return nullptr;
        auto t = std::dynamic_pointer_cast<T>(o);
        if (!t) failWrongType(key);
        return t;
    }
    // An array whose elements are all instances of T ("$null" elements are
    // an error); empty when missing.
    template <class T>
    std::vector<std::shared_ptr<T>> decodeArrayOfObjectsOfClass(std::string_view key) {
        std::vector<std::shared_ptr<T>> out;
        ArchiveObject a = decodeObject(key);
        if (a.isNull()) return out;
        const auto* items = a.array();
        if (!items) return failWrongType(key), out;
        out.reserve(items->size());
        for (const auto& item : *items) {
            auto t = item.objectAs<T>();
            if (!t) return failWrongType(key), std::vector<std::shared_ptr<T>>();
            out.push_back(std::move(t));
        }
        return out;
    }
    // Plain values (strings, numbers, data, dates and collections of them).
    Value decodeValue(std::string_view key);
    std::string decodeString(std::string_view key);
    std::shared_ptr<const Bytes> decodeData(std::string_view key);

    // The next unkeyed object of the current instance ("$0", "$1", ...).
    ArchiveObject decodeObject();

    // Lets initWithCoder refuse what it reads; the first error is kept.
    void failWithError(Error error);
    bool failed() const { return error_ != nullptr; }
    const Error* error() const { return error_.get(); }

private:
    struct Frame {
        const Dictionary* fields;
        std::uint64_t unkeyed = 0;
    };

    static Error wrongRootClass();
    void failWrongType(std::string_view key);
    void failCorrupt(const std::string& what);
    const Value* entry(std::string_view key) const;
    // The plain value under key with one level of UID resolved (for numbers
    // and strings stored by reference).
    const Value* scalarEntry(std::string_view key);
    bool decodeInteger(std::string_view key, std::int64_t min, std::int64_t max, std::int64_t& out);
    ArchiveObject decodeReference(const Value& ref);
    ArchiveObject decodeUid(std::uint64_t uid);
    ArchiveObject decodeInstanceAt(std::uint64_t uid, const Dictionary& fields, const std::string& className);
    bool charge(std::uint64_t units);
    Status checkHeader();

    Value archive_;
    const ClassRegistry& registry_;
    const vx::Array* objects_ = nullptr;
    std::vector<Frame> frames_;
    std::vector<std::uint8_t> state_;
    std::vector<std::shared_ptr<Coding>> instances_;
    std::uint64_t budget_ = 0;
    int depth_ = 0;
    std::unique_ptr<Error> error_;
};

}  // namespace vx
