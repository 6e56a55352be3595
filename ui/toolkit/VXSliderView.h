#pragma once
// The widget of a value slider: hosts a VXSliderModel, feeds it the pointer,
// keys and typed text, and paints the title, the track with its fill and
// notch, the tick marks, the value and the thumb. Made and owned by a
// VXSlider, which it reports to (states, actions) and reads its settings from.

#include "ui/toolkit/ClickCounter.h"
#include "ui/toolkit/VXSliderModel.h"
#include "ui/toolkit/VXView.h"

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

class QLineEdit;

namespace vx::ui {

class LocalEventMonitor;
class VXSlider;

class VXSliderView : public VXView {
public:
    static constexpr const char* kClassName = "VXSliderView";
    // The interface file's size.
    static constexpr double kWidth = 300, kHeight = 22;

    explicit VXSliderView(QWidget* parent = nullptr);
    ~VXSliderView() override;

    VXSliderModel& model() { return model_; }
    const VXSliderModel& model() const { return model_; }
    VXSlider* ownerSlider() const { return owner_; }
    void setOwnerSlider(VXSlider* owner);

    double value() const { return model_.value(); }
    void setValue(double v);
    std::int8_t state() const { return model_.state(); }
    void setValueFormat(int format);

    QString label() const { return label_; }
    void setLabel(const QString& label);
    void setGradientColors(const std::vector<QColor>& colors);
    const std::vector<QColor>& gradientColors() const { return colors_; }
    void setShowsValueWithColor(bool shows);
    void setShowsNotch(bool shows);
    bool showsNotch() const { return showsNotch_; }
    void setShowGrade(bool shows);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    void setHighlightingEnabled(bool enabled) { highlightingEnabled_ = enabled; }
    void setInvertColors(bool invert);
    void setScale(double scale) { scale_ = scale; update(); }

    QColor normalTextColor() const { return normalTextColor_; }
    QColor highlightedTextColor() const { return highlightedTextColor_; }
    QColor valueBackgroundColor() const { return QColor::fromRgbF(0.6667f, 0.6667f, 0.6667f, 0.1f); }

    // The editable field while a value is typed (hidden otherwise).
    QLineEdit* editableField() const { return editor_; }
    void beginTextEditing();
    void endTextEditing();
    void cancelTextEditing();

    // Model-space parts, as laid out.
    QRectF gradeFrame() const;

protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter) override;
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
    void afterInput();
    void drawTrack(QPainter& painter);

    VXSliderModel model_;
    VXSlider* owner_ = nullptr;
    ClickCounter clicks_;
    QLineEdit* editor_ = nullptr;
    std::unique_ptr<LocalEventMonitor> monitor_;
    QString label_;
    std::vector<QColor> colors_;
    bool showsValueWithColor_ = true;
    bool showsNotch_ = true;
    bool showGrade_ = false;
    bool highlighted_ = false;
    bool highlightingEnabled_ = true;
    bool invertColors_ = false;
    bool pointerHidden_ = false;
    bool didLayoutSublayers_ = false;
    double scale_ = 1.0;
    QColor normalTextColor_ = QColor(117, 117, 117);
    QColor highlightedTextColor_ = Qt::white;
};

}  // namespace vx::ui
