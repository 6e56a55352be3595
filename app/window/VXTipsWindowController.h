#pragma once
// The welcome-and-tips window: a welcome page with "Check tips & launch app"
// and the paged tour of five tips (dots, previous, next; paging wraps). It
// remembers whether it should appear at launch ("kShowTipsOnStartup", YES
// when never set). Both pages carry a newsletter box (an e-mail field and
// Subscribe) that signs the address up with the maker's newsletter
// (VXNewsletterService); the boxes are hidden while the build names no
// service. Alerts go through the dialog service.
// Nothing opens the window at launch yet; showInWindow() shows it over a window.

#include "app/window/VXTip.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class VXNewsletterService;
namespace vx::ui {
class VXControl;
class VXPageControl;
class VXProgressIndicator;
}  // namespace vx::ui

class VXTipsWindowController : public QWidget {
public:
    static constexpr const char* kShowTipsOnStartupKey = "kShowTipsOnStartup";
    static constexpr const char* kWelcomeEmailSubscribedKey = "WelcomeEmailSubscribed";

    explicit VXTipsWindowController(QWidget* parent = nullptr);
    ~VXTipsWindowController() override;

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

    // The newsletter sign-up. The current page's controls: the welcome
    // page's while it shows, else the tip page's.
    QWidget* subscribeBox() const;
    QLineEdit* emailTextField() const;
    QPushButton* subscribeButton() const;
    QWidget* welcomeViewSubscribeBox() const { return welcomeBox_; }
    QWidget* tipSubscribeBox() const { return tipBox_; }
    // The spinner laid over the current box while an address is checked.
    QWidget* progressView() const { return progressView_; }
    vx::ui::VXProgressIndicator* progressIndicator() const { return progressIndicator_; }
    bool subscribeBoxHidden() const { return subscribeBoxHidden_; }
    // Hides or shows the current page's box (always hidden without a service).
    void setSubscribeBoxHidden(bool hidden);
    // Subscribe, or Return in an e-mail field: an empty field is refused at
    // once; otherwise after the spinner's half second the trimmed address is
    // checked for its form and sent, and the outcome is told in an alert.
    void subscribe();
    static constexpr int kSubscribeDelayMs = 500;

private:
    void refreshTipsView();
    QWidget* makeSubscribeBox(QWidget* page, const char* boxName, QLineEdit*& field, QPushButton*& button);
    void applySubscribeBoxHidden();
    void showProgress();
    void hideProgress();
    void subscriptionDidEnd(bool subscribed);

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
    bool subscribeBoxHidden_ = false;
    QWidget* welcomeBox_ = nullptr;
    QWidget* tipBox_ = nullptr;
    QLineEdit* welcomeEmail_ = nullptr;
    QLineEdit* tipEmail_ = nullptr;
    QPushButton* welcomeSubscribe_ = nullptr;
    QPushButton* tipSubscribe_ = nullptr;
    QWidget* progressView_ = nullptr;
    vx::ui::VXProgressIndicator* progressIndicator_ = nullptr;
    std::unique_ptr<VXNewsletterService> newsletter_;
};
