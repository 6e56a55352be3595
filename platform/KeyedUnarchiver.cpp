/*
 * Rebuilds an object graph from a keyed archive whose contents may be damaged. The constructor
 * checks the header and opens a frame on the top dictionary; decodeObject then follows references
 * through decodeUid, which builds containers itself and hands other classes to a registered
 * factory. The factory calls back into the same decoder, with a new frame naming the fields to
 * read. The first error is kept and makes later lookups come back empty, so factories may decode
 * without checking each call. A budget and a depth limit bound the work.
 */
#include "platform/KeyedUnarchiver.h"

#include <cmath>
#include <limits>

#include "platform/PropertyList.h"

namespace vx {

namespace {

// Per slot of the object table: kOpen while its contents are being decoded, kDone once its
// instance is stored in instances_. Containers return to kNew when finished, as they are not
// stored.
enum : std::uint8_t { kNew, kOpen, kDone };

Error corruptArchive(const std::string& what) {
    return Error(kVXErrorDomain, kErrorCorruptData, "The archive is damaged: " + what);
}

bool isPlainLeaf(const Value& v) {
    switch (v.type()) {
    case Value::Type::Bool:
    case Value::Type::Int:
    case Value::Type::UInt:
    case Value::Type::Real:
    case Value::Type::String:
    case Value::Type::Data:
    case Value::Type::Date: return true;
    default: return false;
    }
}

}  // namespace

Result<ArchiveObject> KeyedUnarchiver::unarchiveObjectWithData(const Bytes& data, const ClassRegistry& registry) {
    return unarchiveObjectWithData(data.data(), data.size(), registry);
}

Result<ArchiveObject> KeyedUnarchiver::unarchiveObjectWithData(const std::uint8_t* data, std::size_t size,
                                                               const ClassRegistry& registry) {
    auto plist = PropertyList::read(data, size);
    if (!plist) return plist.error();
    KeyedUnarchiver coder(std::move(*plist), registry, size);
    // After a failed header check this returns empty and the test below reports the cause. A
    // missing root is no error here: it gives an empty object.
    ArchiveObject root = coder.decodeObject("root");
    if (coder.failed()) return *coder.error();
    return root;
}

Error KeyedUnarchiver::wrongRootClass() {
    return Error(kVXErrorDomain, kErrorCorruptData, "The archive's root object is missing or of another class.");
}

KeyedUnarchiver::KeyedUnarchiver(Value archive, const ClassRegistry& registry, std::size_t sourceBytes)
    : archive_(std::move(archive)), registry_(registry) {
    // Clamping to a thirty-second of the range keeps the product at half of it at most, so neither
    // the multiplication nor the addition can wrap. A 1000-byte archive gets 16000 + 1048576 =
    // 1064576 units.
    const std::uint64_t kMaxBudget = std::numeric_limits<std::uint64_t>::max() / 32;
    budget_ = std::min<std::uint64_t>(sourceBytes, kMaxBudget) * 16 + (1u << 20);
    if (Status s = checkHeader(); !s) failWithError(s.error());
}

Status KeyedUnarchiver::checkHeader() {
    const Value* archiver = archive_.get("$archiver");
    if (!archiver || archiver->toString() != "NSKeyedArchiver") return corruptArchive("not a keyed archive");
    const Value* version = archive_.get("$version");
    if (!version || !version->isInteger()) return corruptArchive("no archive version");
    const Value* objects = archive_.get("$objects");
    const Value* top = archive_.get("$top");
    if (!objects || !objects->isArray() || objects->array()->empty()) return corruptArchive("no object table");
    if (!top || !top->isDictionary()) return corruptArchive("no top object");
    // objects_ points into archive_, so archive_ must stay unchanged while decoding runs. state_
    // and instances_ run parallel to the table, and the top frame is pushed last, once the checks
    // have passed.
    objects_ = objects->array();
    state_.assign(objects_->size(), kNew);
    instances_.resize(objects_->size());
    frames_.push_back(Frame{top->dictionary()});
    return {};
}

void KeyedUnarchiver::failWithError(Error error) {
    if (!error_) error_ = std::make_unique<Error>(std::move(error));
}

void KeyedUnarchiver::failWrongType(std::string_view key) {
    failWithError(corruptArchive("the value for \"" + std::string(key) + "\" has the wrong type"));
}

void KeyedUnarchiver::failCorrupt(const std::string& what) { failWithError(corruptArchive(what)); }

bool KeyedUnarchiver::charge(std::uint64_t units) {
    // Comparing before subtracting keeps the unsigned budget from wrapping to a huge value.
    if (units > budget_) {
        failWithError(Error(kVXErrorDomain, kErrorTooLarge, "The archive expands too much."));
        return false;
    }
    budget_ -= units;
    return true;
}

const Value* KeyedUnarchiver::entry(std::string_view key) const {
    // After an error every key looks absent, so the decoders give their defaults and add no
    // misleading follow-up errors.
    if (error_ || frames_.empty()) return nullptr;
    return frames_.back().fields->find(key);
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const { return entry(key) != nullptr; }

const Value* KeyedUnarchiver::scalarEntry(std::string_view key) {
    // Accepts a scalar stored inline or behind one reference. The result is null for an absent
    // key, for index 0 and for a bad index; of these, only the last records an error.
    const Value* e = entry(key);
    if (!e || !e->isUid()) return e;
    std::uint64_t uid = e->uid()->index;
    if (uid == 0) return nullptr;
    if (uid >= objects_->size()) {
        failCorrupt("a reference points past the object table");
        return nullptr;
    }
    const Value* target = &(*objects_)[uid];
    if (target->isDictionary()) {
        // A mutable string stored as an instance.
        if (const Value* s = target->get("NS.string"); s && s->isString()) return s;
    }
    return target;
}

bool KeyedUnarchiver::decodeInteger(std::string_view key, std::int64_t min, std::int64_t max, std::int64_t& out) {
    // An absent key counts as success with 0, and out stays 0 on failure as well. A break below
    // leads to the range error after the switch; a wrong type returns directly.
    out = 0;
    const Value* v = scalarEntry(key);
    if (!v) return true;
    switch (v->type()) {
    case Value::Type::Bool: out = *v->boolValue() ? 1 : 0; return true;
    case Value::Type::Int: {
        std::int64_t i = v->toInt64();
        if (i < min || i > max) break;
        out = i;
        return true;
    }
    case Value::Type::UInt: {
        std::uint64_t u = v->toUInt64();
        // Compared unsigned, so values above the signed range are caught before the cast. min is
        // not tested because the callers here pass negative minimums.
        if (u > std::uint64_t(max)) break;
        out = std::int64_t(u);
        return true;
    }
    case Value::Type::Real: {
        // Fractions are cut toward zero, so 2147483647.9 still fits 32 bits. The negated test also
        // refuses NaN, for which both comparisons are false. double(INT64_MAX) rounds up to 2^63,
        // which would pass the upper test without fitting, hence the separate bound.
        double d = std::trunc(v->toDouble());
        if (!(d >= double(min) && d <= double(max)) || d >= 9.2233720368547758e18) break;
        out = std::int64_t(d);
        return true;
    }
    default: failWrongType(key); return false;
    }
    failCorrupt("the number for \"" + std::string(key) + "\" does not fit");
    return false;
}

bool KeyedUnarchiver::decodeBool(std::string_view key) {
    const Value* v = scalarEntry(key);
    if (!v) return false;
    if (v->isBool() || v->isNumber()) return v->toBool();
    failWrongType(key);
    return false;
}

std::int32_t KeyedUnarchiver::decodeInt32(std::string_view key) {
    std::int64_t v = 0;
    decodeInteger(key, INT32_MIN, INT32_MAX, v);
    return std::int32_t(v);
}

std::int64_t KeyedUnarchiver::decodeInt64(std::string_view key) {
    std::int64_t v = 0;
    decodeInteger(key, INT64_MIN, INT64_MAX, v);
    return v;
}

double KeyedUnarchiver::decodeDouble(std::string_view key) {
    const Value* v = scalarEntry(key);
    if (!v) return 0;
    if (v->isBool() || v->isNumber()) return v->toDouble();
    failWrongType(key);
    return 0;
}

float KeyedUnarchiver::decodeFloat(std::string_view key) {
    double d = decodeDouble(key);
    // Beyond float's range the conversion itself is undefined.
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(d);
}

Point KeyedUnarchiver::decodePoint(std::string_view key) {
    const Value* v = scalarEntry(key);
    if (!v) return {};
    if (!v->isString()) return failWrongType(key), Point{};
    return pointFromString(*v->string());
}

Size KeyedUnarchiver::decodeSize(std::string_view key) {
    const Value* v = scalarEntry(key);
    if (!v) return {};
    if (!v->isString()) return failWrongType(key), Size{};
    return sizeFromString(*v->string());
}

Rect KeyedUnarchiver::decodeRect(std::string_view key) {
    const Value* v = scalarEntry(key);
    if (!v) return {};
    if (!v->isString()) return failWrongType(key), Rect{};
    return rectFromString(*v->string());
}

ArchiveObject KeyedUnarchiver::decodeObject(std::string_view key) {
    const Value* e = entry(key);
    if (!e) return {};
    if (e->isUid()) return decodeUid(e->uid()->index);
    if (isPlainLeaf(*e)) return ArchiveObject(*e);
    failWrongType(key);
    return {};
}

ArchiveObject KeyedUnarchiver::decodeObject() {
    if (error_ || frames_.empty()) return {};
    // Keys count up per instance, so unkeyed objects must be decoded in the order they were
    // encoded. f is not used after the key is built, since decodeObject may push frames and move
    // the vector's contents.
    Frame& f = frames_.back();
    std::string key = "$" + std::to_string(f.unkeyed++);
    return decodeObject(key);
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeInstance(std::string_view key) {
    ArchiveObject o = decodeObject(key);
    // Null is either an absent or null entry or an error already recorded, so no wrong type is
    // reported for it.
    if (o.isNull()) return nullptr;
    auto instance = o.object();
    if (!instance) failWrongType(key);
    return instance;
}

Value KeyedUnarchiver::decodeValue(std::string_view key) {
    ArchiveObject o = decodeObject(key);
    Value v;
    if (!o.toValue(v)) {
        failWrongType(key);
        return {};
    }
    return v;
}

std::string KeyedUnarchiver::decodeString(std::string_view key) {
    Value v = decodeValue(key);
    if (v.isNull()) return {};
    if (!v.isString()) return failWrongType(key), std::string();
    return *v.string();
}

std::shared_ptr<const Bytes> KeyedUnarchiver::decodeData(std::string_view key) {
    Value v = decodeValue(key);
    if (v.isNull()) return nullptr;
    if (!v.isData()) return failWrongType(key), nullptr;
    return v.dataRef();
}

ArchiveObject KeyedUnarchiver::decodeUid(std::uint64_t uid) {
    if (error_ || uid == 0) return {};
    if (uid >= objects_->size()) {
        failCorrupt("a reference points past the object table");
        return {};
    }
    if (state_[uid] == kDone) return ArchiveObject(instances_[uid]);
    // Still open means the chain of references has come back to an object that is being decoded
    // further up the stack.
    if (state_[uid] == kOpen) {
        failCorrupt("an object contains itself");
        return {};
    }
    const Value& target = (*objects_)[uid];
    if (isPlainLeaf(target)) {
        // Charged on each visit, because the same leaf may be referenced many times; text costs
        // its length as well.
        if (!charge(1 + (target.isString() ? target.string()->size() : 0))) return {};
        return ArchiveObject(target);
    }
    if (!target.isDictionary()) {
        failCorrupt("an object is neither a value nor a dictionary");
        return {};
    }
    const Value* classRef = target.get("$class");
    if (!classRef || !classRef->isUid() || classRef->uid()->index == 0 ||
        classRef->uid()->index >= objects_->size()) {
        failCorrupt("an object has no valid class");
        return {};
    }
    const Value* className = (*objects_)[classRef->uid()->index].get("$classname");
    if (!className || !className->isString()) {
        failCorrupt("an object's class has no name");
        return {};
    }
    // decodeUid recurses directly for containers and through factories for instances; depth_
    // counts both, which bounds the stack.
    if (depth_ >= kMaxDepth) {
        failWithError(Error(kVXErrorDomain, kErrorTooLarge, "The archive is nested too deeply."));
        return {};
    }
    // Containers are decoded anew for each reference, so small input can grow fast: if each array
    // in a chain lists the next one twice, the array 20 levels down would be decoded 2^20 =
    // 1048576 times. The charge stops this.
    if (!charge(1)) return {};

    const std::string& name = *className->string();
    const Dictionary& fields = *target.dictionary();
    // From here on the function must not return before depth_ and the state are restored below, so
    // the branches record errors and fall through.
    state_[uid] = kOpen;
    ++depth_;
    ArchiveObject result;
    // Checks that the field is an array of references alone and charges for its length before the
    // caller reserves room for the items.
    auto references = [&](const char* key, const vx::Array*& out) {
        const Value* v = fields.find(key);
        out = v ? v->array() : nullptr;
        if (!out) {
            failCorrupt(name + " has no " + key);
            return false;
        }
        for (const Value& r : *out)
            if (!r.isUid()) {
                failCorrupt(name + " holds a value where a reference belongs");
                return false;
            }
        return charge(out->size());
    };
    if (name == "NSArray" || name == "NSMutableArray") {
        const vx::Array* refs = nullptr;
        if (references("NS.objects", refs)) {
            ArchiveObject::ObjectArray items;
            items.reserve(refs->size());
            for (const Value& r : *refs) {
                items.push_back(decodeUid(r.uid()->index));
                if (error_) break;
            }
            result = ArchiveObject(std::move(items));
        }
    } else if (name == "NSDictionary" || name == "NSMutableDictionary") {
        const vx::Array* keys = nullptr;
        const vx::Array* values = nullptr;
        if (references("NS.keys", keys) && references("NS.objects", values)) {
            if (keys->size() != values->size()) {
                failCorrupt("a dictionary has unequal key and value counts");
            } else {
                ArchiveObject::ObjectDictionary entries;
                entries.reserve(keys->size());
                for (std::size_t i = 0; i < keys->size() && !error_; ++i) {
                    // ks points into k, which must live until the entry is added. The error_ tests
                    // keep ks from being read after a failed key, when it may be null.
                    ArchiveObject k = decodeUid((*keys)[i].uid()->index);
                    const Value* ks = k.value();
                    if (!error_ && (!ks || !ks->isString())) {
                        failCorrupt("a dictionary key is not a string");
                        break;
                    }
                    ArchiveObject v = decodeUid((*values)[i].uid()->index);
                    if (!error_) entries.emplace_back(*ks->string(), std::move(v));
                }
                result = ArchiveObject(std::move(entries));
            }
        }
    } else if (name == "NSString" || name == "NSMutableString") {
        const Value* s = fields.find("NS.string");
        if (!s || !s->isString())
            failCorrupt("a string object has no text");
        else if (charge(s->string()->size()))
            result = ArchiveObject(*s);
    } else if (name == "NSData" || name == "NSMutableData") {
        const Value* d = fields.find("NS.data");
        if (!d || !d->isData())
            failCorrupt("a data object has no bytes");
        else
            result = ArchiveObject(*d);
    } else if (name == "NSDate") {
        const Value* t = fields.find("NS.time");
        if (!t || !t->isNumber())
            failCorrupt("a date object has no time");
        else
            result = ArchiveObject(Value(Date{t->toDouble()}));
    } else {
        result = decodeInstanceAt(uid, fields, name);
    }
    --depth_;
    // An instance has become kDone by now; anything else is reset, so a second reference to the
    // same array is not taken for a cycle.
    if (state_[uid] == kOpen) state_[uid] = kNew;
    if (error_) return {};
    return result;
}

ArchiveObject KeyedUnarchiver::decodeInstanceAt(std::uint64_t uid, const Dictionary& fields,
                                                const std::string& className) {
    ClassRegistry::Factory factory = registry_.factoryForName(className);
    if (!factory) {
        failWithError(Error(kVXErrorDomain, kErrorUnsupported, "The archive holds an unknown class: " + className));
        return {};
    }
    // The frame makes the factory's lookups read this object's fields; it is popped before the
    // result is examined, so the parent's frame is current again on either outcome.
    frames_.push_back(Frame{&fields});
    auto made = factory(*this);
    frames_.pop_back();
    if (!made) {
        failWithError(made.error());
        return {};
    }
    // A factory may succeed without noticing that a decode call failed, so its object is dropped
    // here.
    if (error_) return {};
    instances_[uid] = *made;
    state_[uid] = kDone;
    return ArchiveObject(std::move(*made));
}

}  // namespace vx
