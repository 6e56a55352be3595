#pragma once
// What a progress sheet asks of the indicators in its content view: start and
// stop their animation. The toolkit's progress indicators implement it.

namespace vx::ui {

class VXAnimatedIndicator {
public:
    virtual ~VXAnimatedIndicator() = default;
    virtual void startAnimation() = 0;
    virtual void stopAnimation() = 0;
    virtual bool isAnimating() const = 0;
};

}  // namespace vx::ui
