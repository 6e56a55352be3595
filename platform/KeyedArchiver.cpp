/*
 * Flattens an object graph into a table of values that refer to one another by index, then hands
 * the table to the property list writer. Each encode call stores its field in the frame of the
 * innermost open instance, or in the top frame when none is open; object calls first go through
 * refFor, which yields the table index. Instances call back into the archiver from
 * encodeWithCoder, so the recursion follows the graph. Errors are recorded on the way and surface
 * when the archive is asked for.
 */
#include "platform/KeyedArchiver.h"

#include <algorithm>

#include "platform/PropertyList.h"

namespace vx {

namespace {

// Bounds two separate counts: at most 512 instances may be open at once, and containers are
// accepted from depth 0 up to depth 512.
constexpr int kMaxNesting = 512;

// Built entry by entry: GCC 12 warns falsely about initializer lists of Values.
Value dictionaryOf(std::initializer_list<std::pair<const char*, Value*>> entries) {
    // Elements of an initializer list are const and could only be copied, so the entries carry
    // pointers and the Values are moved out; the caller's locals are spent afterwards.
    Dictionary d;
    for (auto& [k, v] : entries) d.set(k, std::move(*v));
    return Value(std::move(d));
}

}  // namespace

// Slot 0 is taken before anything else, so index 0 means null wherever refFor returns it.
KeyedArchiver::KeyedArchiver() { objects_.push_back(Value("$null")); }

Result<Bytes> KeyedArchiver::archivedDataWithRootObject(const Coding* root) {
    KeyedArchiver archiver;
    archiver.encodeRootObject(root);
    return archiver.encodedData();
}

Result<Bytes> KeyedArchiver::archivedDataWithRootObject(const ArchiveObject& root) {
    KeyedArchiver archiver;
    archiver.encodeRootObject(root);
    return archiver.encodedData();
}

void KeyedArchiver::encodeRootObject(const ArchiveObject& root) { encodeObject(root, "root"); }
void KeyedArchiver::encodeRootObject(const Coding* root) { encodeObject(root, "root"); }

Result<Value> KeyedArchiver::archiveValue() const {
    if (error_) return *error_;
    Dictionary archive;
    archive.set("$version", Value(100000));
    archive.set("$archiver", Value("NSKeyedArchiver"));
    archive.set("$top", Value(topFrame_.fields));
    archive.set("$objects", Value(objects_));
    return Value(std::move(archive));
}

Result<Bytes> KeyedArchiver::encodedData() const {
    auto archive = archiveValue();
    if (!archive) return archive.error();
    return PropertyList::writeBinary(*archive);
}

void KeyedArchiver::fail(Error e) {
    if (!error_) error_ = std::make_unique<Error>(std::move(e));
}

void KeyedArchiver::set(std::string_view key, Value v) {
    // The frame pushed last belongs to the instance whose encodeWithCoder is running, so nested
    // instances do not write into their parent's fields.
    Frame& f = frames_.empty() ? topFrame_ : *frames_.back();
    f.fields.set(std::string(key), std::move(v));
}

std::string KeyedArchiver::nextUnkeyedKey() {
    Frame& f = frames_.empty() ? topFrame_ : *frames_.back();
    return "$" + std::to_string(f.unkeyed++);
}

void KeyedArchiver::encodeBool(bool v, std::string_view key) { set(key, Value(v)); }
void KeyedArchiver::encodeInt32(std::int32_t v, std::string_view key) { set(key, Value(v)); }
void KeyedArchiver::encodeInt64(std::int64_t v, std::string_view key) { set(key, Value(static_cast<long long>(v))); }
void KeyedArchiver::encodeFloat(float v, std::string_view key) { set(key, Value(double(v))); }
void KeyedArchiver::encodeDouble(double v, std::string_view key) { set(key, Value(v)); }

void KeyedArchiver::encodePoint(Point p, std::string_view key) { set(key, Value(stringFromPoint(p))); }
void KeyedArchiver::encodeSize(Size s, std::string_view key) { set(key, Value(stringFromSize(s))); }
void KeyedArchiver::encodeRect(Rect r, std::string_view key) { set(key, Value(stringFromRect(r))); }

void KeyedArchiver::encodeObject(const Coding* object, std::string_view key) {
    set(key, Value(Uid{refFor(object)}));
}

void KeyedArchiver::encodeObject(const ArchiveObject& object, std::string_view key) {
    set(key, Value(Uid{refFor(object, 0)}));
}

void KeyedArchiver::encodeValue(const Value& value, std::string_view key) {
    set(key, Value(Uid{refFor(value, 0)}));
}

void KeyedArchiver::encodeObject(const Coding* object) { encodeObject(object, nextUnkeyedKey()); }
void KeyedArchiver::encodeObject(const ArchiveObject& object) { encodeObject(object, nextUnkeyedKey()); }

void KeyedArchiver::encodeObjectList(const std::vector<const Coding*>& list, std::string_view key) {
    // The slot is reserved before the items are encoded, so the array precedes its new items in
    // the table. Null items become index 0, and an instance listed twice gives the same index
    // twice.
    std::uint64_t uid = append(Value());
    vx::Array refs;
    refs.reserve(list.size());
    for (const Coding* o : list) {
        Uid ref{refFor(o)};
        refs.emplace_back(ref);
    }
    Value items(std::move(refs)), cls(Uid{classRef("NSArray")});
    objects_[uid] = dictionaryOf({{"NS.objects", &items}, {"$class", &cls}});
    set(key, Value(Uid{uid}));
}

std::uint64_t KeyedArchiver::append(Value v) {
    objects_.push_back(std::move(v));
    return objects_.size() - 1;
}

std::uint64_t KeyedArchiver::refFor(const Coding* object) {
    if (!object) return 0;
    if (auto it = uids_.find(object); it != uids_.end()) {
        // Found while still open means the walk came back to an instance whose encodeWithCoder has
        // not returned, a cycle; found but closed is ordinary sharing and reuses the index.
        if (open_.count(object))
            fail(Error(kVXErrorDomain, kErrorUnsupported,
                       "An archived object of class " + object->className() + " contains itself."));
        return it->second;
    }
    if (frames_.size() >= std::size_t(kMaxNesting)) {
        fail(Error(kVXErrorDomain, kErrorTooLarge, "Archived objects are nested too deeply."));
        return 0;
    }
    // Slot and index are registered before the callback, so a reference back to this instance from
    // its own contents is found above instead of recursing without end.
    std::uint64_t uid = append(Value());
    uids_.emplace(object, uid);
    open_.emplace(object, true);
    // The frame lives on the stack and frames_ holds its address, so it must be popped before this
    // function returns; growth of frames_ does not move it.
    Frame frame;
    frames_.push_back(&frame);
    object->encodeWithCoder(*this);
    frames_.pop_back();
    open_.erase(object);
    frame.fields.set("$class", Value(Uid{classRef(*object)}));
    // The callback may have grown objects_, so the slot is reached by index again and no reference
    // to it is held across the call.
    objects_[uid] = Value(std::move(frame.fields));
    return uid;
}

std::uint64_t KeyedArchiver::refFor(const ArchiveObject& object, int depth) {
    if (auto v = object.value()) return refFor(*v, depth);
    if (auto o = object.object()) return refFor(o.get());
    if (depth > kMaxNesting) {
        fail(Error(kVXErrorDomain, kErrorTooLarge, "Archived objects are nested too deeply."));
        return 0;
    }
    std::uint64_t uid = append(Value());
    if (auto a = object.array()) {
        vx::Array refs;
        refs.reserve(a->size());
        for (const auto& item : *a) refs.push_back(Value(Uid{refFor(item, depth + 1)}));
        Value list(std::move(refs)), cls(Uid{classRef("NSArray")});
    objects_[uid] = dictionaryOf({{"NS.objects", &list}, {"$class", &cls}});
        return uid;
    }
    const auto& entries = *object.dictionary();
    std::vector<const ArchiveObject::ObjectDictionary::value_type*> sorted;
    for (const auto& e : entries) sorted.push_back(&e);
    // Stability matters: entries with equal keys keep their given order, so the last of a run is
    // the latest. For b=1, a=2, a=3 the order becomes a=2, a=3, b=1; the loop skips a=2 and writes
    // a=3, b=1.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    vx::Array keys, values;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // A key given twice keeps its last value, as setting it twice would.
        if (i + 1 < sorted.size() && sorted[i + 1]->first == sorted[i]->first) continue;
        keys.push_back(Value(Uid{refFor(Value(sorted[i]->first), depth + 1)}));
        values.push_back(Value(Uid{refFor(sorted[i]->second, depth + 1)}));
    }
    Value keyList(std::move(keys)), valueList(std::move(values)), cls(Uid{classRef("NSDictionary")});
    objects_[uid] = dictionaryOf({{"NS.keys", &keyList}, {"NS.objects", &valueList}, {"$class", &cls}});
    return uid;
}

