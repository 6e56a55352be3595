#pragma once
// The engine's classes by name: decoding creates archived objects through
// vx::ClassRegistry, and layers build their groups by class name. A group or
// effect class is registered once, under the name that archives, presets and
// identifiers use for it:
//     VXEngineClasses::registerGroupClass<VXFinalGroup>("VXFinalGroup");
//     VXEngineClasses::registerEffectClass<VXFinalEffect>("VXFinalEffect");
// Registration is explicit (from registerEngineClasses() and the catalogue's
// own registration function), never from static initialisers.

#include "engine/VXEffect.h"
#include "engine/VXGroup.h"
#include "platform/ClassRegistry.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

// Registers the engine's archived classes (the parameter family) and the
// names that decoding must know. Safe to call more than once.
void registerEngineClasses();

class VXEngineClasses {
public:
    template <class T>
    static void registerGroupClass(std::string name) {
        static_assert(std::is_base_of_v<VXGroup, T>);
        vx::ClassRegistry::shared().registerClass(name, [](vx::KeyedUnarchiver& coder)
                                                            -> vx::Result<std::shared_ptr<vx::Coding>> {
            auto made = VXGroup::initWithCoder<T>(coder);
            if (!made) return made.error();
            return std::shared_ptr<vx::Coding>(std::move(*made));
        });
        addGroupClass(std::move(name), typeid(T), [] { return std::make_shared<T>(); });
    }

    template <class T>
    static void registerEffectClass(std::string name) {
        static_assert(std::is_base_of_v<VXEffect, T>);
        vx::ClassRegistry::shared().registerClass(name, [](vx::KeyedUnarchiver& coder)
                                                            -> vx::Result<std::shared_ptr<vx::Coding>> {
            auto made = VXEffect::initWithCoder<T>(coder);
            if (!made) return made.error();
            return std::shared_ptr<vx::Coding>(std::move(*made));
        });
        addEffectClass(std::move(name), typeid(T), [] { return std::make_shared<T>(); });
    }

    // A new group or effect of the named class by plain construction; null
    // when no class of that kind has the name.
    static std::shared_ptr<VXGroup> groupWithClassName(std::string_view name);
    static std::shared_ptr<VXEffect> effectWithClassName(std::string_view name);

    // The registered name of an object's class; empty when unregistered.
    static std::string classNameOf(const std::type_info& type);
    // The same, for code that cannot go on without it (an unregistered class is
    // a programming error: std::logic_error).
    static std::string requiredClassName(const VXChild& object);
    static std::shared_ptr<VXGroup> newGroupLike(const VXGroup& group);
    static std::shared_ptr<VXEffect> newEffectLike(const VXEffect& effect);

    // Interface cells that a custom-cell parameter may name in an archive.
    static void registerCellClassName(std::string name);
    static bool isCellClassName(std::string_view name);

private:
    static void addGroupClass(std::string name, std::type_index type, std::function<std::shared_ptr<VXGroup>()> make);
    static void addEffectClass(std::string name, std::type_index type,
                               std::function<std::shared_ptr<VXEffect>()> make);
};
