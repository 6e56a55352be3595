/*
 * Builds a button's images and attributed titles from its configuration, then picks among them by
 * state when painting. initialize must run before validateState has any effect; it loads the icon,
 * builds both titles and composes the background. After that, changes of enabling or highlight go
 * through validateState, which chooses image_, while state_ selects the alternate image and title
 * in drawRect. The mouse handlers drive state and highlight in one of three modes set by the
 * configuration.
 */
#include "ui/toolkit/buttons/VXSButton.h"

#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/artwork/ThreePartDrawing.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace vx::ui {

namespace {
QImage skin(const std::string& name) {
    // An empty name means that the optional skin is not configured; callers test the result for
    // null.
    return name.empty() ? QImage() : SkinProvider::shared()->image(name);
}
}  // namespace

VXSButton::VXSButton(QWidget* parent, bool scheduleInitialize) : VXView(parent) {
    // The zero timer fires once control returns to the event loop, so the creator can finish
    // configuring the button first. With this as its context, the call is dropped if the button is
    // destroyed before then.
    if (scheduleInitialize) QTimer::singleShot(0, this, [this] { initialize(); });
}

// Model space, y up. A frame of 100 by 24 and an arrow of 8 by 5 give x = 100 - 10 - 8 = 82 and y
// = ceil(9.5) + 1 = 11.
QPointF VXSButton::dropDownArrowOrigin(QSizeF frame, QSizeF arrow) {
    return QPointF(frame.width() - 10 - arrow.width(), std::ceil((frame.height() - arrow.height()) * 0.5) + 1);
}

