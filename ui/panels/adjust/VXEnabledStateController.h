#pragma once
// The panel-wide enabled state that every adjust cell follows ("content"): a
// shared flag whose observers are the cells' "enabled" and "enabled2" bindings.

#include "platform/Observable.h"

namespace vx::ui {

class VXEnabledStateController : public vx::Observable {
public:
    static constexpr const char* kContentKey = "content";
    bool content() const { return content_; }
    void setContent(bool content) {
        if (content == content_) return;
        content_ = content;
        didChangeValueForKey(kContentKey);
    }

private:
    bool content_ = false;
};

}  // namespace vx::ui
