#pragma once
// An item that shows one preset group's picture with a selection colour
// behind it: the accent colour when selected, clear otherwise.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace vx::ui {

class VXPresetGroupCellController : public QWidget {
public:
    explicit VXPresetGroupCellController(QImage image = {}, QWidget* parent = nullptr);

    const QImage& representedObject() const { return image_; }
    void setRepresentedObject(const QImage& image);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void updateSelection();
    QColor selectionColor() const { return selectionColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    bool selected_ = false;
    QColor selectionColor_ = Qt::transparent;
};

}  // namespace vx::ui
