#pragma once
// Gets the user's access token for the upload, the OAuth 1.0a way without a
// callback address ("oob"): a temporary token is asked for, the user opens
// the authorization page in the browser and reads a code off it, and the code
// is exchanged for the access token, which is stored in the private settings
// file. HTTPS only (loopback http for tests); every request is signed.

#include "app/share/VXSmugMugSettings.h"
#include "platform/Error.h"

#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;

class VXSmugMugAuthorizer {
public:
    static constexpr const char* kDefaultOAuthBase = "https://api.smugmug.com/services/oauth/1.0a/";

    struct Token {
        std::string token;
        std::string secret;
    };

    explicit VXSmugMugAuthorizer(VXSmugMugSettings settings, std::string oauthBase = kDefaultOAuthBase);
    ~VXSmugMugAuthorizer();

    void requestTemporaryToken(std::function<void(vx::Result<Token>)> completion);
    // The page the user opens to allow uploads (adding photos only).
    std::string authorizationURL(const Token& temporary) const;
    // Exchanges the code for the access token and stores it.
    void exchangeForAccessToken(const Token& temporary, const std::string& verifier,
                                std::function<void(vx::Result<Token>)> completion);

    // Abandons the requests under way: their completions get an error and
    // nothing is stored.
    void cancel();

    const VXSmugMugSettings& settings() const { return settings_; }

private:
    void post(const std::string& url, const Token& token, const std::vector<std::pair<std::string, std::string>>& extra,
              std::function<void(vx::Result<Token>)> completion);

    VXSmugMugSettings settings_;
    std::string base_;
    std::unique_ptr<QNetworkAccessManager> network_;
};
