#pragma once
// The toolkit's plain backdrop: a colour, else a tiled pattern image; an image
// stretched (content mode 0), fitted (1) or filled (2) over it; an optional
// selection outline. A control-click opens the context menu; a plain click
// moves the window only when canMoveWindow is set, else it is swallowed.

#include "ui/toolkit/VXView.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace vx::ui {

class VXBackgroundView : public VXView {
public:
    explicit VXBackgroundView(QWidget* parent = nullptr);

    // Where an image of size `image` is drawn in bounds of size `bounds`, model space.
    static QRectF imageRect(QSizeF image, QSizeF bounds, int contentMode);

    QColor backgroundFill() const { return color_; }
    // Always redisplays.
    void setBackgroundFill(const QColor& color);
    // Shared text, so that setting the same string object again is recognised (and does not redisplay).
    std::shared_ptr<const QString> patternImageName() const { return pattern_; }
    void setPatternImageName(std::shared_ptr<const QString> name);
    void setPatternImageName(const QString& name) { setPatternImageName(std::make_shared<const QString>(name)); }
    bool drawPatternToImage() const { return patternToImage_; }
    void setDrawPatternToImage(bool flag) { patternToImage_ = flag; }
    const QImage& backgroundImage() const { return image_; }
    void setBackgroundImage(const QImage& image);
    void setBackgroundImageName(const QString& name) { imageName_ = name; }
    int contentMode() const { return contentMode_; }
    void setContentMode(int mode);
    void setContentModeObserver(std::function<void(int)> observer) { modeObserver_ = std::move(observer); }
    bool drawsSelectionFrame() const { return selectionFrame_; }
    void setDrawsSelectionFrame(bool flag) { selectionFrame_ = flag; }
    bool canMoveWindow() const { return canMoveWindow_; }
    void setCanMoveWindow(bool flag) { canMoveWindow_ = flag; }

    static QColor selectionFrameColor() { return QColor(201, 174, 110); }

    // How a left press is handled; the mouse handler acts on it.
    enum class Press { ContextMenu, MoveWindow, Swallow };
    Press pressFor(Qt::KeyboardModifiers modifiers) const;

protected:
    void drawRect(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor color_;
    std::shared_ptr<const QString> pattern_;
    bool patternToImage_ = false;
    QImage image_;
    QString imageName_;
    int contentMode_ = 0;
    std::function<void(int)> modeObserver_;
    bool selectionFrame_ = false;
    bool canMoveWindow_ = false;
};

}  // namespace vx::ui
