// The main window around its canvas: the backdrop chosen in the View menu,
// the right-click on and beside the picture, the brush popover the brush bar's
// drop-down and a right-click on the picture open, the canvas's brush cursor,
// and the side panel's toggle.
#include "app/VXDocument.h"
#include "app/window/VXBrushBar.h"
#include "app/window/VXHelpMenu.h"
#include "app/window/VXMainWindowController.h"
#include "app/window/VXTipsWindowController.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/qt/QtLocalization.h"
#include "ui/canvas/VXImageViewWidget.h"
#include "ui/canvas/VXPreviewView.h"
#include "ui/panels/brush/VXBrushContextController.h"
#include "ui/panels/brush/VXBrushControlController.h"
#include "ui/panels/presets/VXPresetCollectionController.h"
#include "ui/toolkit/artwork/SkinProvider.h"
#include "ui/toolkit/buttons/VXButton.h"

#include "ui/toolkit/backdrops/VXDropView.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {


QImage backgroundImage(const std::string& name) {
    auto skins = vx::ui::SkinProvider::shared();
    return skins ? skins->image(name) : QImage();
}

// The popover's frame less its margins (the tongue and the shadow): a click
// there is still a click beside it.
constexpr int kPopoverInsetX = 26, kPopoverInsetY = 20;
// From the point the popover is opened at to its top-left corner.
constexpr int kPopoverOffsetX = 26, kPopoverOffsetY = 20;
// The drop-down button opens the popover this far left of itself, so that it centres on it.
constexpr int kPopoverButtonOffset = 104;

}  // namespace

// Where the last press on either canvas happened on the screen (the canvas
// reports a right-click in its own points, the menus open at screen
// positions); also the side-panel button's target.
class CanvasPressRecorder final : public QObject {
public:
    QPoint lastPress;
    std::function<void()> toggleRightView;
    void rightPanelTogglePushed(vx::ui::VXAbstractButton*) {
        if (toggleRightView) toggleRightView();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            lastPress = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        return false;
    }
};

// While the brush popover shows: left and right presses anywhere in the
// program close it, as a popover closes on an outside click.
class BrushPopoverMonitor final : public QObject {
public:
    BrushPopoverMonitor(QWidget* popover, QWidget* removingView, std::function<void()> close)
        : popover_(popover), removingView_(removingView), close_(std::move(close)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
        if (!popover_ || !popover_->parentWidget()) return false;
        const QPoint global = mouse->globalPosition().toPoint();
        // The button that opened the popover closes it, and does not see the click.
        if (removingView_ && removingView_->isVisible() &&
            QRect(removingView_->mapToGlobal(QPoint(0, 0)), removingView_->size()).contains(global)) {
            close();
            return true;
        }
        const QRect inner = popover_->geometry().adjusted(kPopoverInsetX, kPopoverInsetY, -kPopoverInsetX, -kPopoverInsetY);
        if (!inner.contains(popover_->parentWidget()->mapFromGlobal(global))) close();
        return false;
    }

private:
    void close() {
        auto close = close_;
        if (close) close();
    }
    QPointer<QWidget> popover_;
    QPointer<QWidget> removingView_;
    std::function<void()> close_;
};

// --- Set-up ------------------------------------------------------------------

