#pragma once
// The names under which archived classes may be created. Decoding creates an
// object only through a factory registered here under its "$classname"; an
// unknown name is a decode error. Foundation classes (strings, numbers, data,
// dates, arrays, dictionaries) are read by the unarchiver itself and cannot
// be registered.
//
// Register explicitly, from an initialisation function that the program and
// the tests call (e.g. registerEngineClasses()). A registration made by a
// static initialiser in a static library only runs when the linker keeps its
// object file, which it drops when nothing else in that file is referenced.

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Coding.h"
#include "platform/Error.h"

namespace vx {

class KeyedUnarchiver;

class ClassRegistry {
public:
    using Factory = std::function<Result<std::shared_ptr<Coding>>(KeyedUnarchiver&)>;

    // The process-wide registry that decoding uses unless given another.
    static ClassRegistry& shared();

    // Replaces an earlier registration of the same name. Registering a
    // foundation class name is a programming error (std::invalid_argument).
    void registerClass(std::string name, Factory factory);

    // Registers T under name with T::initWithCoder(KeyedUnarchiver&) as factory,
    // which returns Result<std::shared_ptr<T>>.
    template <class T>
    void registerClass(std::string name) {
        registerClass(std::move(name), [](KeyedUnarchiver& coder) -> Result<std::shared_ptr<Coding>> {
            auto made = T::initWithCoder(coder);
            if (!made) return made.error();
            return std::shared_ptr<Coding>(std::move(*made));
        });
    }

    // A copy of the factory, or an empty function for an unknown name.
    Factory factoryForName(std::string_view name) const;
    bool isRegistered(std::string_view name) const;

    static bool isFoundationClassName(std::string_view name);

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, Factory> factories_;
};

}  // namespace vx
