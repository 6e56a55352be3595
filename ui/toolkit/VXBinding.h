#pragma once
// A binding: a removable handle that pushes a source's value into a receiver
// at once and again at every change of one observable property of the source
// (the engine's vx::Observable: "value", "enabled", "content", ...). Delivery
// is synchronous on the thread that changes the source; the toolkit binds only
// on the main thread to objects the main thread changes.
//
// The binding holds the source weakly: once the source is gone nothing more is
// pushed. reset() (or destroying the handle) ends it.
//
//   cell.bind("enabled2", VXBinding::bind<Flag>(flag, "content",
//       [cell](Flag& f) { cell->setEnabled2(f.content()); }));

#include "platform/Observable.h"

#include <functional>
#include <memory>
#include <string>

namespace vx::ui {

class VXBinding {
public:
    VXBinding() = default;
    VXBinding(VXBinding&&) noexcept = default;
    VXBinding& operator=(VXBinding&&) noexcept = default;

    template <class Source>
        requires std::derived_from<Source, vx::Observable>
    static VXBinding bind(const std::shared_ptr<Source>& source, std::string key, std::function<void(Source&)> push) {
        VXBinding b;
        if (!source || !push) return b;
        std::weak_ptr<Source> weak = source;
        auto pushOnce = [weak, push = std::move(push)] {
            if (auto s = weak.lock()) push(*s);
        };
        pushOnce();
        b.token_ = source->observe(std::move(key), [pushOnce](std::string_view) { pushOnce(); });
        b.active_ = true;
        return b;
    }

    bool isActive() const { return active_ && token_.isActive(); }
    void reset() {
        token_.reset();
        active_ = false;
    }

private:
    vx::ObservationToken token_;
    bool active_ = false;
};

}  // namespace vx::ui
