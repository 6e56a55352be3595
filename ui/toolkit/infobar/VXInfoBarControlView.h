#pragma once
// The caption-and-value control of the bars under the canvas, with two more
// ways to change the value than the drop-down slider: pressing on the caption
// and dragging sideways scrubs it (one unit per point, clamped); clicking the
// value edits it, Return commits the typed number clamped, and Escape or a
// click outside the field restores the value from before the edit. Every
// change the user makes sends the left action; the owner reads value().

#include "ui/toolkit/infobar/VXInfoBarControlEditField.h"
#include "ui/toolkit/slider/VXSliderControlView.h"

#include <memory>

namespace vx::ui {

class LocalEventMonitor;

class VXInfoBarControlView : public VXSliderControlView, public VXInfoBarControlEditField::Delegate {
public:
    static constexpr const char* kClassName = "VXInfoBarControlView";

    explicit VXInfoBarControlView(QWidget* parent = nullptr);
    ~VXInfoBarControlView() override;

    bool isChangeValueMode() const { return model_.isScrubbing(); }
    bool isMonitoringEdit() const { return bool(eventsMonitor_); }
    // Shown over the caption and while scrubbing (the left-right resize cursor until set).
    Qt::CursorShape changeValueCursor() const { return changeValueCursor_.shape(); }
    const QCursor& changeValueCursorObject() const { return changeValueCursor_; }
    void setChangeValueCursor(const QCursor& cursor);
    double validatedValueForValue(double value) const { return model_.validated(value); }

    void fieldDidBecomeFirstResponder(VXInfoBarControlEditField* field) override;
    void startMonitorEvents();
    void stopMonitorEvents() { eventsMonitor_.reset(); }
    // The value from before the edit comes back, and the edit ends.
    void cancelEnteringValue();
    // The edit field's Return.
    void onValueDidChange();

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void resetCursorRects();

    QCursor changeValueCursor_{Qt::SizeHorCursor};
    std::unique_ptr<LocalEventMonitor> eventsMonitor_;
};

}  // namespace vx::ui
