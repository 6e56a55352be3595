#pragma once
// The header of the final group (the layer's opacity): an icon beside the
// title, no check box, and it always reads as checked.

#include "ui/panels/adjust/VXOutlineHeaderView.h"

class QLabel;

namespace vx::ui {

class VXOutlineHeaderWithIcon : public VXOutlineHeaderView {
public:
    static constexpr const char* kClassName = "VXOutlineHeaderWithIcon";

    static std::unique_ptr<VXOutlineHeaderWithIcon> makeCell();
    explicit VXOutlineHeaderWithIcon(QWidget* parent = nullptr);

    const QImage& iconImage() const { return iconImage_; }
    void setIconImage(const QImage& image);
    bool checked() const override { return true; }
    QColor textColorGroupHasChanges() const override { return textColourDefault(); }
    QColor textColorGroupHasChangesMouseOver() const override { return QColor(Qt::white); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage iconImage_;
    QLabel* iconImageView_ = nullptr;
};

}  // namespace vx::ui
