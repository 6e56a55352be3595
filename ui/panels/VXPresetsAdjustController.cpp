#include "ui/panels/VXPresetsAdjustController.h"

#include "engine/VXLayerController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtLocalization.h"
#include "ui/panels/VXLayersSeparatorView.h"
#include "ui/panels/adjust/VXAdjustController.h"
#include "ui/panels/layers/VXLayersViewController.h"
#include "ui/toolkit/buttons/VXButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vx::ui {

namespace {

// Over the panel while user input is off: takes every click, shows the panel dimmed.
class DisabledCover : public QWidget {
public:
    explicit DisabledCover(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 90));
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
};

class TabButton : public VXButton {
public:
    TabButton(const QString& title, std::function<void()> pushed, QWidget* parent)
        : VXButton(parent), pushed_(std::move(pushed)) {
        setTitle(title);
        setThreePartNames("tab_default", "tab_default_on");
        setTarget(this);
        setAction(VXSelector<VXAbstractButton>::of(&TabButton::onPush));
    }
    void onPush(VXAbstractButton*) {
        if (pushed_) pushed_();
    }

private:
    std::function<void()> pushed_;
};

}  // namespace

VXPresetsAdjustController::VXPresetsAdjustController(QWidget* parent) : QWidget(parent) {
    setObjectName("VXPresetsAdjustController");
    resize(260, 700);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(40, 40, 40));
    setPalette(pal);
    contentView_ = new QWidget(this);
    tabBar_ = new QWidget(contentView_);
    presetsTabButton_ = new TabButton(vx::localized("Presets"), [this] { setPresetsMode(); }, tabBar_);
    adjustTabButton_ = new TabButton(vx::localized("Adjust"), [this] { setAdjustMode(); }, tabBar_);
    tabSeparator_ = new VXLayersSeparatorView(contentView_);
    tabView_ = new QStackedWidget(contentView_);
    presetsTab_ = new QWidget;
    adjustTab_ = new QWidget;
    tabView_->addWidget(presetsTab_);
    tabView_->addWidget(adjustTab_);
    for (QWidget* tab : {presetsTab_, adjustTab_}) {
        auto* layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The adjust outline takes tab 1 (it is made here, on loading).
    adjustTab_->layout()->addWidget(adjustController());
    const auto stored = vx::UserDefaults::standard() ? vx::UserDefaults::standard()->objectForKey(kLastTabKey)
                                                     : vx::Value();
    const std::int64_t last = stored.isNull() ? 0 : stored.toInt64(-1);
    if (last == 1)
        setAdjustMode();
    else if (last == 0)
        setPresetsMode();
    // The document's layers sit under the tabs; the panel reports when its height changes.
    QWidget* layers = layersViewController()->view();
    layers->setParent(contentView_);
    layers->show();
    layoutContainersAnimated(false);
    disabledInsets_ = QMargins(9, 0, 0, 0);
    disabledCover_ = new DisabledCover(this);
    disabledCover_->hide();
    layoutPanel();
}

VXPresetsAdjustController::~VXPresetsAdjustController() = default;

void VXPresetsAdjustController::setPresetsView(QWidget* view, std::function<void()> reload) {
    if (presetsView_ && presetsView_ != view) presetsView_->deleteLater();
    presetsView_ = view;
    presetsReload_ = std::move(reload);
    if (view) {
        presetsTab_->layout()->addWidget(view);
        view->show();
    }
}

VXAdjustController* VXPresetsAdjustController::adjustController() {
    if (!adjustController_) adjustController_ = new VXAdjustController;
    return adjustController_;
}

VXLayersViewController* VXPresetsAdjustController::layersViewController() {
    if (!layersViewController_) {
        layersViewController_ = std::make_unique<VXLayersViewController>();
        layersViewController_->setHeightChangeCallback([this](bool animated) { layoutContainersAnimated(animated); });
    }
    return layersViewController_.get();
}

std::shared_ptr<VXLayerController> VXPresetsAdjustController::layerController() const {
    return layersViewController_ ? layersViewController_->layerController() : nullptr;
}

