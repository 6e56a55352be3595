/*
 * Shows one layer and writes the user's edits back to it. setCellLayer fills the controls and
 * subscribes to the layer's name and mask, so later changes in the model reach the row through
 * observers, while the check box, slider and name editor call into the layer directly. The name
 * lives in two widgets of which one is shown at a time, and isEditing is read from the editor's
 * hidden state instead of a separate flag. The thumbnail also depends on the layer controller, so
 * setLayerController should come before setCellLayer.
 */
#include "ui/panels/layers/VXLayerTableCellView.h"

#include "engine/VXLayer.h"
#include "engine/VXLayerController.h"
#include "engine/VXMask.h"
#include "platform/Bitmap.h"
#include "platform/UndoManager.h"
#include "ui/toolkit/LocalEventMonitor.h"
#include "ui/toolkit/buttons/VXButton.h"
#include "ui/toolkit/slider/VXSlider.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

namespace vx::ui {

namespace {

// Copies the first byte of each pixel into an 8-bit grey image. Rows are located by bytesPerRow,
// so padding at their ends is skipped. A bitmap without data, or with components that are not 8
// bits, gives a null image.
QImage imageOf(const vx::Bitmap& bitmap) {
    QImage out(int(bitmap.width), int(bitmap.height), QImage::Format_Grayscale8);
    if (!bitmap.data || bitmap.bitsPerComponent != 8) return {};
    for (int y = 0; y < out.height(); ++y) {
        const std::uint8_t* row = bitmap.data.get() + std::size_t(y) * bitmap.bytesPerRow;
        std::uint8_t* dst = out.scanLine(y);
        // Distance in bytes between pixels: 32 bits per pixel gives 4, 8 gives 1, and the lower
        // bound of 1 covers anything below 8.
        const std::size_t step = std::max<std::size_t>(1, bitmap.bitsPerPixel / 8);
        for (int x = 0; x < out.width(); ++x) dst[x] = row[std::size_t(x) * step];
    }
    return out;
}

}  // namespace

VXLayerTableCellView::VXLayerTableCellView(QWidget* parent) : QWidget(parent) {
    resize(260, kHeight);
    checkBox_ = new VXButton(this);
    checkBox_->setBehavior(VXAbstractButton::Toggle);
    checkBox_->setTarget(this);
    checkBox_->setAction(VXSelector<VXAbstractButton>::of(&VXLayerTableCellView::checkboxPushed));
    checkBox_->setImageNames("panel_checkbox", "panel_checkbox_on");
    textField_ = new QLabel(this);
    textField_->setStyleSheet("color: rgb(220,220,220);");
    auto* shadow = new QGraphicsDropShadowEffect(textField_);
    shadow->setColor(Qt::black);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    textField_->setGraphicsEffect(shadow);
    editTextField_ = new QLineEdit(this);
    editTextField_->setFont(textField_->font());
    editTextField_->setFocusPolicy(Qt::StrongFocus);
    editTextField_->hide();
    editTextField_->installEventFilter(this);
    connect(editTextField_, &QLineEdit::returnPressed, this, [this] { textShouldEndEditing(); });
    slider_ = new VXSlider(this);
    slider_->setTarget(VXAction<VXSlider>::block([this](VXSlider* s) { sliderChanged(s); }));
    slider_->setMinValue(0);
    slider_->setMaxValue(100);
    slider_->setDefaultValue(100);
    slider_->setValue(100);
    slider_->setShowsPlusSign(false);
    slider_->setShowGrade(false);
    slider_->setLabel(QStringLiteral("Opacity"));
    slider_->maximizeSliderRange();
    imageView_ = new QLabel(this);
    imageView_->setStyleSheet("background: black; border: 1px solid rgb(20,20,20);");
    imageView_->setAlignment(Qt::AlignCenter);
    auto& center = vx::NotificationCenter::defaultCenter();
    // Only its own stack's turns and crops change the thumbnail (another
    // stack's, such as the next photograph's while it loads, do not).
    auto ownStack = [this](const vx::Notification& n) {
        // The observers are registered for any sender, so the controller is compared at delivery.
        // It can therefore be replaced later without registering again.
        if (auto controller = layerController_.lock(); controller && n.object == controller.get()) maskUpdate();
    };
    orientationToken_ =
        vx::ObserverToken(center.addObserver(VXLayerControllerDidChangeOrientationNotification, nullptr, ownStack));
    cropToken_ =
        vx::ObserverToken(center.addObserver(VXLayerControllerNewCroppedImageIsSetNotification, nullptr, ownStack));
    opacityToken_ = vx::ObserverToken(center.addObserver(
        kVXLayerDidChangeOpacityNotification, nullptr, [this](const vx::Notification& n) { validateSliderValue(n); }));
    // A double click on the name edits it; a click anywhere else ends editing.
    monitor_ = std::make_unique<LocalEventMonitor>(
        LocalEventMonitor::maskOf(LocalEventMonitor::LeftMouseDown), [this](QObject* receiver, QEvent* event) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* widget = qobject_cast<QWidget*>(receiver);
            if (!widget || !isVisible()) return true;
            const QPoint p = mapFromGlobal(mouse->globalPosition().toPoint());
            // Either the label or the editor occupies the name's place, so the hit test uses
            // whichever is showing. The widget must also belong to this row, or a click in another
            // window lying over the name would count.
            const bool onName = (textField_->isVisible() ? textField_->geometry() : editTextField_->geometry()).contains(p) &&
                                (widget == this || isAncestorOf(widget));
            if (onName) {
                if (event->type() == QEvent::MouseButtonDblClick) setEditingEnabled(true);
            } else if (isEditing()) {
                // Leaving the editor by a click commits what it holds.
                if (!textShouldEndEditing()) setEditingEnabled(false);
            }
            return true;
        });
    layoutCell();
}

