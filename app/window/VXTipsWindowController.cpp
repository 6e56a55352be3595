/*
 * Builds a fixed-size window with two stacked pages, a welcome page and a tip page, and moves
 * between them. Tip changes pass through setCurrentIndex(), which wraps the index and has
 * refreshTipsView() redraw the page. Each page has its own sign-up box, but one hidden flag and
 * one spinner serve both, and the page on show decides which box is meant. A sign-up runs from
 * subscribe() through a timer to the newsletter service, whose answer ends in
 * subscriptionDidEnd(). The launch setting and the subscribed mark live in the user defaults.
 */
#include "app/window/VXTipsWindowController.h"

#include "app/window/VXNewsletterService.h"
#include "app/window/VXShellStyle.h"
#include "app/window/VXTipStrokeView.h"
#include "platform/BuildVariant.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/VXAction.h"
#include "ui/toolkit/buttons/VXPageControl.h"
#include "ui/toolkit/progress/VXProgressIndicator.h"
#include "ui/toolkit/windows/VXDialogService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Fonts here may be sized in pixels (the interface font) or in points.
void scaleFont(QFont& font, double factor) {
    // A font sized in pixels reports a point size of -1, so the sign tells which unit to scale. A
    // 13 pixel font scaled by 1.5 gives 19.5, rounded to 20.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0) font.setPixelSize(int(std::lround(font.pixelSize() * factor)));
}

// The tip's picture: the named image when the skins have one, else a
// neutral card with the tip's number.
QPixmap pictureFor(const VXTip& tip, int number, QSize size) {
    QPixmap pixmap(size);
    // A new pixmap is uninitialised; clearing it keeps the area outside the rounded corners
    // transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(72, 72, 72));
    g.setColorAt(1, QColor(44, 44, 44));
    p.setBrush(g);
    p.setPen(QColor(90, 90, 90));
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
    // picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 8, 8);
    p.setPen(QColor(255, 197, 73));
    QFont f = p.font();
    f.setPointSizeF(40);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QString::number(number));
    (void)tip;
    return pixmap;
}

}  // namespace

const std::vector<VXTip>& VXTipsWindowController::tips() {
    // Built on the first call and constant afterwards, so the pointers currentTip() hands out stay
    // good. The length sets the number of page dots and the wrap limits. Titles and texts are also
    // the keys given to vx::localized(), so rewording one here changes its lookup too.
    static const std::vector<VXTip> list = {
        {"Smart Noise\nReduction",
         "Simply load the image. Quenara will check the EXIF data and suggest the best preset. No need to click any "
         "buttons.",
         "tip1"},
        {"Different Modes for\nEvery Photo You Take",
         "Each preset offers different levels of noise reduction. Adjust the strength of each preset with the Amount "
         "slider.",
         "tip2"},
        {"Advanced Controls\nfor the Best Results",
         "Fine-tune your noise reduction with powerful but simple sliders in the Adjust panel. You'll get pixel "
         "perfect results.",
         "tip3"},
        {"Process Many Photos\nat Once",
         "Batch Processing in the File menu cleans a whole shoot with automatic noise reduction or the preset you "
         "choose.",
         "tip4"},
        {"Cutting-Edge Technology\nfor Smartphone Photos",
         "Small smartphone sensors make a lot of noise, above all in low light. Quenara's algorithms clean it while "
         "keeping the detail.",
         "tip5"},
    };
    return list;
}

bool VXTipsWindowController::wantsShowAtStartup() {
    // The extension never shows the tips at start-up, whatever the setting says.
    if constexpr (vx::kExtensionBuild) return false;
    // Read as an object, not with boolForKey(), so that a setting never stored can be told from a
    // stored false: null answers true.
    const vx::Value stored = vx::UserDefaults::standard()->objectForKey(kShowTipsOnStartupKey);
    return stored.isNull() ? true : stored.toBool();
}

bool VXTipsWindowController::isUserSubscribed() {
    return vx::UserDefaults::standard()->boolForKey(kWelcomeEmailSubscribedKey);
}

QString VXTipsWindowController::currentLocalization() { return QString::fromStdString(vx::Localization::language()); }

// An exact comparison: a regional name such as "en-GB" would not count as English.
bool VXTipsWindowController::isEnglighLocale() { return currentLocalization() == "en"; }