void VXPresetsAdjustController::setLayerController(std::shared_ptr<VXLayerController> controller) {
    layersViewController()->setLayerController(std::move(controller));
}

void VXPresetsAdjustController::selectTab(int index) {
    if (index == tabView_->currentIndex()) return;
    tabView_->setCurrentIndex(index);
    static_cast<VXButton*>(presetsTabButton_)->setPushed(index == 0);
    static_cast<VXButton*>(adjustTabButton_)->setPushed(index == 1);
    reloadCurrentTab();
}

void VXPresetsAdjustController::selectTabAndStore(int index) {
    const bool changed = index != tabView_->currentIndex();
    tabView_->setCurrentIndex(index);
    static_cast<VXButton*>(presetsTabButton_)->setPushed(index == 0);
    static_cast<VXButton*>(adjustTabButton_)->setPushed(index == 1);
    if (changed) reloadCurrentTab();
    if (auto defaults = vx::UserDefaults::standard()) {
        defaults->setObjectForKey(vx::Value(std::int64_t(index)), kLastTabKey);
        defaults->synchronize();
    }
    vx::NotificationCenter::defaultCenter().post(kTabDidChangeNotification, this);
}

void VXPresetsAdjustController::setPresetsMode() { selectTabAndStore(0); }

void VXPresetsAdjustController::setAdjustMode() { selectTabAndStore(1); }

int VXPresetsAdjustController::selectedTabIndex() const { return tabView_->currentIndex(); }

void VXPresetsAdjustController::reloadCurrentTab() {
    if (tabView_->currentIndex() == 0) {
        if (presetsReload_) presetsReload_();
    } else if (adjustController_) {
        adjustController_->reloadOutlineViewIfNeeded();
    }
}

bool VXPresetsAdjustController::adjustersEnabled() const { return adjustersEnabled_; }

void VXPresetsAdjustController::setAdjustersEnabled(bool enabled) {
    adjustersEnabled_ = enabled;
    disabledCover_->setVisible(!enabled);
    disabledCover_->raise();
}

bool VXPresetsAdjustController::singleViewMode() { return adjustController()->singleViewMode(); }

void VXPresetsAdjustController::setSingleViewMode(bool on) { adjustController()->setSingleViewMode(on); }

bool VXPresetsAdjustController::isColorTemperatureHidden() const {
    return adjustController_ && adjustController_->isGroupHidden(kColorTemperatureGroupName);
}

void VXPresetsAdjustController::setColorTempersatureHidden(bool hidden) {
    if (hidden)
        adjustController()->hideGroupWithName(kColorTemperatureGroupName);
    else
        adjustController()->showGroupWithName(kColorTemperatureGroupName);
}

void VXPresetsAdjustController::layoutContainersAnimated(bool) {
    contentView_->setGeometry(contentView_->x(), contentView_->y(), width(), height());
    layoutPanel();
}

void VXPresetsAdjustController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContainersAnimated(false);
}

void VXPresetsAdjustController::layoutPanel() {
    if (!tabView_) return;
    const int w = contentView_->width(), h = contentView_->height();
    tabBar_->setGeometry(0, 0, w, kTabBarHeight);
    presetsTabButton_->setGeometry(10, 5, (w - 20) / 2, 22);
    adjustTabButton_->setGeometry(10 + (w - 20) / 2, 5, (w - 20) / 2, 22);
    tabSeparator_->setGeometry(0, kTabBarHeight - 2, w, 2);
    // The layers take the height they ask for at the bottom, the tabs the rest.
    const bool layersShown = layersViewController_ && layersViewController_->isViewLoaded();
    const int below = std::max(0, h - kTabBarHeight);
    const int layersHeight =
        layersShown ? std::clamp(int(std::ceil(layersViewController_->requiredHeight())), 0, below) : 0;
    tabView_->setGeometry(0, kTabBarHeight, w, below - layersHeight);
    if (layersShown) layersViewController_->view()->setGeometry(0, h - layersHeight, w, layersHeight);
    if (disabledCover_) disabledCover_->setGeometry(rect().marginsRemoved(disabledInsets_));
}

}  // namespace vx::ui