VXLayerTableCellView::~VXLayerTableCellView() {
    // The monitor's callback uses the child widgets and the layer, so it goes before anything else
    // is taken down.
    monitor_.reset();
    unsubscribeMask();
}

void VXLayerTableCellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCell();
}

void VXLayerTableCellView::layoutCell() {
    const int w = width();
    checkBox_->setGeometry(8, 6, 14, 14);
    textField_->setGeometry(28, 3, w - 80, 20);
    // The editor is slightly larger than the label to make room for its frame: at a width of 260
    // the label is 180 by 20 at (28, 3) and the editor 182 by 22 at (26, 2).
    editTextField_->setGeometry(textField_->geometry().adjusted(-2, -1, 0, 1));
    slider_->setGeometry(24, 22, w - 76, 20);
    imageView_->setGeometry(w - 46, 5, 36, 34);
}

void VXLayerTableCellView::setCellLayer(std::shared_ptr<VXLayer> layer) {
    // Setting the same layer again refreshes nothing. A caller that needs a refresh has to set
    // null first, as the panel does when it reloads its table.
    if (layer == cellLayer_) return;
    // An edit in progress belongs to the old layer: it ends without a rename.
    if (isEditing()) {
        // With the label's text back in the editor, a commit set off by the loss of focus would
        // find no difference and rename nothing.
        editTextField_->setText(textField_->text());
        setEditingEnabled(false);
    }
    unsubscribeMask();
    cellLayer_ = std::move(layer);
    if (cellLayer_) {
        slider_->setValue(cellLayer_->opacity());
        textField_->setText(QString::fromStdString(cellLayer_->name()));
        editTextField_->setText(textField_->text());
        checkBox_->setPushed(cellLayer_->enabled());
        subscribeMask();
    } else {
        textField_->clear();
        editTextField_->clear();
    }
    maskUpdate();
}

void VXLayerTableCellView::subscribeMask() {
    if (!cellLayer_) return;
    std::weak_ptr<VXLayer> weak = cellLayer_;
    // Follows the mask the layer has now. The observer is bound to one mask object, so it has to
    // be moved whenever the layer gets another mask; the old token is dropped first, which leaves
    // no observer when there is no mask.
    auto watchMask = [this]() {
        maskToken_.reset();
        if (auto mask = cellLayer_ ? cellLayer_->currentMask() : nullptr)
            maskToken_ = vx::ObserverToken(vx::NotificationCenter::defaultCenter().addObserver(
                VXMaskDidChangeNotification, mask.get(), [this](const vx::Notification&) { maskUpdate(); }));
    };
    maskKeyToken_ = cellLayer_->observe(VXLayer::kMaskKey, [this, watchMask](std::string_view) {
        // The observer moves to the new mask before the thumbnail is drawn, so changes made to
        // that mask from here on are seen.
        watchMask();
        maskUpdate();
    });
    nameToken_ = cellLayer_->observe("name", [this](std::string_view) {
        if (!cellLayer_) return;
        textField_->setText(QString::fromStdString(cellLayer_->name()));
        // A rename from elsewhere, such as an undo, updates the label but leaves text being typed
        // alone.
        if (!isEditing()) editTextField_->setText(textField_->text());
    });
    watchMask();
}

void VXLayerTableCellView::unsubscribeMask() {
    maskKeyToken_.reset();
    nameToken_.reset();
    maskToken_.reset();
}

double VXLayerTableCellView::rotationForOrientation(int orientation) {
    switch (orientation) {
    case 3: return 180;
    case 6: return 270;
    case 8: return 90;
    default: return 0;
    }
}