VXTipsWindowController::VXTipsWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window), newsletter_(std::make_unique<VXNewsletterService>()) {
    setObjectName("VXTipsWindowController");
    setWindowTitle(vx::localized("Welcome to Quenara"));
    setFixedSize(620, 420);
    VXShellStyle::applyDarkPalette(this);
    // Read once for the labels below, which keep their wording for the life of the window;
    // showTips() asks again at each call.
    const bool english = isEnglighLocale();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);

    // The welcome page.
    welcome_ = new QWidget(stack_);
    welcome_->setObjectName("welcomeView");
    auto* w = new QVBoxLayout(welcome_);
    w->setContentsMargins(56, 40, 56, 36);
    w->setSpacing(16);
    w->addStretch(4);
    auto* heading = new QLabel(vx::localized("Welcome to Quenara"), welcome_);
    QFont hf = heading->font();
    scaleFont(hf, 2.0);
    heading->setFont(hf);
    heading->setAlignment(Qt::AlignCenter);
    w->addWidget(heading);
    auto* description = new QLabel(
        vx::localized("Quenara removes the noise from your photos: open a photo and it proposes the right noise reduction at "
           "once."),
        welcome_);
    description->setObjectName("welcomeDescriptionTextField");
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);
    description->setStyleSheet("color: rgb(180, 180, 180);");
    w->addWidget(description);
    w->addStretch(3);
    auto* welcomeBoxRow = new QHBoxLayout;
    welcomeBoxRow->addStretch(1);
    // The call also fills welcomeEmail_ and welcomeSubscribe_, which it takes by reference.
    welcomeBox_ = makeSubscribeBox(welcome_, "welcomeViewSubscribeBox", welcomeEmail_, welcomeSubscribe_);
    welcomeBox_->setFixedWidth(420);
    welcomeBoxRow->addWidget(welcomeBox_);
    welcomeBoxRow->addStretch(1);
    w->addLayout(welcomeBoxRow);
    w->addStretch(3);
    auto* welcomeButtons = new QHBoxLayout;
    welcomeButtons->addStretch(1);
    // Qt takes a single "&" in a button text as a shortcut mark, so it is doubled to show as
    // itself. The doubling comes after the lookup, which needs the key with one "&". Outside
    // English the button offers just the launch, since showTips() then closes the window.
    tipsAndStart_ = new QPushButton(english ? vx::localized("Check tips & launch app").replace("&", "&&") : vx::localized("Launch Quenara"), welcome_);
    tipsAndStart_->setObjectName("showTipsAndStartButton");
    VXShellStyle::makeAccentButton(tipsAndStart_);
    connect(tipsAndStart_, &QPushButton::clicked, this, [this] { showTips(); });
    welcomeButtons->addWidget(tipsAndStart_);
    welcomeButtons->addStretch(1);
    w->addLayout(welcomeButtons);
    stack_->addWidget(welcome_);

    // The tip page.
    tipPage_ = new QWidget(stack_);
    tipPage_->setObjectName("tipView");
    auto* t = new QHBoxLayout(tipPage_);
    t->setContentsMargins(30, 30, 30, 20);
    t->setSpacing(24);
    picture_ = new QLabel(tipPage_);
    picture_->setObjectName("tipImageView");
    picture_->setFixedSize(240, 240);
    t->addWidget(picture_, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    title_ = new QLabel(tipPage_);
    title_->setObjectName("tipTitleLabel");
    QFont tf = title_->font();
    scaleFont(tf, 1.5);
    tf.setBold(true);
    title_->setFont(tf);
    right->addWidget(title_);
    right->addWidget(new VXTipStrokeView(tipPage_));
    text_ = new QLabel(tipPage_);
    text_->setObjectName("tipDescriptionLabel");
    text_->setWordWrap(true);
    text_->setStyleSheet("color: rgb(190, 190, 190);");
    right->addWidget(text_);
    right->addStretch(1);
    tipBox_ = makeSubscribeBox(tipPage_, "tipSubscribeBox", tipEmail_, tipSubscribe_);
    right->addWidget(tipBox_);
    auto* paging = new QHBoxLayout;
    auto* previous = new QPushButton(QString::fromUtf8("\u2039"), tipPage_);
    previous->setObjectName("previousTipButton");
    previous->setFixedWidth(32);
    connect(previous, &QPushButton::clicked, this, [this] { previousTip(); });
    pages_ = new vx::ui::VXPageControl(tipPage_);
    pages_->setObjectName("pageControlView");
    pages_->setNumberOfItems(std::int64_t(tips().size()));
    // A click on a dot comes back through pageControlChanged(), while the arrow buttons go
    // straight to previousTip() and nextTip().
    pages_->setTarget(this);
    pages_->setAction(vx::ui::VXSelector<vx::ui::VXControl>::of(&VXTipsWindowController::pageControlChanged));
    auto* next = new QPushButton(QString::fromUtf8("\u203A"), tipPage_);
    next->setObjectName("nextTipButton");
    next->setFixedWidth(32);
    connect(next, &QPushButton::clicked, this, [this] { nextTip(); });
    paging->addWidget(previous);
    paging->addStretch(1);
    paging->addWidget(pages_);
    paging->addStretch(1);
    paging->addWidget(next);
    right->addLayout(paging);
    auto* bottom = new QHBoxLayout;
    atStart_ = new QPushButton(english ? vx::localized("Show tips at launch") : vx::localized("Show at launch"), tipPage_);
    atStart_->setObjectName("showTipsAtStartButton");
    atStart_->setCheckable(true);
    atStart_->setFlat(true);
    atStart_->setStyleSheet("QPushButton { color: rgb(190, 190, 190); border: none; text-align: left; }"
                            "QPushButton:checked { color: rgb(255, 197, 73); }");
    connect(atStart_, &QPushButton::clicked, this, [this] { showTipsAtStart(); });
    launch_ = new QPushButton(vx::localized("Launch Quenara"), tipPage_);
    launch_->setObjectName("launchAppButton");
    VXShellStyle::makeAccentButton(launch_);
    connect(launch_, &QPushButton::clicked, this, [this] { launchApp(); });
    bottom->addWidget(atStart_);
    bottom->addStretch(1);
    bottom->addWidget(launch_);
    right->addLayout(bottom);
    t->addLayout(right, 1);
    stack_->addWidget(tipPage_);

    // The spinner that stands over a box while its address is checked.
    progressView_ = new QWidget(this);
    progressView_->setObjectName("progressView");
    progressView_->setAutoFillBackground(true);
    auto* spinnerRow = new QHBoxLayout(progressView_);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    progressIndicator_ = new vx::ui::VXProgressIndicator(progressView_);
    progressIndicator_->setObjectName("progressIndicator");
    progressIndicator_->setFixedSize(24, 24);
    progressIndicator_->setColor(QColor(220, 220, 220));
    spinnerRow->addWidget(progressIndicator_, 0, Qt::AlignCenter);
    progressView_->hide();

    // Without a newsletter service there is nothing to sign up to.
    if (!VXNewsletterService::isAvailable()) {
        // Both boxes are hidden by hand, because applySubscribeBoxHidden() reaches just the box of
        // the current page.
        subscribeBoxHidden_ = true;
        welcomeBox_->hide();
        tipBox_->hide();
    }

    // Set directly, not through setShowTipsAtStartup(), so that merely making the window writes
    // nothing to the user defaults.
    showTipsAtStartup_ = wantsShowAtStartup();
    // Outside English a subscribed user no longer gets the choice.
    atStart_->setHidden(!english && isUserSubscribed());
    // setChecked() doesn't emit clicked, so this doesn't run showTipsAtStart() and flip the
    // setting.
    atStart_->setChecked(showTipsAtStartup_);
    // The page must be chosen before the refresh, which asks which page is current to find the
    // box.
    stack_->setCurrentWidget(welcome_);
    refreshTipsView();
}

