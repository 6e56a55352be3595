#pragma once
// A caption-and-value control of the bars under the canvas whose drop-down
// button opens a small panel with a body-only slider. The value is a whole
// number (shown with a one-character unit symbol); every change the user makes
// is reported through the left action, and the owner reads value().
//
// The control owns its panel and the panel's event monitor: Escape, a click
// outside the panel (a click on the drop-down button closes it without
// reopening it) or hideSlider() closes it, and so does the control going away.
// While the panel's slider is dragged, values set from outside change only
// the label, so they never fight the user's drag.

#include "ui/toolkit/CursorRects.h"
#include "ui/toolkit/VXCellView.h"
#include "ui/toolkit/infobar/VXInfoBarValueModel.h"

#include <QCursor>
#include <QPointer>

#include <memory>

class QLabel;

namespace vx::ui {

class LocalEventMonitor;
class VXAbstractButton;
class VXBackgroundView;
class VXButton;
class VXInfoBarControlEditField;
class VXSlider;

class VXSliderControlView : public VXCellView {
public:
    static constexpr const char* kClassName = "VXSliderControlView";
    // The interface file's size.
    static constexpr double kWidth = 120, kHeight = 20;
    static constexpr const char* kPanelImage = "param_drop_down_back";

    explicit VXSliderControlView(QWidget* parent = nullptr);
    ~VXSliderControlView() override;

    void setMinValue(double min, double max, double defaultValue);
    double minValue() const { return model_.minValue; }
    double maxValue() const { return model_.maxValue; }
    double defaultValue() const { return model_.defaultValue; }
    void setTitle(const QString& title);
    // The drop-down slider takes it only while idle; the label always.
    void setValue(double value);
    void setLabelValue(double value);
    // The label's leading integer.
    double value() const { return model_.value(); }
    const QString& specialSymbol() const { return model_.specialSymbol; }
    void setSpecialSymbol(const QString& symbol);
    Qt::CursorShape slidingCursor() const { return slidingCursor_.shape(); }
    const QCursor& slidingCursorObject() const { return slidingCursor_; }
    virtual void setSlidingCursor(const QCursor& cursor);
    const VXInfoBarValueModel& model() const { return model_; }

    // The drop-down button: opens the panel (made anew at every opening).
    virtual void buttonPressed();
    // The panel slider's action.
    void sliderChanged(VXSlider* slider);
    // Closes the panel, if open.
    void hideSlider();
    bool isPanelOpen() const { return bool(panel_); }
    VXSlider* slider() const;
    VXBackgroundView* panel() const;

    // The caption takes its text's width; the control's width follows.
    void sizeToFit();
    // Lays out the value area for the symbol (a symbol widens it by 4 to the
    // left), then sizeToFit (hides QWidget::adjustSize on purpose).
    void adjustSize();
    // What loading the interface file does last (a control made in code
    // keeps the file's caption width until sizeToFit).
    void awakeFromNib() { adjustSize(); }

    QLabel* titleLabel() const { return title_; }
    VXInfoBarControlEditField* valueLabel() const { return field_; }
    VXButton* dropdownButton() const { return dropdown_; }
    VXButton* backgroundButton() const { return background_; }
    // Frames in model space, as laid out.
    QRectF captionFrame() const { return captionFrame_; }
    QRectF valueAreaFrame() const { return backgroundFrame_; }

protected:
    void layoutSubviews() override;
    // The model frames of the parts onto the widgets.
    void placeParts();
    void dropdownClicked(VXAbstractButton*);
    void layoutValueArea();

    VXInfoBarValueModel model_;
    QLabel* title_ = nullptr;
    VXInfoBarControlEditField* field_ = nullptr;
    CursorRects cursorRects_;

private:
    VXButton* dropdown_ = nullptr;
    VXButton* background_ = nullptr;
    QRectF captionFrame_, backgroundFrame_, fieldFrame_, dropdownFrame_;
    double appliedExtraWidth_ = 0;
    double laidOutWidth_ = kWidth;
    QCursor slidingCursor_{Qt::ArrowCursor};
    // Held as widgets, so that this header needs neither class.
    QPointer<QWidget> slider_;
    QPointer<QWidget> panel_;
    std::unique_ptr<LocalEventMonitor> panelMonitor_;
};

}  // namespace vx::ui