std::uint64_t KeyedArchiver::refFor(const Value& value, int depth) {
    switch (value.type()) {
    case Value::Type::Null: return 0;
    case Value::Type::Uid:
        fail(Error(kVXErrorDomain, kErrorUnsupported, "An archive reference cannot be archived as an object."));
        return 0;
    case Value::Type::Date: {
        std::uint64_t uid = append(Value());
        Value time(value.date()->seconds), cls(Uid{classRef("NSDate")});
        objects_[uid] = dictionaryOf({{"NS.time", &time}, {"$class", &cls}});
        return uid;
    }
    case Value::Type::Array: {
        ArchiveObject::ObjectArray items;
        items.reserve(value.array()->size());
        for (const Value& v : *value.array()) items.emplace_back(v);
        return refFor(ArchiveObject(std::move(items)), depth);
    }
    case Value::Type::Dictionary: {
        ArchiveObject::ObjectDictionary entries;
        entries.reserve(value.dictionary()->size());
        for (const auto& [k, v] : *value.dictionary()) entries.emplace_back(k, ArchiveObject(v));
        return refFor(ArchiveObject(std::move(entries)), depth);
    }
    default: return append(value);
    }
}

std::uint64_t KeyedArchiver::classRef(const char* name) {
    // Both overloads share classes_, so a class name gets one entry however many objects use it.
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    vx::Array names;
    names.push_back(Value(name));
    names.push_back(Value("NSObject"));
    Value className(name), classes(std::move(names));
    std::uint64_t uid = append(dictionaryOf({{"$classname", &className}, {"$classes", &classes}}));
    classes_.emplace(name, uid);
    return uid;
}

std::uint64_t KeyedArchiver::classRef(const Coding& object) {
    std::string name = object.className();
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    vx::Array hierarchy;
    for (auto& c : object.classHierarchy()) hierarchy.push_back(Value(c));
    // The list is made to start with the class's own name and end with NSObject: for class "Leaf"
    // an empty hierarchy becomes Leaf, NSObject, and {Base} becomes Leaf, Base, NSObject. The
    // insertion also ensures that back() has an element to read.
    if (hierarchy.empty() || *hierarchy.front().string() != name) hierarchy.insert(hierarchy.begin(), Value(name));
    if (*hierarchy.back().string() != "NSObject") hierarchy.push_back(Value("NSObject"));
    Value className(name), classes(std::move(hierarchy));
    std::uint64_t uid = append(dictionaryOf({{"$classname", &className}, {"$classes", &classes}}));
    classes_.emplace(std::move(name), uid);
    return uid;
}

}  // namespace vx
