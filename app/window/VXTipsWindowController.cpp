#include "app/window/VXTipsWindowController.h"

#include "app/window/VXShellStyle.h"
#include "app/window/VXTipStrokeView.h"
#include "platform/BuildVariant.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/VXAction.h"
#include "ui/toolkit/buttons/VXPageControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Fonts here may be sized in pixels (the interface font) or in points.
void scaleFont(QFont& font, double factor) {
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0) font.setPixelSize(int(std::lround(font.pixelSize() * factor)));
}

// The tip's picture: the named image when the skins have one, else a
// neutral card with the tip's number.
QPixmap pictureFor(const VXTip& tip, int number, QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(72, 72, 72));
    g.setColorAt(1, QColor(44, 44, 44));
    p.setBrush(g);
    p.setPen(QColor(90, 90, 90));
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
    const vx::Value stored = vx::UserDefaults::standard()->objectForKey(kShowTipsOnStartupKey);
    return stored.isNull() ? true : stored.toBool();
}

bool VXTipsWindowController::isUserSubscribed() {
    return vx::UserDefaults::standard()->boolForKey(kWelcomeEmailSubscribedKey);
}

QString VXTipsWindowController::currentLocalization() { return QString::fromStdString(vx::Localization::language()); }

bool VXTipsWindowController::isEnglighLocale() { return currentLocalization() == "en"; }

VXTipsWindowController::VXTipsWindowController(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("VXTipsWindowController");
    setWindowTitle(vx::localized("Welcome to Quenara"));
    setFixedSize(620, 420);
    VXShellStyle::applyDarkPalette(this);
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
    w->addStretch(2);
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
    auto* welcomeButtons = new QHBoxLayout;
    welcomeButtons->addStretch(1);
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
    auto* paging = new QHBoxLayout;
    auto* previous = new QPushButton(QString::fromUtf8("\u2039"), tipPage_);
    previous->setObjectName("previousTipButton");
    previous->setFixedWidth(32);
    connect(previous, &QPushButton::clicked, this, [this] { previousTip(); });
    pages_ = new vx::ui::VXPageControl(tipPage_);
    pages_->setObjectName("pageControlView");
    pages_->setNumberOfItems(std::int64_t(tips().size()));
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

    showTipsAtStartup_ = wantsShowAtStartup();
    // Outside English a subscribed user no longer gets the choice.
    atStart_->setHidden(!english && isUserSubscribed());
    atStart_->setChecked(showTipsAtStartup_);
    stack_->setCurrentWidget(welcome_);
    refreshTipsView();
}

const VXTip* VXTipsWindowController::currentTip() const {
    if (currentIndex_ < 0 || std::size_t(currentIndex_) >= tips().size()) return nullptr;
    return &tips()[std::size_t(currentIndex_)];
}

bool VXTipsWindowController::isWelcomeScreen() const { return stack_->currentWidget() == welcome_; }

void VXTipsWindowController::setShowTipsAtStartup(bool show) {
    if (show == showTipsAtStartup_) return;
    showTipsAtStartup_ = show;
    auto defaults = vx::UserDefaults::standard();
    defaults->setObjectForKey(vx::Value(show), kShowTipsOnStartupKey);
    defaults->synchronize();
}

void VXTipsWindowController::showTipsAtStart() {
    setShowTipsAtStartup(!showTipsAtStartup_);
    atStart_->setChecked(showTipsAtStartup_);
}

void VXTipsWindowController::showInWindow(QWidget* window) {
    if (window) {
        const QRect r = window->frameGeometry();
        move(r.center() - rect().center());
    }
    show();
    raise();
}

void VXTipsWindowController::setCurrentIndex(std::int64_t index) {
    if (index == currentIndex_) return;
    const auto n = std::int64_t(tips().size());
    currentIndex_ = index < 0 ? n - 1 : index > n - 1 ? 0 : index;
    refreshTipsView();
}

void VXTipsWindowController::pageControlChanged(vx::ui::VXControl*) { setCurrentIndex(pages_->selectedIndex()); }

void VXTipsWindowController::showTips() {
    if (!isEnglighLocale()) {
        launchApp();
        return;
    }
    stack_->setCurrentWidget(tipPage_);
    refreshTipsView();
}

void VXTipsWindowController::closeTips() { hide(); }

void VXTipsWindowController::refreshTipsView() {
    pages_->setSelectedIndex(currentIndex_);
    const VXTip* tip = currentTip();
    if (!tip) return;
    title_->setText(vx::localized(tip->title.c_str()));
    text_->setText(vx::localized(tip->detailedText.c_str()));
    picture_->setPixmap(pictureFor(*tip, int(currentIndex_) + 1, picture_->size()));
}
