#pragma once
// One item of the preset grid: the preset rendered on the current photo, its
// name, the favourite star and, on the selected item under the pointer, the
// amount slider. User presets carry the context menu of the preset commands.
// The thumbnail comes from the delegate (the grid).
//
// Main thread only.

#include "platform/NotificationCenter.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QSlider;
class VXPreset;
class VXPresetManager;

namespace vx::ui {

class VXAbstractButton;
class VXBackgroundView;
class VXButton;
class VXPresetCellController;

class VXPresetCellControllerDelegate {
public:
    virtual ~VXPresetCellControllerDelegate() = default;
    // Delivers the item's thumbnail at once, later, or never.
    virtual void generatePreviewForCell(VXPresetCellController* cell, std::function<void(const QImage&)> callback) = 0;
    virtual bool canGeneratePreviewForCell(VXPresetCellController* cell) = 0;
};

class VXPresetCellController : public QWidget {
public:
    static constexpr int kItemWidth = 128;
    static constexpr int kItemHeight = 112;
    static constexpr int kThumbnailWidth = 120;
    static constexpr int kThumbnailHeight = 80;
    // Errors of the update command.
    static constexpr const char* kErrorDomain = "com.veltrix.quenara";

    // The preset creation panel asking for a new name: (window, title, text,
    // OK title, done(cancelled, name)). The panel container installs it.
    using NamePanel = std::function<void(QWidget*, const QString&, const QString&, const QString&,
                                         std::function<void(bool, const QString&)>)>;
    static void setNamePanel(NamePanel panel);

    VXPresetCellController(std::shared_ptr<VXPreset> preset, VXPresetManager* manager, QWidget* parent = nullptr);
    ~VXPresetCellController() override;

    const std::shared_ptr<VXPreset>& preset() const { return preset_; }
    VXPresetCellControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(VXPresetCellControllerDelegate* delegate) { delegate_ = delegate; }
    // Tells the grid about a click on the item.
    void setClickHandler(std::function<void()> handler) { clicked_ = std::move(handler); }

    // The thumbnail's size in device pixels.
    QSize previewSize() const;
    static QSize previewSizeForScale(double scale);
    void refresh();
    // No picture until the delegate gives the next one.
    void clearThumbnail();
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void updateSelection();
    void mouseEntered();
    void mouseExited();
    void toggleFavorite(VXAbstractButton* button);
    void amountSliderDidChangeValue();
    void validateSlider();
    QMenu* contextMenu() const { return menu_; }
    void itemSelected(const QString& title);

    const QImage& thumbnail() const { return thumbnail_; }
    double thumbnailAlpha() const { return thumbnailAlpha_; }
    QColor selectionColor() const;
    bool isSliderShown() const;
    QSlider* amountSlider() const { return slider_; }
    VXButton* favoriteButton() const { return star_; }
    QLabel* textField() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void prepareContextMenu();
    void rename();
    void updateStar();

    std::shared_ptr<VXPreset> preset_;
    VXPresetManager* manager_;
    VXPresetCellControllerDelegate* delegate_ = nullptr;
    std::function<void()> clicked_;
    bool selected_ = false;
    bool sliderDragging_ = false;
    QImage thumbnail_;
    double thumbnailAlpha_ = 0;
    QLabel* name_ = nullptr;
    VXButton* star_ = nullptr;
    QSlider* slider_ = nullptr;
    QPointer<QMenu> menu_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    vx::ObserverToken opacityObserver_, layerObserver_;
};

}  // namespace vx::ui
