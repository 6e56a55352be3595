/*
 * Keeps the tables that turn a registered class name into a new group or effect, and a C++ type
 * back into its name. The tables sit behind one reader-writer lock: registration takes it
 * exclusively, lookups share it. Copying goes full circle, from an object's dynamic type to its
 * name, to the factory under that name, and then compares the types. A class must therefore be
 * registered before its objects can be copied or named.
 */
#include "engine/VXEngineClasses.h"

#include "engine/VXAmountParameter.h"
#include "engine/VXColorParameter.h"
#include "engine/VXCropDescription.h"
#include "engine/VXCustomCellParameter.h"
#include "engine/VXImage.h"
#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXMask.h"
#include "engine/VXParameter.h"
#include "engine/VXPicWithTitleSeparatorParameter.h"
#include "engine/VXSepparatorParameter.h"
#include "engine/VXToneCurve.h"

#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

namespace {

struct Tables {
    std::shared_mutex mutex;
    // The transparent std::less<> lets find take a string_view without building a std::string for
    // the lookup.
    std::map<std::string, std::function<std::shared_ptr<VXGroup>()>, std::less<>> groups;
    std::map<std::string, std::function<std::shared_ptr<VXEffect>()>, std::less<>> effects;
    std::unordered_map<std::type_index, std::string> names;
    std::set<std::string, std::less<>> cells;
};

// Never destroyed: a render still running on a worker thread while the
// process exits may look up a class name after static destructors have run.
Tables& tables() {
    static Tables& t = *new Tables;
    return t;
}

template <class Map>
auto makeByName(const Map& map, std::string_view name) -> decltype(map.begin()->second()) {
    auto& t = tables();
    std::shared_lock lock(t.mutex);
    auto it = map.find(name);
    if (it == map.end()) return nullptr;
    // The factory is copied and the lock released before it runs, because a constructor may come
    // back to these tables: locking a shared_mutex again on the same thread is undefined
    // behaviour.
    auto make = it->second;
    lock.unlock();
    return make();
}

}  // namespace

void registerEngineClasses() {
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished, so on return the classes are
    // registered whichever thread did the work.
    std::call_once(once, [] {
        auto& registry = vx::ClassRegistry::shared();
        registry.registerClass<VXParameter>("VXParameter");
        registry.registerClass<VXAmountParameter>("VXAmountParameter");
        registry.registerClass<VXSepparatorParameter>("VXSepparatorParameter");
        registry.registerClass<VXPicWithTitleSeparatorParameter>("VXPicWithTitleSeparatorParameter");
        registry.registerClass<VXCustomCellParameter>("VXCustomCellParameter");
        registry.registerClass<VXColorParameter>("VXColorParameter");
        VXImage::registerArchiveClasses(registry);
        VXMask::registerArchiveClasses(registry);
        VXCropDescription::registerArchiveClasses(registry);
        VXToneCurve::registerArchiveClasses(registry);
        VXLayer::registerArchiveClasses(registry);
        VXLayerController::registerArchiveClasses(registry);
    });
}

void VXEngineClasses::addGroupClass(std::string name, std::type_index type,
                                    std::function<std::shared_ptr<VXGroup>()> make) {
    auto& t = tables();
    std::unique_lock lock(t.mutex);
    // Copies the name before the next line moves it away; the other order would store a moved-from
    // string. Registering a name again replaces its factory.
    t.names[type] = name;
    t.groups[std::move(name)] = std::move(make);
}

void VXEngineClasses::addEffectClass(std::string name, std::type_index type,
                                     std::function<std::shared_ptr<VXEffect>()> make) {
    auto& t = tables();
    std::unique_lock lock(t.mutex);
    t.names[type] = name;
    t.effects[std::move(name)] = std::move(make);
}

std::shared_ptr<VXGroup> VXEngineClasses::groupWithClassName(std::string_view name) {
    return makeByName(tables().groups, name);
}

std::shared_ptr<VXEffect> VXEngineClasses::effectWithClassName(std::string_view name) {
    return makeByName(tables().effects, name);
}

std::string VXEngineClasses::classNameOf(const std::type_info& type) {
    auto& t = tables();
    std::shared_lock lock(t.mutex);
    auto it = t.names.find(std::type_index(type));
    return it == t.names.end() ? std::string() : it->second;
}

std::string VXEngineClasses::requiredClassName(const VXChild& object) {
    // typeid on a reference to a polymorphic object gives its most derived class, so a derived
    // class needs its own registration even when its base has one.
    std::string name = classNameOf(typeid(object));
    if (name.empty()) throw std::logic_error(std::string("unregistered engine class ") + typeid(object).name());
    return name;
}

std::shared_ptr<VXGroup> VXEngineClasses::newGroupLike(const VXGroup& group) {
    auto made = groupWithClassName(requiredClassName(group));
    // Two classes registered as "X" leave both types named "X" but only the later factory, so a
    // copy of the first would come out as the second; the type check turns that into an exception.
    if (!made || typeid(*made) != typeid(group))
        throw std::logic_error("group class registered under another kind: " + requiredClassName(group));
    return made;
}

std::shared_ptr<VXEffect> VXEngineClasses::newEffectLike(const VXEffect& effect) {
    auto made = effectWithClassName(requiredClassName(effect));
    if (!made || typeid(*made) != typeid(effect))
        throw std::logic_error("effect class registered under another kind: " + requiredClassName(effect));
    return made;
}

void VXEngineClasses::registerCellClassName(std::string name) {
    auto& t = tables();
    std::unique_lock lock(t.mutex);
    t.cells.insert(std::move(name));
}

bool VXEngineClasses::isCellClassName(std::string_view name) {
    // An empty name is refused before the table is consulted, whatever has been registered.
    if (name.empty()) return false;
    auto& t = tables();
    std::shared_lock lock(t.mutex);
    return t.cells.find(name) != t.cells.end();
}
