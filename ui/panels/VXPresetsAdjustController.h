#pragma once
// The right-hand side panel: two tabs, the presets (0) and the adjust outline
// (1). It remembers the last tab, tells the main window when the tab changes,
// forwards the main window's operations to the adjust outline, can switch off
// user input for the whole panel, and hands the document's layer stack to the
// layers panel, which lives in the lower part of the panel.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedWidget;
class VXLayerController;

namespace vx::ui {

class VXAdjustController;
class VXLayersViewController;

class VXPresetsAdjustController : public QWidget {
public:
    static constexpr const char* kTabDidChangeNotification = "VXPresetAdjustControllerTabDidChange";
    static constexpr const char* kLastTabKey = "VXPresetsAdjustControllerLastTabKey";
    static constexpr const char* kColorTemperatureGroupName = "Color Temperature";
    static constexpr int kTabBarHeight = 30;

    explicit VXPresetsAdjustController(QWidget* parent = nullptr);
    ~VXPresetsAdjustController() override;

    // The presets tab's content: the presets outline, built elsewhere. The
    // widget is placed into tab 0; its reload runs when that tab is shown again.
    void setPresetsView(QWidget* view, std::function<void()> reload = {});
    QWidget* presetsView() const { return presetsView_.data(); }
    // Told when a row of the presets outline asks for the adjust tab.
    std::function<void()> adjustModeCallback() { return [this] { setAdjustMode(); }; }

    VXAdjustController* adjustController();
    bool hasAdjustController() const { return adjustController_ != nullptr; }
    VXLayersViewController* layersViewController();

    std::shared_ptr<VXLayerController> layerController() const;
    void setLayerController(std::shared_ptr<VXLayerController> controller);

    void setPresetsMode();
    void setAdjustMode();
    int selectedTabIndex() const;
    // Selecting a tab as the tab bar does it: reloads, stores and posts nothing.
    void selectTab(int index);
    void reloadCurrentTab();

    bool adjustersEnabled() const;
    void setAdjustersEnabled(bool enabled);
    bool singleViewMode();
    void setSingleViewMode(bool on);
    bool isColorTemperatureHidden() const;
    void setColorTempersatureHidden(bool hidden);
    void layoutContainersAnimated(bool animated);
    // Inset of the disabled look (top, left, bottom, right).
    QMargins disabledViewInsets() const { return disabledInsets_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectTabAndStore(int index);
    void layoutPanel();

    QWidget* tabBar_ = nullptr;
    QWidget* presetsTabButton_ = nullptr;
    QWidget* adjustTabButton_ = nullptr;
    QWidget* tabSeparator_ = nullptr;
    QStackedWidget* tabView_ = nullptr;
    QWidget* presetsTab_ = nullptr;
    QWidget* adjustTab_ = nullptr;
    QWidget* contentView_ = nullptr;
    QWidget* disabledCover_ = nullptr;
    QPointer<QWidget> presetsView_;
    std::function<void()> presetsReload_;
    VXAdjustController* adjustController_ = nullptr;
    std::unique_ptr<VXLayersViewController> layersViewController_;
    bool adjustersEnabled_ = true;
    QMargins disabledInsets_;
};

}  // namespace vx::ui
