#pragma once
// Target/action with a weak target. A selector is a member function of some
// target class taking the sender; an action pairs it with a target that it
// does not keep alive. Sending to a target that has gone away, or that is not
// of the selector's class, does nothing (the original kept a plain pointer and
// would call into freed memory).
//
//   VXSelector<VXCellView> sel = VXSelector<VXCellView>::of(&PanelController::cellChanged);
//   sel.perform(target, cell);                       // target: any QObject*
//   VXAction<VXSlider> a = VXAction<VXSlider>::to(controllerPtr, &Controller::sliderChanged);
//   a.send(slider);                                  // QObject targets via QPointer,
//                                                    // shared targets via weak_ptr

#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <memory>

namespace vx::ui {

template <class Sender>
class VXSelector {
public:
    VXSelector() = default;

    template <class T>
        requires std::derived_from<T, QObject>
    static VXSelector of(void (T::*method)(Sender*)) {
        VXSelector s;
        if (method)
            s.call_ = [method](QObject* target, Sender* sender) {
                T* t = dynamic_cast<T*>(target);
                if (!t) return false;
                (t->*method)(sender);
                return true;
            };
        return s;
    }

    explicit operator bool() const { return bool(call_); }
    // Whether the target took the call.
    bool perform(QObject* target, Sender* sender) const { return call_ && target && call_(target, sender); }

private:
    std::function<bool(QObject*, Sender*)> call_;
};

template <class Sender>
class VXAction {
public:
    VXAction() = default;

    template <class T>
        requires std::derived_from<T, QObject>
    static VXAction to(T* target, void (T::*method)(Sender*)) {
        VXAction a;
        if (target && method) {
            QPointer<T> weak(target);
            a.call_ = [weak, method](Sender* sender) {
                if (T* t = weak.data()) {
                    (t->*method)(sender);
                    return true;
                }
                return false;
            };
        }
        return a;
    }

    template <class T>
    static VXAction to(const std::shared_ptr<T>& target, void (T::*method)(Sender*)) {
        VXAction a;
        if (target && method) {
            std::weak_ptr<T> weak = target;
            a.call_ = [weak, method](Sender* sender) {
                if (auto t = weak.lock()) {
                    ((*t).*method)(sender);
                    return true;
                }
                return false;
            };
        }
        return a;
    }

    // A closure as the action; it decides itself what it may still reach.
    static VXAction block(std::function<void(Sender*)> fn) {
        VXAction a;
        if (fn)
            a.call_ = [fn = std::move(fn)](Sender* sender) {
                fn(sender);
                return true;
            };
        return a;
    }

    explicit operator bool() const { return bool(call_); }
    // Whether a target received it.
    bool send(Sender* sender) const { return call_ && call_(sender); }

private:
    std::function<bool(Sender*)> call_;
};

}  // namespace vx::ui
