#pragma once
// The value slider placed in panels and bars: holds the range, the default and
// the display settings, delivers every value change to one target and action,
// and posts VXSliderDidChangeStateNotification with itself (as the engine's
// VXSliderInterface) for every gesture state, so the layer-stack controller
// can read the parameter it edits and hold the redisplay while it is dragged.
//
// The represented object is held weakly: the slider never keeps a parameter
// alive, and once the object it was given has gone the slider ignores input
// and sends nothing.

#include "engine/VXSliderInterface.h"
#include "ui/toolkit/VXAction.h"
#include "ui/toolkit/VXView.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QSize>

#include <memory>
#include <vector>

namespace vx {
class Observable;
}

namespace vx::ui {

class VXSliderView;

class VXSlider : public VXView, public VXSliderInterface {
public:
    explicit VXSlider(QWidget* parent = nullptr);
    ~VXSlider() override;

    VXSliderView* sliderView() const { return view_; }

    double value() const;
    void setValue(double v);
    VXSliderGestureState state() const;

    void setTarget(VXAction<VXSlider> action) { action_ = std::move(action); }
    // Performs the action with this slider; nothing without one.
    void sendEvent();

    std::shared_ptr<vx::Observable> representedObject() const { return represented_.lock(); }
    void setRepresentedObject(const std::shared_ptr<vx::Observable>& object);
    std::shared_ptr<VXParameter> representedParameter() const override;
    // Enabled, and its represented object (if it was given one) still exists.
    bool acceptsInput() const;

    double minValue() const;
    void setMinValue(double v);
    double maxValue() const;
    void setMaxValue(double v);
    double defaultValue() const;
    // Also shows the notch exactly when the default lies in the middle of the range.
    void setDefaultValue(double v);
    void setShowsNotch(bool shows);

    bool isSliderEnabled() const { return enabled_; }
    void setSliderEnabled(bool enabled);
    bool showsPlusSign() const;
    void setShowsPlusSign(bool shows);
    bool showGrade() const { return showGrade_; }
    void setShowGrade(bool shows);
    // Only the track and the thumb: no title, no value.
    bool showOnlyBody() const { return showOnlyBody_; }
    void setShowOnlyBody(bool only);
    // The title's width in the maximized layout (unset: the largest float, the title's own width).
    double textWidth() const { return textWidth_; }
    void setTextWidth(double w);
    // Turns the maximized layout on, for good: the title and the value take
    // what their texts need, the track the rest.
    void maximizeSliderRange();
    Qt::CursorShape slidingCursor() const { return slidingCursor_.shape(); }
    // The whole cursor, for one drawn from an image (shape Qt::BitmapCursor).
    const QCursor& slidingCursorObject() const { return slidingCursor_; }
    void setSlidingCursor(const QCursor& cursor);
    // The title: the key's translation in the string tables.
    void setLabel(const QString& key);
    QString label() const;
    // The title by its key, and how much wider the translation is than the
    // English text: the intrinsic width grows by that much.
    QString keyForLocalizedLabel() const { return keyForLocalizedLabel_; }
    void setKeyForLocalizedLabel(const QString& key);
    double additionalWidth() const { return additionalWidth_; }
    QSizeF intrinsicContentSize() const;
    QSizeF fittingSize() const;
    bool sizeToFit() const;
    void setSizeToFit(bool fit);

    void setValueFormat(int format);
    std::vector<QColor> gradientColors() const;
    void setGradientColors(const std::vector<QColor>& colors);
    void setShowsValueWithColor(bool shows);
    bool fineTuneEnabled() const;
    void setFineTuneEnabled(bool enabled);
    bool valueEditingEnabled() const;
    void setValueEditingEnabled(bool enabled);
    bool highlightingEnabled() const;
    void setHighlightingEnabled(bool enabled);
    bool enableShadow() const;
    void setEnableShadow(bool enable);
    bool invertColors() const;
    void setInvertColors(bool invert);
    void setNormalTextColor(const QColor& color);
    void setHighlightedTextColor(const QColor& color);
    QFont titleFont() const;
    void setTitleFont(const QFont& font);
    QPointF textLabelOffset() const;
    void setTextLabelOffset(QPointF offset);
    QPointF valueLabelOffset() const;
    void setValueLabelOffset(QPointF offset);
    Qt::Alignment valueLabelAlignment() const;
    void setValueLabelAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;

protected:
    void layoutSubviews() override;

private:
    VXSliderView* view_ = nullptr;
    VXAction<VXSlider> action_;
    std::weak_ptr<vx::Observable> represented_;
    bool hasRepresented_ = false;
    bool enabled_ = true;
    bool showGrade_ = false;
    bool showOnlyBody_ = false;
    QString keyForLocalizedLabel_;
    double additionalWidth_ = 0;
    double textWidth_ = 3.4028234663852886e38;
    QCursor slidingCursor_{Qt::ArrowCursor};
};

}  // namespace vx::ui
