#pragma once
// A view shown as a popover next to the view it opens from. It closes when
// dismissed, on Escape, or on a press outside it (the press is passed on), and
// then calls its close handler exactly once per showing.
//
// Positions (ours to choose): 0 below the view, 1 above, 2 left of it,
// 3 right of it. eventsToSkip is a mask of LocalEventMonitor event types whose
// presses outside do not close it (the crop bar passes 1024, key down, so
// typing elsewhere keeps its popover open). Without animations it appears and
// goes at once; with them it fades in 0.2 s.

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace vx::ui {

class LocalEventMonitor;

class VXPopoverViewController {
public:
    enum Position { Below = 0, Above = 1, Left = 2, Right = 3 };

    // The content view is owned by the controller's popover window once shown.
    explicit VXPopoverViewController(QWidget* view = nullptr);
    virtual ~VXPopoverViewController();
    VXPopoverViewController(const VXPopoverViewController&) = delete;
    VXPopoverViewController& operator=(const VXPopoverViewController&) = delete;

    QWidget* view() const { return view_.data(); }
    void setView(QWidget* view);

    void showFromView(QWidget* anchor, QPointF offset = {});
    void dismissAnimated(bool animated);
    bool isShown() const;

    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    int position() const { return position_; }
    void setPosition(int position) { position_ = position; }
    bool needsAnimations() const { return needsAnimations_; }
    void setNeedsAnimations(bool animate) { needsAnimations_ = animate; }
    std::uint64_t eventsToSkip() const { return eventsToSkip_; }
    void setEventsToSkip(std::uint64_t mask) { eventsToSkip_ = mask; }

    // The popover's window while shown (tests read its geometry).
    QWidget* popoverWindow() const { return window_.data(); }

private:
    void closed();

    QPointer<QWidget> view_;
    QPointer<QWidget> window_;
    std::unique_ptr<LocalEventMonitor> monitor_;
    std::function<void()> closeHandler_;
    int position_ = Below;
    bool needsAnimations_ = true;
    std::uint64_t eventsToSkip_ = 0;
    bool shown_ = false;
};

}  // namespace vx::ui