void VXMainWindowController::configureCanvasWiring(QHBoxLayout* topLayout) {
    auto* recorder = new CanvasPressRecorder;
    canvasPressRecorder_.reset(recorder);
    std::weak_ptr<bool> alive = alive_;

    // The side panel's toggle at the top bar's right end.
    recorder->toggleRightView = [this, alive] {
        if (!alive.expired()) toggleRightView();
    };
    rightPanelToggleButton_ = new vx::ui::VXButton(topBar_);
    rightPanelToggleButton_->setObjectName("rightPanelToggleButton");
    rightPanelToggleButton_->setImageNames("panel_filters", "panel_filters");
    rightPanelToggleButton_->setFixedSize(20, 20);
    rightPanelToggleButton_->setToolTipText(vx::localized("Show or hide the side panel"));
    rightPanelToggleButton_->setTarget(recorder);
    rightPanelToggleButton_->setAction(
        vx::ui::VXSelector<vx::ui::VXAbstractButton>::of(&CanvasPressRecorder::rightPanelTogglePushed));
    topLayout->addWidget(rightPanelToggleButton_, 0, Qt::AlignVCenter);

    // The backdrop the user chose last.
    selectBackground(nullptr);
    createBackgroundSelectionMenu();
    addStylesAndTipsItems();
    preview_->mainCanvas().installEventFilter(recorder);
    preview_->compareCanvas().installEventFilter(recorder);
    if (QWidget* gl = preview_->mainCanvas().glSurface()) gl->installEventFilter(recorder);
    if (QWidget* gl = preview_->compareCanvas().glSurface()) gl->installEventFilter(recorder);

    auto& preview = preview_->controller();
    preview.setBackgroundClickCallback([this, alive, recorder](const vx::canvas::CanvasPointerEvent&, bool inside) {
        if (!alive.expired()) backgroundClicked(inside, recorder->lastPress);
    });
    preview.setCursorCallback([this, alive]() -> vx::canvas::CanvasCursor {
        vx::canvas::CanvasCursor cursor{"arrow", {}};
        if (alive.expired() || !brushBar_) return cursor;
        const bool adjusting = (brushContext_ && brushContext_->isAdjusting()) || brushBar_->isAdjusting();
        cursor.drawn = brushBar_->brushCursor(adjusting);
        return cursor;
    });
}

void VXMainWindowController::installBrushBarWiring() {
    if (!brushBar_) return;
    std::weak_ptr<bool> alive = alive_;
    brushBar_->setDropdownAction([this, alive](QWidget* button) {
        if (!alive.expired()) showBrushContextMenuFromButton(button);
    });
    // A popover made for another bar edits nothing the window shows.
    if (brushContext_ && brushContext_->brushController() != brushBar_->panelController()) {
        hideBrushContextController();
        brushContext_.reset();
    }
}

// --- View and Help items -------------------------------------------------------

void VXMainWindowController::addStylesAndTipsItems() {
    // View > Toggle Styles shows or hides the preset strip under the canvas.
    if (viewMenu_ && !menuItemWithTag(kToggleStylesMenuItemTag)) {
        QAction* styles = addMenuItem(viewMenu_, vx::localized("Toggle Styles"), "toggleStyles:", kToggleStylesMenuItemTag);
        styles->setCheckable(true);
        styles->setChecked(true);
        registerMenuCommand("toggleStyles:", [this] { toggleStyles(); });
        updateKeyEquivalentForToggleStylesMenuItem();
    }
    // Help > Tips shows the welcome window's tour over this window.
    QMenu* help = VXHelpMenu::helpMenu(window_->menuBar());
    if (!help) return;
    for (QAction* item : help->actions())
        if (item->property(VXHelpMenu::kTagProperty).toLongLong() == kTipsMenuItemTag) return;
    QAction* before = nullptr;
    for (QAction* item : help->actions())
        if (item->isSeparator()) {
            before = item;
            break;
        }
    auto* tips = new QAction(vx::localized("Tips"), help);
    tips->setObjectName("tipsMenuItem");
    tips->setProperty(VXHelpMenu::kTagProperty, QVariant::fromValue<qlonglong>(kTipsMenuItemTag));
    help->insertAction(before, tips);
    std::weak_ptr<bool> alive = alive_;
    QObject::connect(tips, &QAction::triggered, tips, [this, alive] {
        if (!alive.expired()) showTips();
    });
    // The tour is written in English only; elsewhere the item would open nothing.
    removeTipsMenuItem();
}

void VXMainWindowController::toggleStyles() {
    // Tab moves between text fields: there the key keeps doing that.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->testAttribute(Qt::WA_InputMethodEnabled)) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focus, &tab);
        return;
    }
    const bool shown = presetCollection_->isHidden();
    presetCollection_->setVisible(shown);
    if (QAction* item = menuItemWithTag(kToggleStylesMenuItemTag)) item->setChecked(shown);
}

VXTipsWindowController* VXMainWindowController::tipsWindow() const { return tipsWindow_.data(); }

QMenu* VXMainWindowController::backgroundMenu() const { return backgroundMenu_.data(); }

bool VXMainWindowController::stylesVisible() const { return !presetCollection_->isHidden(); }

