#pragma once
// One row of the layers panel: the check box that takes the layer in or out
// of rendering, the layer's name (edited in place after a double click, one
// undo step per rename), the opacity slider (one undo step per gesture) and
// the thumbnail of the layer's mask.

#include "platform/NotificationCenter.h"
#include "platform/Observable.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class VXLayer;
class VXLayerController;

namespace vx::ui {

class LocalEventMonitor;
class VXAbstractButton;
class VXButton;
class VXSlider;

class VXLayerTableCellView : public QWidget {
public:
    static constexpr int kHeight = 44;

    explicit VXLayerTableCellView(QWidget* parent = nullptr);
    ~VXLayerTableCellView() override;

    // The layer stack whose orientation and crop the mask thumbnail follows.
    void setLayerController(std::weak_ptr<VXLayerController> controller) { layerController_ = std::move(controller); }

    const std::shared_ptr<VXLayer>& cellLayer() const { return cellLayer_; }
    void setCellLayer(std::shared_ptr<VXLayer> layer);
    bool canDisableLayer() const { return canDisableLayer_; }
    void setCanDisableLayer(bool can);
    bool cellEnabled() const { return enabled_; }
    void setCellEnabled(bool enabled);
    bool active() const { return active_; }
    void setActive(bool active);

    VXSlider* slider() const { return slider_; }
    VXButton* checkBox() const { return checkBox_; }
    QLabel* textField() const { return textField_; }
    QLineEdit* editTextField() const { return editTextField_; }
    QLabel* imageView() const { return imageView_; }
    bool isEditing() const;

    void maskUpdate();
    void checkboxPushed(VXAbstractButton* sender);
    void sliderChanged(VXSlider* slider);
    void validateSliderValue(const vx::Notification& notification);
    void setEditingEnabled(bool enabled);
    // Return or focus loss in the editor: false keeps editing (an empty name).
    bool textShouldEndEditing();
    // Renames the layer as one undo step; undo and redo swap the names back.
    static void setLayerName(const std::shared_ptr<VXLayer>& layer, const std::string& name);
    // Degrees the mask thumbnail turns for an orientation (3, 6, 8; else 0).
    static double rotationForOrientation(int orientation);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void unsubscribeMask();
    void subscribeMask();
    void layoutCell();

    std::shared_ptr<VXLayer> cellLayer_;
    std::weak_ptr<VXLayerController> layerController_;
    bool canDisableLayer_ = false;
    bool enabled_ = true;
    bool active_ = true;
    VXSlider* slider_ = nullptr;
    VXButton* checkBox_ = nullptr;
    QLabel* textField_ = nullptr;
    QLineEdit* editTextField_ = nullptr;
    QLabel* imageView_ = nullptr;
    std::unique_ptr<LocalEventMonitor> monitor_;
    vx::ObservationToken maskKeyToken_, nameToken_;
    vx::ObserverToken maskToken_, orientationToken_, cropToken_, opacityToken_;
};

}  // namespace vx::ui
