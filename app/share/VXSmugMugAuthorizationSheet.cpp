/*
 * Walks the user through connecting an account: request a temporary token, wait for the code from
 * the authorization page, exchange it, store the result. The constructor lays out the sheet but
 * sends nothing; start() must be called to begin. state_ decides which controls work and which
 * replies count, and each request takes a new number from attempt_, so a reply to an older one is
 * dropped. After a failure the way on is start() again; success and cancelling both end in
 * finish().
 */
#include "app/share/VXSmugMugAuthorizationSheet.h"

#include "app/window/VXShellStyle.h"
#include "platform/Log.h"
#include "platform/qt/QtLocalization.h"
#include "platform/qt/UrlOpener.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>

namespace {

bool isAlbumKey(const std::string& key) {
    if (key.empty() || key.size() > 64) return false;
    // unsigned char matters: isalnum() is undefined for most negative values, which a plain char
    // can hold for non-ASCII input. A slash, space or line break fails the whole key.
    for (unsigned char c : key)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// Fonts of the style may be sized in pixels: grow or shrink whichever is set.
QFont resized(QFont font, int steps) {
    // pointSizeF() is -1 for a font sized in pixels, so the first test picks the unit in use.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() + steps);
    else if (font.pixelSize() > 0) font.setPixelSize(font.pixelSize() + steps);
    return font;
}

std::string trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

}  // namespace

// authorizer_ is declared before settings_, so it takes its copy of the settings before they are
// moved from. Swapping the two declarations would hand it a moved-from object.
VXSmugMugAuthorizationSheet::VXSmugMugAuthorizationSheet(VXSmugMugSettings settings,
                                                         std::function<void(bool)> completion, QWidget* parent,
                                                         std::string oauthBase)
    : QDialog(parent), authorizer_(settings, std::move(oauthBase)), settings_(std::move(settings)),
      completion_(std::move(completion)) {
    asksForAlbum_ = settings_.albumUri.empty();
    setObjectName("smugMugAuthorizationSheet");
    setWindowTitle(vx::localized("Connect to SmugMug"));
    setWindowFlags(Qt::Sheet | Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    VXShellStyle::applyDarkPalette(this);
    setMinimumWidth(460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(vx::localized("Connect Quenara to your SmugMug account"), this);
    QFont bold = resized(title->font(), 1);
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    steps_ = new QLabel(vx::localized("Open the SmugMug page, sign in and allow Quenara to add photos. "
                           "The page then shows a code: type it below."),
                        this);
    steps_->setWordWrap(true);
    layout->addWidget(steps_);

    auto* pageRow = new QHBoxLayout;
    openPage_ = new QPushButton(vx::localized("Open SmugMug Page"), this);
    openPage_->setObjectName("openAuthorizationPage");
    connect(openPage_, &QPushButton::clicked, this, [this] { openAuthorizationPage(); });
    pageRow->addWidget(openPage_);
    pageRow->addStretch(1);
    layout->addLayout(pageRow);
    address_ = new QLabel(this);
    address_->setObjectName("authorizationAddress");
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address_->setWordWrap(true);
    address_->setTextFormat(Qt::PlainText);
    address_->setFont(resized(address_->font(), -1));
    layout->addWidget(address_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    codeLabel_ = new QLabel(vx::localized("Code:"), this);
    code_ = new QLineEdit(this);
    code_->setObjectName("verificationCode");
    code_->setPlaceholderText(vx::localized("the code the page shows"));
    code_->setMaxLength(64);
    connect(code_, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    // Return in the field can also trigger the default button; the state check in submitCode()
    // lets just one exchange start.
    connect(code_, &QLineEdit::returnPressed, this, [this] { submitCode(); });
    grid->addWidget(codeLabel_, 0, 0, Qt::AlignRight);
    grid->addWidget(code_, 0, 1);
    albumLabel_ = new QLabel(vx::localized("Album:"), this);
    album_ = new QLineEdit(QString::fromStdString(settings_.albumUri), this);
    album_->setObjectName("albumAddress");
    album_->setPlaceholderText(vx::localized("album key, or /api/v2/album/..."));
    connect(album_, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    grid->addWidget(albumLabel_, 1, 0, Qt::AlignRight);
    grid->addWidget(album_, 1, 1);
    layout->addLayout(grid);
    // An album already chosen is kept; the field is for the first connection.
    albumLabel_->setVisible(asksForAlbum_);
    album_->setVisible(asksForAlbum_);

    message_ = new QLabel(this);
    message_->setObjectName("authorizationMessage");
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    layout->addWidget(message_);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(vx::localized("Cancel"), this);
    cancel_->setObjectName("cancelAuthorization");
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    retry_ = new QPushButton(vx::localized("Try Again"), this);
    retry_->setObjectName("retryAuthorization");
    connect(retry_, &QPushButton::clicked, this, [this] { start(); });
    connect_ = new QPushButton(vx::localized("Connect"), this);
    connect_->setObjectName("connectAccount");
    connect_->setDefault(true);
    VXShellStyle::makeAccentButton(connect_);
    connect(connect_, &QPushButton::clicked, this, [this] { submitCode(); });
    buttons->addWidget(cancel_);
    buttons->addWidget(retry_);
    buttons->addWidget(connect_);
    layout->addLayout(buttons);
    // Comes last because updateButtons() touches widgets from the whole form, down to retry_ and
    // connect_.
    setState(State::Requesting, vx::localized("Contacting SmugMug...").toStdString());
}

// Callbacks hold a weak pointer to attempt_, which is declared after authorizer_ and so is
// destroyed before it: a reply ending while the network is torn down finds no counter and leaves
// the sheet alone.
VXSmugMugAuthorizationSheet::~VXSmugMugAuthorizationSheet() { ++*attempt_; }

// A pasted address and a bare key give the same result: " /api/v2/album/AbC12 " and "AbC12" both
// become "/api/v2/album/AbC12". The prefix alone leaves an empty key and "AbC12/x" has a slash, so
// both give nothing.
std::optional<std::string> VXSmugMugAuthorizationSheet::albumUriFromInput(const std::string& input) {
    std::string text = trimmed(input);
    static const std::string prefix = "/api/v2/album/";
    if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    if (!isAlbumKey(text)) return std::nullopt;
    return prefix + text;
}

void VXSmugMugAuthorizationSheet::start() {
    if (state_ == State::Authorized || state_ == State::Canceled) return;
    const int attempt = ++*attempt_;
    temporary_ = {};
    authorizationURL_.clear();
    code_->clear();
    // Set before the request goes out: the authorizer can refuse at once and call back before
    // returning, and the callback ignores anything that arrives outside Requesting.
    setState(State::Requesting, vx::localized("Contacting SmugMug...").toStdString());
    std::weak_ptr<int> current = attempt_;
    authorizer_.requestTemporaryToken([this, current, attempt](vx::Result<VXSmugMugAuthorizer::Token> token) {
        auto live = current.lock();
        if (!live || *live != attempt || state_ != State::Requesting) return;
        if (!token) {
            setState(State::Failed, token.error().localizedDescription());
            return;
        }
        temporary_ = *token;
        authorizationURL_ = authorizer_.authorizationURL(temporary_);
        setState(State::WaitingForCode);
    });
}

void VXSmugMugAuthorizationSheet::openAuthorizationPage() {
    if (authorizationURL_.empty()) return;
    if (!vx::UrlOpener::shared()->openURL(QUrl(QString::fromStdString(authorizationURL_))))
        message_->setText(vx::localized("The browser could not be started. Open the address above in a browser."));
}

void VXSmugMugAuthorizationSheet::submitCode() {
    if (state_ != State::WaitingForCode || !connect_->isEnabled()) return;
    std::optional<std::string> album;
    // Checked before anything is sent, so a mistyped album can be corrected without using up the
    // code.
    if (asksForAlbum_) {
        album = albumUriFromInput(album_->text().toStdString());
        if (!album) {
            message_->setText(vx::localized("The album is not an album key or album address."));
            return;
        }
    }
    const int attempt = ++*attempt_;
    setState(State::Exchanging, vx::localized("Checking the code...").toStdString());
    std::weak_ptr<int> current = attempt_;
    authorizer_.exchangeForAccessToken(
        temporary_, trimmed(code_->text().toStdString()),
        [this, current, attempt, album](vx::Result<VXSmugMugAuthorizer::Token> token) {
            auto live = current.lock();
            if (!live || *live != attempt || state_ != State::Exchanging) return;
            if (!token) {
                setState(State::Failed, token.error().localizedDescription());
                return;
            }
            // The authorizer stored the token through its own copy of the settings, so that copy
            // replaces the sheet's before the album is added.
            settings_ = authorizer_.settings();
            if (album && !settings_.storeAlbumUri(*album)) {
                // The access token is already stored here, yet the sheet counts as failed and the
                // completion is not called; Try Again runs the whole exchange anew.
                setState(State::Failed, "The album cannot be stored in " + settings_.path + ".");
                return;
            }
            VX_LOG_INFO("The upload is connected to the photo service account.");
            finish(true);
        });
}

// Escape and closing the window reach this too, so they count as cancelling. Once the sheet has
// ended, only the dialog's own handling is left and the completion is not called again.
void VXSmugMugAuthorizationSheet::reject() {
    if (state_ == State::Authorized || state_ == State::Canceled) {
        QDialog::reject();
        return;
    }
    finish(false);
}

void VXSmugMugAuthorizationSheet::finish(bool authorized) {
    // Raised before cancel(), because aborting a request runs its callback at once; with the
    // number already stale, that callback does not turn the sheet to Failed.
    ++*attempt_;
    if (!authorized) authorizer_.cancel();
    state_ = authorized ? State::Authorized : State::Canceled;
    // Taken out so that it can run only once, and called after the dialog has closed, when state()
    // and settings() are final.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (authorized) QDialog::accept();
    else QDialog::reject();
    if (completion) completion(authorized);
}

void VXSmugMugAuthorizationSheet::setState(State state, const std::string& message) {
    state_ = state;
    message_->setText(QString::fromStdString(message));
    QPalette p = message_->palette();
    p.setColor(QPalette::WindowText, state == State::Failed ? QColor(255, 120, 100) : palette().color(QPalette::WindowText));
    message_->setPalette(p);
    address_->setText(QString::fromStdString(authorizationURL_));
    address_->setVisible(!authorizationURL_.empty());
    updateButtons();
}

void VXSmugMugAuthorizationSheet::updateButtons() {
    const bool waiting = state_ == State::WaitingForCode;
    openPage_->setEnabled(waiting);
    code_->setEnabled(waiting);
    album_->setEnabled(waiting);
    retry_->setVisible(state_ == State::Failed);
    // Blank counts as empty: code "123" with an album of spaces leaves Connect disabled. Only
    // presence is tested here; the album's form is checked in submitCode(), where a message can
    // explain the refusal.
    const bool albumOk = !asksForAlbum_ || !album_->text().trimmed().isEmpty();
    connect_->setEnabled(waiting && !code_->text().trimmed().isEmpty() && albumOk);
}
