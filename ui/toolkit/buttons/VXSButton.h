#pragma once
// A button drawn from named skins: a three-part image ("<base>_left",
// "_center", "_right", pushed "<base>_left_on" ...), whole highlighted and
// disabled images, an icon beside the title and an optional drop-down arrow.
// Titles are localized and styled (colour, shadow, underline, offsets) by the
// button itself. Skins are composed by initialize(), which a button made in
// code runs one event-loop turn after construction (its creator configures it
// first); a button built by an interface builder calls it at once.
//
// Missing skins are skipped: an incomplete three-part set composes nothing, a
// missing highlighted image clears the highlight, a missing disabled image
// disables the widget itself instead.

#include "ui/toolkit/VXAction.h"
#include "ui/toolkit/VXView.h"
#include "ui/toolkit/text/AttributedText.h"

#include <QImage>
#include <QPointer>

#include <string>

namespace vx::ui {

class VXSButton : public VXView {
public:
    // Configuration an interface builder sets before initialize().
    struct Config {
        std::string threePartImageName;
        std::string iconImageName;
        bool dropDown = false;
        std::string highlightedImageName;
        std::string disabledImageName;
        bool hasMomentaryStyle = false;
        bool momentaryAction = false;
        double baselineOffset = 0;
        double horizontalOffset = 0;
        QColor buttonFontColor = QColor::fromRgbF(0.95f, 0.95f, 0.95f);
        QColor selectedButtonFontColor;  // invalid: buttonFontColor
        bool underlineText = false;
        QPointF shadowOffset{1, -1};
        bool needsShadow = true;
        Qt::Alignment alignment = Qt::AlignHCenter;
    };

    // scheduleInitialize: run initialize() in the next event-loop turn (code-made buttons).
    explicit VXSButton(QWidget* parent = nullptr, bool scheduleInitialize = true);

    Config& config() { return config_; }
    const Config& config() const { return config_; }

    void initialize();
    bool initialized() const { return initialized_; }

    // The whole image an interface file gave the button (before initialize()).
    void setImage(const QImage& image) { image_ = image; update(); }
    const QImage& image() const { return image_; }
    const QImage& alternateImage() const { return alternateImage_; }
    const QImage& defaultImage() const { return defaultImage_; }

    void setTitle(const QString& title);
    void setAlternateTitle(const QString& title);
    const QString& nonLocalizedTitle() const { return title_; }
    const QString& nonLocalizedAlternativeTitle() const { return alternateTitle_; }
    const AttributedText& attributedTitle() const { return attributedTitle_; }
    const AttributedText& attributedAlternateTitle() const { return attributedAlternateTitle_; }

    bool shouldLocalize() const { return shouldLocalize_; }
    void setShouldLocalize(bool localize);

    // The button's own enabled state; the widget may stay enabled while this is off.
    bool isEnabledInternally() const { return enabledInternally_; }
    void setEnabledInternally(bool enabled);
    void superSetEnabled(bool enabled) { QWidget::setEnabled(enabled); }

    bool isHighlighted() const { return highlighted_; }
    void highlightOnMouse(bool flag);

    int state() const { return state_; }
    void setState(int state);

    // Where the icon and the drop-down arrow sit, model space; null image: none.
    const QImage& iconImage() const { return icon_; }
    QPointF iconOrigin() const { return iconOrigin_; }
    const QImage& dropDownArrow() const { return arrow_; }
    QPointF dropDownArrowOrigin() const { return arrowOrigin_; }
    static QPointF dropDownArrowOrigin(QSizeF frame, QSizeF arrow);

    QObject* target() const { return target_.data(); }
    void setTarget(QObject* target) { target_ = target; }
    void setAction(VXSelector<VXSButton> action) { action_ = std::move(action); }
    bool sendAction() { return action_.perform(target_.data(), this); }

    void validateState();

protected:
    void drawRect(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AttributedText buildTitle(const QString& text, bool alternate);
    QImage composeThreePart(const std::string& left, const std::string& center, const std::string& right) const;
    void redrawingHack() { update(); }

    Config config_;
    QImage image_, alternateImage_, defaultImage_, icon_, arrow_;
    QPointF iconOrigin_, arrowOrigin_;
    double iconOpacity_ = 1;
    QString title_, alternateTitle_;
    AttributedText attributedTitle_, attributedAlternateTitle_;
    bool shouldLocalize_ = true;
    bool enabledInternally_ = false;
    bool highlighted_ = false;
    bool initialized_ = false;
    bool tracking_ = false;
    int state_ = 0;
    QPointer<QObject> target_;
    VXSelector<VXSButton> action_;
};

}  // namespace vx::ui
