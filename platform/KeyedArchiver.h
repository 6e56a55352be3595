#pragma once
// Writes an object graph as a keyed archive inside a binary property list:
//   {"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": UID},
//    "$objects": ["$null", ...]}
// Instances are dictionaries whose "$class" UID names a {"$classname",
// "$classes"} entry; strings, numbers and data are stored inline in
// "$objects"; arrays are {"NS.objects": [UID...]}, dictionaries
// {"NS.keys", "NS.objects"} with their keys sorted, dates {"NS.time"}.
// Typed scalars sit inline in the instance's dictionary; sizes, points and
// rects are strings. An instance reached twice (same address) is stored once.
// The output depends only on the graph, never on addresses or the run.
//
// Calls made from Coding::encodeWithCoder cannot fail; a problem (an instance
// that contains itself, a value a property list cannot hold) is remembered and
// reported by encodedData().

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ArchiveObject.h"
#include "platform/Coding.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Value.h"

namespace vx {

class KeyedArchiver {
public:
    KeyedArchiver();

    static Result<Bytes> archivedDataWithRootObject(const Coding* root);
    static Result<Bytes> archivedDataWithRootObject(const ArchiveObject& root);

    // Encodes the root (key "root" of "$top"); then encodedData() gives the bytes.
    void encodeRootObject(const ArchiveObject& root);
    void encodeRootObject(const Coding* root);
    Result<Bytes> encodedData() const;
    // The archive as a Value, before it is written as a property list.
    Result<Value> archiveValue() const;

    // Typed scalars, inline.
    void encodeBool(bool v, std::string_view key);
    void encodeInt32(std::int32_t v, std::string_view key);
    void encodeInt64(std::int64_t v, std::string_view key);
    void encodeFloat(float v, std::string_view key);
    void encodeDouble(double v, std::string_view key);

    // Geometry as strings, inline.
    void encodePoint(Point p, std::string_view key);
    void encodeSize(Size s, std::string_view key);
    void encodeRect(Rect r, std::string_view key);

    // Objects, by UID. A null instance or a null Value encodes as "$null".
    void encodeObject(const Coding* object, std::string_view key);
    template <class T>
    void encodeObject(const std::shared_ptr<T>& object, std::string_view key) {
        encodeObject(static_cast<const Coding*>(object.get()), key);
    }
    void encodeObject(const ArchiveObject& object, std::string_view key);
    void encodeValue(const Value& value, std::string_view key);
    void encodeString(std::string_view s, std::string_view key) { encodeValue(Value(s), key); }
    void encodeData(const Bytes& data, std::string_view key) { encodeValue(Value(data), key); }

    // An array of instances (any range of pointers or shared pointers).
    template <class Range>
    void encodeArrayOfObjects(const Range& objects, std::string_view key) {
        std::vector<const Coding*> list;
        for (const auto& o : objects) list.push_back(static_cast<const Coding*>(std::to_address(o)));
        encodeObjectList(list, key);
    }

    // For encodeWithCoder: the object cannot be written whole (its data is
    // unreadable), so the archive fails with this error rather than hold a
    // part that cannot be decoded. The first error is kept.
    void failWithError(Error error) { fail(std::move(error)); }

    // Unkeyed objects take the keys "$0", "$1", ... of the current instance.
    void encodeObject(const Coding* object);
    void encodeObject(const ArchiveObject& object);

private:
    struct Frame {
        Dictionary fields;
        std::uint64_t unkeyed = 0;
    };

    void set(std::string_view key, Value v);
    void fail(Error e);
    std::uint64_t refFor(const Coding* object);
    std::uint64_t refFor(const ArchiveObject& object, int depth);
    std::uint64_t refFor(const Value& value, int depth);
    std::uint64_t classRef(const Coding& object);
    std::uint64_t classRef(const char* name);
    std::uint64_t append(Value v);
    void encodeObjectList(const std::vector<const Coding*>& list, std::string_view key);
    std::string nextUnkeyedKey();

    vx::Array objects_;
    std::unordered_map<const Coding*, std::uint64_t> uids_;
    std::unordered_map<const Coding*, bool> open_;
    std::unordered_map<std::string, std::uint64_t> classes_;
    std::vector<Frame*> frames_;
    Frame topFrame_;
    std::unique_ptr<Error> error_;
};

}  // namespace vx
