#pragma once
// Interface files, built in code. Every interface file the Parts load by name
// ("VXProgressWindow", "VXTopBarViewTevo", a cell class's own name) is a
// builder registered here under that name. Loading is a lookup: a name with no
// builder loads nothing, as a missing file would, and leaves nothing cached.
//
// Conventions for builders (later pieces register theirs the same way):
// - One builder per interface name, registered at start-up by the module that
//   owns the classes (a registerXxxInterfaces(InterfaceRegistry&) function),
//   and by tests for their own fixtures.
// - A builder makes its top-level objects without parents and returns them in
//   order; the caller owns them. It connects the owner's outlets and actions
//   itself when it is given an owner (a QObject* it may dynamic_cast).
// - Sizes a builder gives its views are the interface file's sizes: row heights
//   are measured from them (VXCellView::cellHeight).

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vx::ui {

class InterfaceRegistry {
public:
    using Builder = std::function<std::vector<QObject*>(QObject* owner)>;

    // A loaded interface file: instantiate() makes a fresh set of its objects.
    class Nib {
    public:
        Nib(std::string name, Builder builder) : name_(std::move(name)), builder_(std::move(builder)) {}
        const std::string& name() const { return name_; }
        std::vector<QObject*> instantiate(QObject* owner) const { return builder_ ? builder_(owner) : std::vector<QObject*>{}; }

    private:
        std::string name_;
        Builder builder_;
    };

    static InterfaceRegistry& shared();

    void registerInterface(std::string name, Builder builder);
    void unregisterInterface(std::string_view name);
    bool hasInterface(std::string_view name) const;

    // Null when no builder has the name.
    std::shared_ptr<const Nib> load(std::string_view name);
    // How often load() was asked for the name (tests check what is cached).
    int loadCount(std::string_view name) const;

    // Instantiates the file and keeps the first top-level object of type T; the
    // other top-level objects are deleted. Null when the file is missing or holds none.
    template <class T>
    static std::unique_ptr<T> instantiateFirst(const Nib& nib, QObject* owner) {
        std::unique_ptr<T> found;
        for (QObject* object : nib.instantiate(owner)) {
            if (!found)
                if (auto* t = dynamic_cast<T*>(object)) {
                    found.reset(t);
                    continue;
                }
            if (!object->parent()) delete object;
        }
        return found;
    }

private:
    std::map<std::string, Builder, std::less<>> builders_;
    std::map<std::string, int, std::less<>> loads_;
};

}  // namespace vx::ui