// Renders the three parts into one image of the widget's current size, or returns a null image if
// a part is missing or the size is empty.
QImage VXSButton::composeThreePart(const std::string& left, const std::string& center,
                                   const std::string& right) const {
    const QImage l = skin(left), c = skin(center), r = skin(right);
    if (l.isNull() || c.isNull() || r.isNull() || width() <= 0 || height() <= 0) return {};
    const double scale = devicePixelRatioF();
    QImage out(QSize(int(std::ceil(width() * scale)), int(std::ceil(height() * scale))),
               QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is created, so the drawing below is in points while the buffer holds
    // device pixels.
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter p(&out);
    ThreePartDrawing::draw(p, QRectF(0, 0, width(), height()), l, c, r);
    return out;
}

void VXSButton::initialize() {
    if (initialized_) return;
    // The icon has to be loaded before the titles, because buildTitle chooses its layout, and
    // whether to localize the alternate title, by it.
    if (const QImage icon = skin(config_.iconImageName); !icon.isNull()) {
        icon_ = icon;
        iconOrigin_ = QPointF(0, 0);
    }
    setTitle(title_);
    setAlternateTitle(alternateTitle_.isEmpty() ? title_ : alternateTitle_);
    enabledInternally_ = true;
    if (config_.dropDown) {
        arrow_ = skin("dropdown_arrow");
        const QSizeF size = arrow_.isNull() ? SkinProvider::shared()->sizeOf("dropdown_arrow") : arrow_.deviceIndependentSize();
        if (size.isValid()) arrowOrigin_ = dropDownArrowOrigin(QSizeF(width(), height()), size);
    }
    const std::string& base = config_.threePartImageName;
    // An image that was set beforehand wins over skins; with neither an image nor a base name the
    // standard button parts are used.
    if (image_.isNull() && base.empty()) {
        image_ = composeThreePart("button_left", "button_center", "button_right");
        defaultImage_ = image_;
    } else if (!image_.isNull()) {
        defaultImage_ = image_;
    } else {
        const QImage normal = composeThreePart(base + "_left", base + "_center", base + "_right");
        if (!normal.isNull()) {
            image_ = normal;
            defaultImage_ = normal;
        }
        const QImage pushed = composeThreePart(base + "_left_on", base + "_center_on", base + "_right_on");
        // Without a complete pushed set, the normal image also serves the on state.
        alternateImage_ = pushed.isNull() ? normal : pushed;
    }
    // Must precede validateState, which returns early until this flag is set.
    initialized_ = true;
    validateState();
}

// Besides returning the text, the icon layout moves iconOrigin_, which both titles share, so the
// title built last places the icon.
AttributedText VXSButton::buildTitle(const QString& text, bool alternate) {
    const QColor base = config_.buttonFontColor;
    const QColor color = alternate && config_.selectedButtonFontColor.isValid() ? config_.selectedButtonFontColor : base;
    AttributedText::Attributes attrs;
    attrs.font = font();
    attrs.color = color;
    attrs.baselineOffset = float(config_.baselineOffset);
    if (config_.needsShadow) attrs.shadow = AttributedText::Shadow{QColor(0, 0, 0, 128), config_.shadowOffset};
    const bool localize = shouldLocalize_ || (alternate && !icon_.isNull());
    const QString shown = localize ? vx::localized(text) : text;
    AttributedText out;
    const bool iconLayout = !icon_.isNull() && !text.isEmpty() && config_.alignment == Qt::AlignHCenter;
    if (iconLayout) {
        AttributedText measured(shown, attrs);
        const double tw = measured.widthForHeight(height());
        const double iconHalf = std::floor(icon_.deviceIndependentSize().width() * 0.5);
        // Icon and text are centred as a group. With width 100, text 40, an icon 16 wide and no
        // offset, the icon starts at ceil(50 - 20 - 8) + 1 = 23 and ends at 39, and the indent
        // below is 8 + 30 + 2 = 40, one point further right.
        iconOrigin_ = QPointF(std::ceil(config_.horizontalOffset + width() * 0.5 - 0.5 * tw - iconHalf) + 1,
                              std::round(float(height() * 0.5 - icon_.deviceIndependentSize().height() * 0.5 -
                                               config_.baselineOffset)) - 2);
        attrs.underline = false;
        out.append(shown, attrs);
        out.setAlignment(Qt::AlignLeft);
        out.setFirstLineIndent(iconHalf + config_.horizontalOffset + std::round((width() - tw) * 0.5) + 2);
        return out;
    }
    attrs.underline = config_.underlineText;
    out.append(shown, attrs);
    if (config_.dropDown) {
        out.setAlignment(Qt::AlignLeft);
        out.setFirstLineIndent(10);
    } else {
        out.setAlignment(config_.alignment);
        out.setFirstLineIndent(config_.horizontalOffset);
    }
    return out;
}

void VXSButton::setTitle(const QString& title) {
    title_ = title;
    attributedTitle_ = buildTitle(title, false);
    update();
}

void VXSButton::setAlternateTitle(const QString& title) {
    alternateTitle_ = title;
    attributedAlternateTitle_ = buildTitle(title, true);
    update();
}

// title_ and alternateTitle_ hold the unlocalized strings, so both can be rebuilt in either
// direction.
void VXSButton::setShouldLocalize(bool localize) {
    if (localize == shouldLocalize_) return;
    shouldLocalize_ = localize;
    if (!title_.isNull()) setTitle(title_);
    if (!alternateTitle_.isNull()) setAlternateTitle(alternateTitle_);
}

void VXSButton::setEnabledInternally(bool enabled) {
    if (enabled == enabledInternally_) return;
    // Dropped first, so that enabling the button again starts from the default image.
    highlighted_ = false;
    enabledInternally_ = enabled;
    validateState();
}

void VXSButton::highlightOnMouse(bool flag) {
    if (!enabledInternally_ || flag == highlighted_) return;
    highlighted_ = flag;
    validateState();
}

void VXSButton::setState(int state) {
    state_ = state;
    redrawingHack();
}

void VXSButton::validateState() {
    if (!initialized_) return;
    if (enabledInternally_) {
        iconOpacity_ = 1;
        superSetEnabled(true);
        setAlphaValue(1);
        if (highlighted_) {
            if (const QImage h = skin(config_.highlightedImageName); !h.isNull())
                image_ = h;
            else
                highlighted_ = false;
        } else {
            image_ = defaultImage_;
        }
    } else {
        iconOpacity_ = 0.5;
        // With a disabled skin the superclass stays enabled, and the skin shows the state instead;
        // without one the superclass is disabled. Mouse input is blocked by enabledInternally_ in
        // both cases.
        if (const QImage d = skin(config_.disabledImageName); !d.isNull())
            image_ = d;
        else
            superSetEnabled(false);
    }
    redrawingHack();
}

void VXSButton::drawRect(QPainter& painter) {
    const bool on = state_ != 0 && !alternateImage_.isNull();
    const QImage& shown = on ? alternateImage_ : image_;
    if (!shown.isNull()) painter.drawImage(QRectF(QPointF(0, 0), shown.deviceIndependentSize()), shown);
    if (!icon_.isNull()) {
        painter.save();
        painter.setOpacity(painter.opacity() * iconOpacity_);
        const QSizeF s = icon_.deviceIndependentSize();
        painter.drawImage(qtRectFromModel(QRectF(iconOrigin_, s)), icon_);
        painter.restore();
    }
    if (!arrow_.isNull()) painter.drawImage(qtRectFromModel(QRectF(arrowOrigin_, arrow_.deviceIndependentSize())), arrow_);
    // The title follows state_ alone, so the alternate title appears even when there is no
    // alternate image.
    const AttributedText& title = state_ != 0 ? attributedAlternateTitle_ : attributedTitle_;
    if (!title.isEmpty()) {
        const double th = title.heightForWidth(width());
        title.draw(painter, QRectF(0, std::floor((height() - th) * 0.5), width(), th + 2));
    }
}

void VXSButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!enabledInternally_ || event->button() != Qt::LeftButton) return;
    // Momentary style shows the on state while the button is held. Momentary action toggles the
    // state and sends on the press. Otherwise the press only starts tracking, and the action waits
    // for the release.
    if (config_.hasMomentaryStyle) {
        setState(1);
        highlightOnMouse(true);
    } else if (config_.momentaryAction) {
        setState(state_ == 1 ? 0 : 1);
        sendAction();
    } else {
        highlightOnMouse(false);
        tracking_ = true;
    }
}

void VXSButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!enabledInternally_) return;
    if (config_.hasMomentaryStyle) {
        if (state_ == 1) {
            setState(0);
            highlightOnMouse(false);
        }
    } else if (!config_.momentaryAction && tracking_) {
        tracking_ = false;
        // Releasing outside the button cancels the click.
        if (rect().contains(event->position().toPoint())) sendAction();
    }
}

}  // namespace vx::ui
