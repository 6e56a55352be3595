#pragma once
// A separator row showing a pictogram beside its title, without lines. 28 points high.

#include "ui/panels/adjust/VXSepparatorCellView.h"

namespace vx::ui {

class VXPicWithTitleSeparatorCellView : public VXSepparatorCellView {
public:
    static constexpr const char* kClassName = "VXPicWithTitleSeparatorCellView";
    static constexpr int kCellHeight = 28;

    static std::unique_ptr<VXPicWithTitleSeparatorCellView> makeCell();
    explicit VXPicWithTitleSeparatorCellView(QWidget* parent = nullptr);

    const QString& pictogramImageName() const { return pictogramImageName_; }
    void setPictogramImageName(const QString& name) { pictogramImageName_ = name; }

protected:
    void drawRect(QPainter& painter) override;

private:
    QString pictogramImageName_;
};

}  // namespace vx::ui