// Defined here, where VXNewsletterService is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
VXTipsWindowController::~VXTipsWindowController() = default;

// Makes one sign-up row and hands its field and button back through the references. Both pages'
// rows call the same subscribe(), which finds its controls by the current page. The field and
// button have the same object names in both rows, so a search by name should start from the box,
// not the window.
QWidget* VXTipsWindowController::makeSubscribeBox(QWidget* page, const char* boxName, QLineEdit*& field,
                                                  QPushButton*& button) {
    auto* box = new QWidget(page);
    box->setObjectName(boxName);
    box->setFixedHeight(32);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    field = new QLineEdit(box);
    field->setObjectName("emailTextField");
    field->setPlaceholderText(vx::localized("Your e-mail address"));
    field->setFixedHeight(28);
    field->setStyleSheet(
        "QLineEdit { background: rgb(40, 40, 40); color: rgb(230, 230, 230); border: 1px solid "
        "rgb(90, 90, 90); border-radius: 4px; padding: 0 6px; }"
        "QLineEdit:focus { border-color: rgb(255, 197, 73); }");
    connect(field, &QLineEdit::returnPressed, this, [this] { subscribe(); });
    row->addWidget(field, 1);
    button = new QPushButton(vx::localized("Subscribe"), box);
    button->setObjectName("subscribeButton");
    button->setFixedHeight(28);
    connect(button, &QPushButton::clicked, this, [this] { subscribe(); });
    row->addWidget(button);
    return box;
}

