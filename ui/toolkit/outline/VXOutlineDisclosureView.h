#pragma once
// The turning arrow of group headers: one image, turned a quarter turn
// clockwise on screen while its row is expanded (model angle -90 degrees), drawn
// at half opacity while the group cannot be expanded. A turn takes 0.2 s,
// linearly, and starts from the angle on screen, so a reversal in the middle
// turns back from where it is.

#include "ui/toolkit/VXView.h"

#include <QImage>
#include <QString>

class QVariantAnimation;

namespace vx::ui {

class VXOutlineDisclosureView : public VXView {
public:
    static constexpr int kTurnMilliseconds = 200;
    static constexpr double kExpandedAngle = -90.0;  // model space: counter-clockwise positive

    explicit VXOutlineDisclosureView(QWidget* parent = nullptr);
    ~VXOutlineDisclosureView() override;

    const QString& imageName() const { return imageName_; }
    void setImageName(const QString& name);
    const QImage& image() const { return image_; }
    void setImage(const QImage& image);

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded) { setExpanded(expanded, true); }
    void setExpanded(bool expanded, bool animated);

    bool expandable() const { return expandable_; }
    void setExpandable(bool expandable);
    // The image's opacity (1, or 0.5 while not expandable).
    double imageOpacity() const { return imageOpacity_; }

    // The angle on screen now, in model degrees (0 collapsed, -90 expanded).
    double currentAngle() const { return angle_; }
    // The running turn, for tests to step (null before the first animated set).
    QVariantAnimation* turnAnimation() const { return animation_; }

protected:
    void drawRect(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString imageName_;
    QImage image_;
    bool expanded_ = false;
    bool expandable_ = true;
    double imageOpacity_ = 1.0;
    double angle_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace vx::ui
