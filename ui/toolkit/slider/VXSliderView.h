#pragma once
// The widget of a value slider: hosts a VXSliderModel, feeds it the pointer,
// keys and typed text, and lays out its parts (title, track, tick marks,
// thumb, value highlight, value text and the field a value is typed in), which
// draw themselves. Made and owned by a VXSlider, which it reports to (states,
// actions) and reads its range and flags from.
//
// Layout: the title at the left, the track after it, the value at the right;
// the track takes whatever width is left. The maximized layout sizes the title
// to its text (or the owner's textWidth) and the value to the widest value.

#include "ui/toolkit/ClickCounter.h"
#include "ui/toolkit/CursorRects.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/slider/VXSliderModel.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <memory>
#include <vector>

class QLineEdit;

namespace vx::ui {

class LocalEventMonitor;
class VXSlider;
class VXSliderBodyView;
class VXSliderColorView;
class VXSliderGradeView;
class VXSliderTextField;
class VXSliderThumbView;

class VXSliderView : public VXView {
public:
    static constexpr const char* kClassName = "VXSliderView";
    // The interface file's sizes.
    static constexpr double kWidth = 300, kHeight = 22;
    static constexpr double kTitleWidth = 80, kValueWidth = 44;
    // The unset textWidth of the owner (the largest single-precision number).
    static constexpr double kUnsetTextWidth = 3.4028234663852886e38;

    explicit VXSliderView(QWidget* parent = nullptr);
    ~VXSliderView() override;

    VXSliderModel& model() { return model_; }
    const VXSliderModel& model() const { return model_; }
    VXSlider* ownerSlider() const { return owner_; }
    void setOwnerSlider(VXSlider* owner);

    double value() const { return model_.value(); }
    void setValue(double v);
    VXSliderGestureState state() const { return model_.state(); }
    int valueFormat() const { return model_.valueFormat(); }
    void setValueFormat(int format);

    QString label() const { return label_; }
    void setLabel(const QString& label);
    void setGradientColors(const std::vector<QColor>& colors);
    const std::vector<QColor>& gradientColors() const;
    void setShowsValueWithColor(bool shows);
    void setShowsNotch(bool shows);
    bool showsNotch() const;
    void setShowGrade(bool shows);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    bool highlightingEnabled() const { return highlightingEnabled_; }
    void setHighlightingEnabled(bool enabled) { highlightingEnabled_ = enabled; }
    bool invertColors() const { return invertColors_; }
    void setInvertColors(bool invert);
    bool enableShadow() const { return enableShadow_; }
    void setEnableShadow(bool enable);
    QFont titleFont() const;
    void setTitleFont(const QFont& font);
    bool sizeToFit() const { return sizeToFit_; }
    void setSizeToFit(bool fit);
    Qt::Alignment valueLabelAlignment() const;
    void setValueLabelAlignment(Qt::Alignment alignment);
    QPointF textLabelOffset() const { return textLabelOffset_; }
    void setTextLabelOffset(QPointF offset);
    QPointF valueLabelOffset() const { return valueLabelOffset_; }
    void setValueLabelOffset(QPointF offset);
    bool maximizeSliderRange() const { return maximizeSliderRange_; }
    void setMaximizeSliderRange(bool maximize);
    // Injects the screen's backing scale factor (0: the primary screen's).
    void setScale(double scale);

    QColor normalTextColor() const { return normalTextColor_; }
    void setNormalTextColor(const QColor& color);
    QColor highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const QColor& color);
    QColor valueBackgroundColor() const { return QColor::fromRgbF(0.6667f, 0.6667f, 0.6667f, 0.1f); }

    // title width + track width + value width + 10, and the view's own height.
    QSizeF fittingSize() const;

    // The parts.
    VXSliderTextField* textLabel() const { return textLabel_; }
    VXSliderBodyView* bodyView() const { return body_; }
    VXSliderGradeView* gradeView() const { return grade_; }
    VXSliderThumbView* thumbView() const { return thumb_; }
    VXSliderColorView* valueBackgroundView() const { return valueBackground_; }
    VXSliderTextField* disabledValueLabel() const { return display_; }
    // The editable field while a value is typed (hidden otherwise).
    QLineEdit* editableField() const { return editor_; }
    void beginTextEditing();
    void endTextEditing();
    void cancelTextEditing();

    // Model-space frames, as laid out.
    QRectF gradeFrame() const;
    QRectF displayFrame() const { return displayFrame_; }
    QRectF valueBackgroundFrame() const { return backgroundFrame_; }
    // The cursor the pointer shows at a model point (none: the view's own).
    std::optional<QCursor> cursorAt(QPointF modelPoint) const { return cursorRects_.cursorAt(modelPoint); }
    void resetCursorRects();

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool acceptsEvents() const;
    void syncFromOwner();
    void afterInput(QPointF point);
    // Brings the parts in line with the model: thumb, track, value text.
    void syncParts();
    void applyTextColors();
    void applyShadow(bool shadow);
    void placeParts();

    VXSliderModel model_;
    VXSlider* owner_ = nullptr;
    ClickCounter clicks_;
    CursorRects cursorRects_;
    VXSliderTextField* textLabel_ = nullptr;
    VXSliderBodyView* body_ = nullptr;
    VXSliderGradeView* grade_ = nullptr;
    VXSliderColorView* valueBackground_ = nullptr;
    VXSliderTextField* display_ = nullptr;
    QLineEdit* editor_ = nullptr;
    VXSliderThumbView* thumb_ = nullptr;
    std::unique_ptr<LocalEventMonitor> monitor_;
    QString label_;
    QRectF gradeFrame_;
    QRectF displayFrame_;
    QRectF backgroundFrame_;
    QPointF textLabelOffset_;
    QPointF valueLabelOffset_;
    bool showGrade_ = false;
    bool highlighted_ = false;
    bool highlightingEnabled_ = true;
    bool invertColors_ = false;
    bool enableShadow_ = true;
    bool sizeToFit_ = false;
    bool maximizeSliderRange_ = false;
    bool pointerHidden_ = false;
    bool didLayoutSublayers_ = false;
    QColor normalTextColor_ = QColor(117, 117, 117);
    QColor highlightedTextColor_ = Qt::white;
};

}  // namespace vx::ui