void VXLayerTableCellView::maskUpdate() {
    auto mask = cellLayer_ ? cellLayer_->currentMask() : nullptr;
    if (!mask) {
        imageView_->clear();
        return;
    }
    auto controller = layerController_.lock();
    // Without a controller the thumbnail is drawn unturned and uncropped.
    const double rotation = controller ? rotationForOrientation(controller->orientation()) : 0;
    auto crop = controller ? controller->cropDescription() : nullptr;
    // Leaves out the 1-pixel border on each side: the 36 by 34 view gets a 34 by 32 snapshot.
    const QSize size = imageView_->size() - QSize(2, 2);
    auto bitmap = mask->snapshotScaledToSize(vx::Size(size.width(), size.height()), rotation, crop.get());
    if (!bitmap) {
        imageView_->clear();
        return;
    }
    imageView_->setPixmap(QPixmap::fromImage(imageOf(*bitmap)));
}

void VXLayerTableCellView::checkboxPushed(VXAbstractButton*) {
    if (cellLayer_) cellLayer_->setEnabled(checkBox_->pushed());
}

void VXLayerTableCellView::sliderChanged(VXSlider* slider) {
    if (!cellLayer_ || !slider) return;
    // Only the first change of a gesture is undoable: one gesture, one undo step.
    cellLayer_->setOpacity(float(slider->value()), slider->state() == VXSliderGestureState::ChangeBegins);
}

void VXLayerTableCellView::validateSliderValue(const vx::Notification& notification) {
    // The notification is observed for all layers, so those of other rows are dropped here.
    if (!cellLayer_ || notification.object != cellLayer_.get()) return;
    // During a gesture the slider is the source of the value, and writing the layer's opacity back
    // would interfere with the drag.
    if (slider_->state() == VXSliderGestureState::Idle) slider_->setValue(cellLayer_->opacity());
}

void VXLayerTableCellView::setCellEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    slider_->setSliderEnabled(enabled);
    textField_->setEnabled(enabled);
    imageView_->setEnabled(enabled);
    // The check box depends on both this flag and canDisableLayer_, so it is worked out again with
    // the stored value.
    setCanDisableLayer(canDisableLayer_);
}

void VXLayerTableCellView::setCanDisableLayer(bool can) {
    canDisableLayer_ = can;
    checkBox_->setButtonEnabled(can && enabled_);
}

void VXLayerTableCellView::setActive(bool active) {
    active_ = active;
    checkBox_->setPushed(active);
    // An inactive row's controls ignore the mouse: the click selects the row.
    for (QWidget* w : {static_cast<QWidget*>(checkBox_), static_cast<QWidget*>(slider_),
                       static_cast<QWidget*>(textField_), static_cast<QWidget*>(imageView_)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents, !active);
}

// Asks isHidden and not isVisible, so the answer stays right while the row or its window is not on
// screen.
bool VXLayerTableCellView::isEditing() const { return !editTextField_->isHidden(); }

void VXLayerTableCellView::setEditingEnabled(bool enabled) {
    if (enabled) {
        // A hidden label means editing is already under way; starting again would replace the
        // typed text with the old name.
        if (textField_->isHidden() || !cellLayer_) return;
        textField_->hide();
        editTextField_->setText(textField_->text());
        editTextField_->show();
        editTextField_->selectAll();
        editTextField_->setFocus(Qt::OtherFocusReason);
        editTextField_->setReadOnly(false);
        return;
    }
    textField_->show();
    editTextField_->hide();
    editTextField_->clearFocus();
    editTextField_->setReadOnly(true);
}

bool VXLayerTableCellView::textShouldEndEditing() {
    if (!isEditing()) return true;
    const QString name = editTextField_->text();
    if (name.isEmpty()) return false;
    // The label still holds the name from before the edit, so an unchanged text closes the editor
    // without adding an undo step.
    if (cellLayer_ && name != textField_->text()) setLayerName(cellLayer_, name.toStdString());
    setEditingEnabled(false);
    return true;
}

// Registers the way back before renaming. Undo calls this method again, which registers the name
// it replaces and so provides redo: after "Sky" becomes "Sea", undo restores "Sky" and records
// "Sea". The name observer then updates the row's label.
void VXLayerTableCellView::setLayerName(const std::shared_ptr<VXLayer>& layer, const std::string& name) {
    if (!layer) return;
    const std::string old = layer->name();
    if (auto* undo = vx::currentUndoManager())
        undo->registerUndo<VXLayer>(layer, [old](VXLayer& l) {
            setLayerName(std::static_pointer_cast<VXLayer>(l.shared_from_this()), old);
        });
    layer->setName(name);
}

bool VXLayerTableCellView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editTextField_ && event->type() == QEvent::FocusOut && isEditing()) {
        // Focus leaving the editor commits; an empty name gives the old one back.
        if (!textShouldEndEditing()) {
            editTextField_->setText(textField_->text());
            setEditingEnabled(false);
        }
    }
    // The event goes on to the base in either case, so the line edit still handles its own loss of
    // focus.
    return QWidget::eventFilter(watched, event);
}

}  // namespace vx::ui