void VXMainWindowController::showTips() {
    if (!tipsWindow_) {
        auto* tips = new VXTipsWindowController(nullptr);
        tips->setAttribute(Qt::WA_DeleteOnClose);
        tipsWindow_ = tips;
    }
    tipsWindow_->showInWindow(window_.get());
    tipsWindow_->showTips();
}

// --- Backgrounds ---------------------------------------------------------------

const std::vector<std::string>& VXMainWindowController::backgroundNames() {
    static const std::vector<std::string> names = {"back_dark_grey", "back_grey", "back_medium_grey", "back_light_grey"};
    return names;
}

const QStringList& VXMainWindowController::localizedBackgroundNames() {
    static const QStringList titles = {vx::localized("Dark"), vx::localized("Dark Gray"), vx::localized("Gray"), vx::localized("Light Gray")};
    return titles;
}

QMenu* VXMainWindowController::makeBackgroundSelectionMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("backgroundMenu");
    const auto& names = backgroundNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        QAction* item = menu->addAction(localizedBackgroundNames()[qsizetype(i)]);
        item->setData(QString::fromStdString(names[i]));
        item->setCheckable(true);
        item->setChecked(names[i] == backgroundName_);
        // The swatch: the whole pattern drawn into 20 x 20 points.
        QPixmap swatch(20, 20);
        swatch.fill(Qt::transparent);
        const QImage image = backgroundImage(names[i]);
        if (!image.isNull()) {
            QPainter painter(&swatch);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QRect(0, 0, 20, 20), image);
        }
        item->setIcon(QIcon(swatch));
        QObject::connect(item, &QAction::triggered, item, [this, item] { selectBackground(item); });
    }
    return menu;
}

void VXMainWindowController::createBackgroundSelectionMenu() {
    if (!viewMenu_) return;
    QAction* item = nullptr;
    for (QAction* action : viewMenu_->actions())
        if (action->property(VXHelpMenu::kTagProperty).toLongLong() == kBackgroundMenuItemTag) item = action;
    if (!item) {
        item = viewMenu_->addSeparator();
        item = viewMenu_->addAction(vx::localized("Background"));
        item->setProperty(VXHelpMenu::kTagProperty, QVariant::fromValue<qlonglong>(kBackgroundMenuItemTag));
    }
    QMenu* old = item->menu();
    backgroundSubmenu_ = makeBackgroundSelectionMenu(viewMenu_);
    backgroundSubmenu_->setTitle(vx::localized("Background"));
    item->setMenu(backgroundSubmenu_);
    delete old;
}

void VXMainWindowController::selectBackground(QAction* sender) {
    std::string name;
    if (sender) name = sender->data().toString().toStdString();
    auto defaults = vx::UserDefaults::standard();
    if (name.empty()) {
        const vx::Value stored = defaults->objectForKey(kBackgroundNameKey);
        if (const std::string* s = stored.string()) name = *s;
    }
    const auto& names = backgroundNames();
    // A stored name from another version that names no background falls back.
    if (std::find(names.begin(), names.end(), name) == names.end()) name = kDefaultBackgroundName;
    defaults->setObjectForKey(vx::Value(name), kBackgroundNameKey);
    defaults->synchronize();
    backgroundName_ = name;
    const QImage image = backgroundImage(name);
    preview_->setCanvasBackground(image.isNull() ? QBrush(QColor(38, 38, 38)) : QBrush(image));
    if (backgroundSubmenu_)
        for (QAction* item : backgroundSubmenu_->actions()) item->setChecked(item->data().toString().toStdString() == name);
}

// --- Right-click ---------------------------------------------------------------------

void VXMainWindowController::backgroundClicked(bool insidePicture, QPoint globalPosition) {
    if (insidePicture) {
        if (isBrushBarVisible() && !isGradientModeEnabled())
            showBrushContextControllerAtPoint(window_->mapFromGlobal(globalPosition), nullptr);
        return;
    }
    if (backgroundMenu_) backgroundMenu_->close();
    QMenu* menu = makeBackgroundSelectionMenu(window_.get());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    backgroundMenu_ = menu;
    menu->popup(globalPosition);
}

// --- Brush popover -------------------------------------------------------------------

