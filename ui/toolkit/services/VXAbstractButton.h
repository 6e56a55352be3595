#pragma once
// The services layer's image-and-title button. Its skin is either two single
// images (normal, pushed) or two three-part base names: "<base>_left",
// "_center", "_right", where the pushed base is its own name (a pushed base
// "tab_default_on" composes "tab_default_on_left"). A missing image draws
// nothing. The title is drawn at the text offset (model space, a class-wide
// default for new buttons), in the selected font colour while pushed.
//
// A click (press and release inside) with the toggle behaviour flips `pushed`
// before the action is sent; the momentary behaviour shows pushed only while
// the button is held. A disabled button (buttonEnabled NO) ignores the mouse.

#include "ui/toolkit/VXAction.h"
#include "ui/toolkit/VXView.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <string>

namespace vx::ui {

class VXAbstractButton : public VXView {
public:
    enum Behavior { Momentary = 0, Toggle = 1 };

    explicit VXAbstractButton(QWidget* parent = nullptr);

    // Sets the look every button starts from; subclasses call it again after changing it.
    virtual void commonInit();

    static QPointF defaultTextOffset();
    static void setDefaultTextOffset(QPointF offset);
    QPointF textOffset() const { return textOffset_; }
    void setTextOffset(QPointF offset);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);

    void setImageNames(std::string normal, std::string pushed);
    void setThreePartNames(std::string normalBase, std::string pushedBase);
    const std::string& normalImageName() const { return normalImage_; }
    const std::string& pushedImageName() const { return pushedImage_; }
    const std::string& normalThreePartName() const { return normalThreePart_; }
    const std::string& pushedThreePartName() const { return pushedThreePart_; }
    // A small image drawn centred over the skin (the share buttons' icons).
    void setPictogram(const QImage& image);

    Behavior behavior() const { return behavior_; }
    void setBehavior(Behavior behavior) { behavior_ = behavior; }
    bool pushed() const { return pushed_; }
    void setPushed(bool pushed);
    bool isHighlighted() const { return highlighted_; }

    QColor fontColor() const { return fontColor_; }
    void setFontColor(const QColor& color);
    QColor selectedFontColor() const { return selectedFontColor_; }
    void setSelectedFontColor(const QColor& color);
    bool buttonEnabled() const { return buttonEnabled_; }
    void setButtonEnabled(bool enabled);
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    void setToolTipText(const QString& text) { setToolTip(text); }

    QObject* target() const { return target_.data(); }
    void setTarget(QObject* target) { target_ = target; }
    void setAction(VXSelector<VXAbstractButton> action) { action_ = std::move(action); }
    bool sendAction() { return action_.perform(target_.data(), this); }

    // Called with true when the pointer enters, false when it leaves.
    void setMouseOverCallback(std::function<void(bool inside)> callback) { mouseOver_ = std::move(callback); }

protected:
    void drawRect(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Held down shows the pushed skin in either behaviour.
    bool showsPushed() const { return pushed_ || highlighted_; }

    QPointF textOffset_;
    double fontSize_ = 12;
    std::string normalImage_, pushedImage_, normalThreePart_, pushedThreePart_;
    QImage pictogram_;
    Behavior behavior_ = Momentary;
    bool pushed_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    QColor fontColor_ = Qt::white;
    QColor selectedFontColor_ = Qt::white;
    bool buttonEnabled_ = true;
    QString title_;
    QPointer<QObject> target_;
    VXSelector<VXAbstractButton> action_;
    std::function<void(bool)> mouseOver_;
};

}  // namespace vx::ui
