#pragma once
// The welcome-and-tips window: a welcome page with "Check tips & launch app"
// and the paged tour of five tips (dots, previous, next; paging wraps). It
// remembers whether it should appear at launch ("kShowTipsOnStartup", YES
// when never set). The newsletter box of the welcome page is not built: there
// is no newsletter service to send an address to, so no address is asked for.
// Nothing opens the window at launch yet; showInWindow() shows it over a window.

#include "app/window/VXTip.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
namespace vx::ui {
class VXControl;
class VXPageControl;
}  // namespace vx::ui

class VXTipsWindowController : public QWidget {
public:
    static constexpr const char* kShowTipsOnStartupKey = "kShowTipsOnStartup";
    static constexpr const char* kWelcomeEmailSubscribedKey = "WelcomeEmailSubscribed";

    explicit VXTipsWindowController(QWidget* parent = nullptr);

    static bool wantsShowAtStartup();
    static bool isUserSubscribed();
    // The language the program shows its texts in ("en", ...), the one the
    // string tables are looked up in. The tips, the window and the Help menu all
    // ask this one question, so the menu never offers what the window refuses.
    static QString currentLocalization();
    static bool isEnglighLocale();

    static const std::vector<VXTip>& tips();
    std::int64_t currentIndex() const { return currentIndex_; }
    const VXTip* currentTip() const;
    bool showTipsAtStartup() const { return showTipsAtStartup_; }
    void setShowTipsAtStartup(bool show);
    bool isWelcomeScreen() const;

    void showInWindow(QWidget* window);
    void setCurrentIndex(std::int64_t index);
    void previousTip() { setCurrentIndex(currentIndex_ - 1); }
    void nextTip() { setCurrentIndex(currentIndex_ + 1); }
    void showTips();
    void showTipsAtStart();  // the check button
    void closeTips();
    void launchApp() { closeTips(); }
    void pageControlChanged(vx::ui::VXControl* sender);

    QPushButton* showTipsAtStartButton() const { return atStart_; }
    QPushButton* showTipsAndStartButton() const { return tipsAndStart_; }
    QPushButton* launchAppButton() const { return launch_; }
    vx::ui::VXPageControl* pageControlView() const { return pages_; }
    QLabel* tipTitleLabel() const { return title_; }

private:
    void refreshTipsView();

    std::int64_t currentIndex_ = 0;
    bool showTipsAtStartup_ = true;
    QStackedWidget* stack_ = nullptr;
    QWidget* welcome_ = nullptr;
    QWidget* tipPage_ = nullptr;
    QPushButton* atStart_ = nullptr;
    QPushButton* tipsAndStart_ = nullptr;
    QPushButton* launch_ = nullptr;
    vx::ui::VXPageControl* pages_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* picture_ = nullptr;
};