QWidget* VXTipsWindowController::subscribeBox() const { return isWelcomeScreen() ? welcomeBox_ : tipBox_; }

QLineEdit* VXTipsWindowController::emailTextField() const { return isWelcomeScreen() ? welcomeEmail_ : tipEmail_; }

QPushButton* VXTipsWindowController::subscribeButton() const {
    return isWelcomeScreen() ? welcomeSubscribe_ : tipSubscribe_;
}

// The flag is shared, but just the current page's box changes now. The tip page's box catches up
// when showTips() refreshes the view.
void VXTipsWindowController::setSubscribeBoxHidden(bool hidden) {
    if (hidden == subscribeBoxHidden_) return;
    subscribeBoxHidden_ = hidden;
    applySubscribeBoxHidden();
}

void VXTipsWindowController::applySubscribeBoxHidden() {
    // The second test keeps the box hidden without a service even after the flag has been set to
    // false.
    subscribeBox()->setHidden(subscribeBoxHidden_ || !VXNewsletterService::isAvailable());
}

namespace {

void alert(const char* message, const char* informative) {
    VXDialogService::Alert a;
    a.messageText = message;
    a.informativeText = informative;
    a.defaultButton = "OK";
    VXDialogService::shared().runModalAlert(a);
}

}  // namespace

// Refuses an empty field, shows the spinner, then checks and sends the address once the delay is
// over. The first test sees the untrimmed text: three spaces pass it, are trimmed to nothing
// later, and go to validateEmail() as an empty string.
void VXTipsWindowController::subscribe() {
    if (emailTextField()->text().isEmpty()) {
        alert("Error", "E-mail Address field cannot be empty");
        return;
    }
    showProgress();
    // The address of the page it was typed on, should the page change meanwhile.
    QLineEdit* field = emailTextField();
    // With the window as context, Qt drops the timer if the window is destroyed first, so neither
    // this nor the field, a child of the window, is used after its end.
    QTimer::singleShot(kSubscribeDelayMs, this, [this, field] {
        const QString email = field->text().trimmed();
        // Done before the check, so the controls work again whichever way the rest goes.
        hideProgress();
        if (!VXNewsletterService::validateEmail(email)) {
            alert("Incorrect E-mail format", "");
            setSubscribeBoxHidden(false);
            return;
        }
        newsletter_->subscribeUserWithEmail(email, true, [this](bool subscribed) { subscriptionDidEnd(subscribed); });
    });
}

// A failure keeps the box visible for another try. A success hides it, records the subscription
// and moves on to the tips.
void VXTipsWindowController::subscriptionDidEnd(bool subscribed) {
    if (!subscribed) {
        alert("Error", "Could not subscribe you. Please check your internet connection.");
        setSubscribeBoxHidden(false);
        return;
    }
    alert("Thank You!", "");
    setSubscribeBoxHidden(true);
    if (!isUserSubscribed()) {
        auto defaults = vx::UserDefaults::standard();
        // isUserSubscribed() reads this mark, and outside English the next window made will hide
        // its launch choice because of it.
        defaults->setObjectForKey(vx::Value(true), kWelcomeEmailSubscribedKey);
        defaults->synchronize();
    }
    // Waits for the next turn of the event loop, so the service's callback has returned before the
    // page changes or, outside English, the window closes.
    QTimer::singleShot(0, this, [this] { showTips(); });
}

