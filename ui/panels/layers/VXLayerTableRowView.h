#pragma once
// The row behind a layer cell: its background, its selection frame and the
// separator under it. A click selects the row (through the panel); a
// Control-click opens the row's menu as a right click does; a press that
// moves starts dragging the row.

#include "ui/toolkit/VXView.h"

#include <QPoint>

#include <functional>

class QMenu;

namespace vx::ui {

class VXLayerTableCellView;

class VXLayerTableRowView : public VXView {
public:
    explicit VXLayerTableRowView(QWidget* parent = nullptr);

    bool drawsSeparator() const { return drawsSeparator_; }
    void setDrawsSeparator(bool draws) { drawsSeparator_ = draws; update(); }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; update(); }
    VXLayerTableCellView* cell() const { return cell_; }
    void setCell(VXLayerTableCellView* cell);
    QMenu* rowMenu() const { return menu_; }
    void setRowMenu(QMenu* menu);

    void setClickHandler(std::function<void()> h) { click_ = std::move(h); }
    void setDragHandler(std::function<void()> h) { drag_ = std::move(h); }
    // Opens the row menu (a right click, or a Control-click); tests read what opened.
    void setMenuHandler(std::function<void(QMenu*)> h) { menuHandler_ = std::move(h); }

    static QColor backgroundColor() { return QColor(48, 48, 48); }
    static QColor selectionColor() { return QColor(65, 65, 65); }
    static QColor selectionFrameColor() { return QColor(201, 174, 110); }

protected:
    void drawRect(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openMenu(QPoint global);

    bool drawsSeparator_ = false;
    bool selected_ = false;
    VXLayerTableCellView* cell_ = nullptr;
    QMenu* menu_ = nullptr;
    QPoint pressAt_;
    bool pressed_ = false;
    std::function<void()> click_, drag_;
    std::function<void(QMenu*)> menuHandler_;
};

}  // namespace vx::ui
