#pragma once
// The sheet that connects the upload to the user's SmugMug account. It asks
// the service for a temporary token, offers the service's authorization page
// (opened in the browser through the shared link opener, the address also shown for copying), takes the
// code the page shows and exchanges it for the access token, which the
// authorizer stores in the private settings file. When no album is set yet
// the sheet also asks for the album the photos go to.
//
// A failed step is shown in the sheet and can be tried again (a new
// temporary token each time: a refused code may have used up the old one).
// The completion is called exactly once: true once the token (and album) are
// stored, false when the user cancels or the sheet is closed. Replies that
// arrive after that are ignored.

#include "app/share/VXSmugMugAuthorizer.h"
#include "app/share/VXSmugMugSettings.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class VXSmugMugAuthorizationSheet : public QDialog {
public:
    enum class State { Requesting, WaitingForCode, Exchanging, Failed, Authorized, Canceled };

    VXSmugMugAuthorizationSheet(VXSmugMugSettings settings, std::function<void(bool authorized)> completion,
                                QWidget* parent = nullptr,
                                std::string oauthBase = VXSmugMugAuthorizer::kDefaultOAuthBase);
    ~VXSmugMugAuthorizationSheet() override;

    void setCompletion(std::function<void(bool authorized)> completion) { completion_ = std::move(completion); }
    // Asks for a temporary token (again, after a failure).
    void start();
    // The buttons (tests and the gallery call them directly).
    void openAuthorizationPage();
    void submitCode();
    void reject() override;

    State state() const { return state_; }
    // The settings as they stand now (the stored token and album once authorized).
    const VXSmugMugSettings& settings() const { return settings_; }
    // The page the user opens; empty before the temporary token arrived.
    const std::string& authorizationURL() const { return authorizationURL_; }
    QLineEdit* codeField() const { return code_; }
    QLineEdit* albumField() const { return album_; }
    QLabel* messageLabel() const { return message_; }

    // "/api/v2/album/KEY" for an album address, or a bare album key; nothing
    // for anything else (the value travels in a request header).
    static std::optional<std::string> albumUriFromInput(const std::string& input);

private:
    void setState(State state, const std::string& message = {});
    void updateButtons();
    void finish(bool authorized);

    VXSmugMugAuthorizer authorizer_;
    VXSmugMugSettings settings_;
    bool asksForAlbum_ = false;
    std::function<void(bool)> completion_;
    State state_ = State::Requesting;
    VXSmugMugAuthorizer::Token temporary_;
    std::string authorizationURL_;
    // Each request carries the attempt it belongs to; an older reply is dropped.
    std::shared_ptr<int> attempt_ = std::make_shared<int>(0);

    QLabel* message_ = nullptr;
    QLabel* steps_ = nullptr;
    QLabel* address_ = nullptr;
    QPushButton* openPage_ = nullptr;
    QLabel* codeLabel_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLabel* albumLabel_ = nullptr;
    QLineEdit* album_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* connect_ = nullptr;
};
