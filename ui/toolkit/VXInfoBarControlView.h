#pragma once
// A caption-and-value control of the bars under the canvas: pressing on the
// caption and dragging sideways scrubs the value (one unit per point, clamped);
// clicking the value edits it, Return commits the typed number clamped, and
// Escape or a click outside the field restores the value from before the edit.
// Every change the user makes sends the left action; the owner reads value().

#include "ui/toolkit/VXCellView.h"
#include "ui/toolkit/VXInfoBarValueModel.h"

#include <memory>

class QLabel;
class QLineEdit;

namespace vx::ui {

class LocalEventMonitor;

class VXInfoBarControlView : public VXCellView {
public:
    explicit VXInfoBarControlView(QWidget* parent = nullptr);
    ~VXInfoBarControlView() override;

    void setTitle(const QString& title);
    void setSpecialSymbol(const QString& symbol);
    void setMinValue(double min, double max, double defaultValue);
    void setValue(double value);
    double value() const { return model_.value(); }
    const VXInfoBarValueModel& model() const { return model_; }
    QLabel* titleLabel() const { return title_; }
    QLineEdit* valueLabel() const { return field_; }
    bool isChangeValueMode() const { return model_.isScrubbing(); }
    bool isMonitoringEdit() const { return bool(monitor_); }

    // The edit field's Return.
    void onValueDidChange();
    void cancelEnteringValue();

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startMonitorEvents();
    void stopMonitorEvents() { monitor_.reset(); }

    VXInfoBarValueModel model_;
    QLabel* title_;
    QLineEdit* field_;
    std::unique_ptr<LocalEventMonitor> monitor_;
};

}  // namespace vx::ui
