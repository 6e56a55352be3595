#pragma once
// One object of a keyed archive as the coder sees it: a plain value (string,
// number, data, date), an instance of a registered class, or an array or
// dictionary of such objects. Plain arrays and dictionaries may also be given
// as a Value; on decoding, collections always come back as array() or
// dictionary() so that instances inside them keep their identity.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Coding.h"
#include "platform/Value.h"

namespace vx {

class ArchiveObject {
public:
    using ObjectArray = std::vector<ArchiveObject>;
    // Dictionary keys are strings; the archiver sorts them, so insertion order
    // never changes the bytes.
    using ObjectDictionary = std::vector<std::pair<std::string, ArchiveObject>>;

    ArchiveObject() = default;
    ArchiveObject(Value v) : v_(std::move(v)) {}
    ArchiveObject(std::shared_ptr<Coding> o) : v_(std::move(o)) {
        if (!std::get<1>(v_)) v_ = Value();
    }
    template <class T, class = std::enable_if_t<std::is_base_of_v<Coding, T>>>
    ArchiveObject(std::shared_ptr<T> o) : ArchiveObject(std::shared_ptr<Coding>(std::move(o))) {}
    ArchiveObject(ObjectArray a) : v_(std::move(a)) {}
    ArchiveObject(ObjectDictionary d) : v_(std::move(d)) {}

    bool isNull() const { auto v = value(); return v && v->isNull(); }
    const Value* value() const { return std::get_if<Value>(&v_); }
    std::shared_ptr<Coding> object() const {
        auto p = std::get_if<std::shared_ptr<Coding>>(&v_);
        return p ? *p : nullptr;
    }
    // The instance cast to T; null when absent or of another class.
    template <class T>
    std::shared_ptr<T> objectAs() const {
        return std::dynamic_pointer_cast<T>(object());
    }
    const ObjectArray* array() const { return std::get_if<ObjectArray>(&v_); }
    const ObjectDictionary* dictionary() const { return std::get_if<ObjectDictionary>(&v_); }
    // The entry under key of a dictionary; null when absent or not a dictionary.
    const ArchiveObject* get(std::string_view key) const {
        if (auto d = dictionary())
            for (const auto& e : *d)
                if (e.first == key) return &e.second;
        return nullptr;
    }

    // The same tree as a Value; fails (returns false) when it holds an instance.
    bool toValue(Value& out) const;

private:
    std::variant<Value, std::shared_ptr<Coding>, ObjectArray, ObjectDictionary> v_;
};

inline bool ArchiveObject::toValue(Value& out) const {
    if (auto v = value()) {
        out = *v;
        return true;
    }
    if (auto a = array()) {
        vx::Array items;
        items.reserve(a->size());
        for (const auto& item : *a) {
            Value v;
            if (!item.toValue(v)) return false;
            items.push_back(std::move(v));
        }
        out = Value(std::move(items));
        return true;
    }
    if (auto d = dictionary()) {
        vx::Dictionary dict;
        dict.reserve(d->size());
        for (const auto& [k, item] : *d) {
            Value v;
            if (!item.toValue(v)) return false;
            dict.set(k, std::move(v));
        }
        out = Value(std::move(dict));
        return true;
    }
    return false;
}

}  // namespace vx