void VXTipsWindowController::showProgress() {
    QWidget* box = subscribeBox();
    // The box's geometry is in its page's coordinates, so the spinner must be a child of that page
    // before it takes them over. setParent() also hides a widget, which is why show() has to come
    // after it.
    progressView_->setParent(box->parentWidget());
    progressView_->setGeometry(box->geometry());
    progressView_->show();
    progressView_->raise();
    progressIndicator_->startAnimation();
    // With both controls disabled, neither a click nor Return can start a second sign-up during
    // the delay.
    subscribeButton()->setEnabled(false);
    emailTextField()->setEnabled(false);
}

void VXTipsWindowController::hideProgress() {
    // Enables the controls of both pages, since the page may have changed after showProgress()
    // disabled one pair.
    for (QWidget* control : std::initializer_list<QWidget*>{welcomeEmail_, welcomeSubscribe_, tipEmail_, tipSubscribe_})
        control->setEnabled(true);
    progressIndicator_->stopAnimation();
    progressView_->hide();
}

const VXTip* VXTipsWindowController::currentTip() const {
    // The sign is tested first; cast to an unsigned type, a negative index would become a huge
    // number.
    if (currentIndex_ < 0 || std::size_t(currentIndex_) >= tips().size()) return nullptr;
    return &tips()[std::size_t(currentIndex_)];
}

bool VXTipsWindowController::isWelcomeScreen() const { return stack_->currentWidget() == welcome_; }

void VXTipsWindowController::setShowTipsAtStartup(bool show) {
    // Only a change is stored: with nothing saved and the value true, setting true again leaves
    // the defaults untouched.
    if (show == showTipsAtStartup_) return;
    showTipsAtStartup_ = show;
    auto defaults = vx::UserDefaults::standard();
    defaults->setObjectForKey(vx::Value(show), kShowTipsOnStartupKey);
    defaults->synchronize();
}

void VXTipsWindowController::showTipsAtStart() {
    // The click has already toggled the checkable button. The field is flipped here and the button
    // then set from it, so the two agree.
    setShowTipsAtStartup(!showTipsAtStartup_);
    atStart_->setChecked(showTipsAtStartup_);
}

void VXTipsWindowController::showInWindow(QWidget* window) {
    if (window) {
        const QRect r = window->frameGeometry();
        // Puts one centre on the other: the 620 x 420 window has its centre at (309, 209), so over
        // a frame centred at (960, 540) it moves to (651, 331). Without a window the position is
        // left alone.
        move(r.center() - rect().center());
    }
    show();
    raise();
}

void VXTipsWindowController::setCurrentIndex(std::int64_t index) {
    if (index == currentIndex_) return;
    const auto n = std::int64_t(tips().size());
    // With five tips, -1 becomes 4 and 5 becomes 0. This is no modulo: any index past the end,
    // such as 12, also goes to 0.
    currentIndex_ = index < 0 ? n - 1 : index > n - 1 ? 0 : index;
    refreshTipsView();
}

// The refresh sets the dots to this same index; should the control report that too,
// setCurrentIndex() finds no change and stops.
void VXTipsWindowController::pageControlChanged(vx::ui::VXControl*) { setCurrentIndex(pages_->selectedIndex()); }

void VXTipsWindowController::showTips() {
    if (!isEnglighLocale()) {
        launchApp();
        return;
    }
    stack_->setCurrentWidget(tipPage_);
    refreshTipsView();
}

// Just hides the window: the object keeps its page and tip, and showInWindow() brings it back as
// it was left.
void VXTipsWindowController::closeTips() { hide(); }

// Brings the dots, the box and the tip's contents in line with currentIndex_. It has to run after
// any change of index or page.
void VXTipsWindowController::refreshTipsView() {
    pages_->setSelectedIndex(currentIndex_);
    applySubscribeBoxHidden();
    const VXTip* tip = currentTip();
    if (!tip) return;
    title_->setText(vx::localized(tip->title.c_str()));
    text_->setText(vx::localized(tip->detailedText.c_str()));
    // The index counts from 0 and the picture from 1, so the first tip shows "1".
    picture_->setPixmap(pictureFor(*tip, int(currentIndex_) + 1, picture_->size()));
}