vx::ui::VXBrushContextController* VXMainWindowController::brushContextController() {
    vx::ui::VXBrushControlController* bar = brushBar_ ? brushBar_->panelController() : nullptr;
    if (!bar) return nullptr;
    if (!brushContext_) {
        brushContext_ = std::make_unique<vx::ui::VXBrushContextController>();
        brushContext_->setBrushController(bar);
    }
    return brushContext_.get();
}

void VXMainWindowController::showBrushContextControllerAtPoint(QPoint windowPoint, QWidget* removingView) {
    auto* popover = brushContextController();
    if (!popover) return;
    hideBrushContextController();
    QWidget* view = popover->view();
    popover->validateSliderValues();
    popover->setNeedShowsTongue(removingView != nullptr);
    const QPoint p = preview_->mapFrom(window_.get(), windowPoint);
    QPoint origin(p.x() - kPopoverOffsetX, p.y() - kPopoverOffsetY);
    // Kept inside the canvas on both axes.
    origin.setX(std::max(0, std::min(origin.x(), preview_->width() - view->width())));
    origin.setY(std::max(0, std::min(origin.y(), preview_->height() - view->height())));
    // The bars sit under the canvas: a popover opened by one points down at its button.
    if (removingView) {
        if (auto* drop = popover->dropView()) {
            const QPoint button = preview_->mapFromGlobal(removingView->mapToGlobal(QPoint(removingView->width() / 2, 0)));
            if (button.y() >= origin.y() + view->height()) {
                // Held inside the canvas, the popover may not centre on the
                // button: the tongue goes to the third the button is under.
                const int at = button.x() - origin.x();
                drop->setTonguePositionFlag(at < view->width() / 3       ? vx::ui::VXDropView::kTongueOnBottomLeft
                                            : at > 2 * view->width() / 3 ? vx::ui::VXDropView::kTongueOnBottomRight
                                                                         : vx::ui::VXDropView::kTongueOnBottomCenter);
                drop->update();
            }
        }
    }
    view->setParent(preview_);
    view->move(origin);
    view->show();
    view->raise();
    auto* monitor = new BrushPopoverMonitor(view, removingView, [this] { hideBrushContextController(); });
    brushContextMonitor_.reset(monitor);
    qApp->installEventFilter(monitor);
}

void VXMainWindowController::showBrushContextMenuFromButton(QWidget* button) {
    if (!button) return;
    const QPoint origin = button->mapTo(window_.get(), QPoint(0, 0));
    showBrushContextControllerAtPoint(QPoint(origin.x() - kPopoverButtonOffset, origin.y()), button);
}

bool VXMainWindowController::isBrushContextControllerShown() const {
    return brushContext_ && brushContext_->isViewLoaded() && brushContext_->view()->parentWidget() &&
           brushContext_->view()->isVisible();
}

void VXMainWindowController::hideBrushContextController() {
    if (brushContextMonitor_) {
        qApp->removeEventFilter(brushContextMonitor_.get());
        // The monitor may be the caller: it goes once the event is done.
        brushContextMonitor_.release()->deleteLater();
    }
    if (brushContext_ && brushContext_->isViewLoaded()) {
        QWidget* view = brushContext_->view();
        view->hide();
        view->setParent(nullptr);
    }
}

// --- Side panel ------------------------------------------------------------------------

void VXMainWindowController::setRightViewVisible(bool visible, bool /*animated*/) {
    rightBarVisible_ = visible;
    const char* image = visible ? "panel_filters" : "panel_filters_off";
    if (rightPanelToggleButton_) rightPanelToggleButton_->setImageNames(image, image);
    // The canvas takes the room the panel leaves.
    sidePanelSlot_->setVisible(visible);
}

void VXMainWindowController::toggleRightView() { setRightViewVisible(!rightBarVisible_, true); }

// --- Window size -----------------------------------------------------------------------

QSize VXMainWindowController::initialWindowSize(QSize available) {
    // The preferred size, trimmed to the screen's free area with a margin for
    // the window's frame; never above the area, whatever the minimum.
    const QSize preferred(1280, 800);
    const int margin = 40;
    QSize size = preferred.boundedTo(available - QSize(margin, margin));
    if (available.isValid()) size = size.boundedTo(available);
    return size.expandedTo(QSize(1, 1));
}
