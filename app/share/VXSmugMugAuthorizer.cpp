/*
 * Sends the two signed POSTs that turn an API key into a user's access token, and reads the tokens
 * from the form-encoded replies. Both requests go through post(), which hands its completion
 * either a token pair or an error; the exchange also stores the pair through settings_ before
 * passing it on. The temporary token from the first request must be given back for the second.
 */
#include "app/share/VXSmugMugAuthorizer.h"

#include "app/share/VXOAuth1Signer.h"
#include "app/share/VXSmugMugUploader.h"
#include "platform/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

vx::Error authorizationError(const std::string& text) { return vx::Error("com.quenara.upload", -2, text); }

}  // namespace

VXSmugMugAuthorizer::VXSmugMugAuthorizer(VXSmugMugSettings settings, std::string oauthBase)
    : settings_(std::move(settings)), base_(std::move(oauthBase)), network_(std::make_unique<QNetworkAccessManager>()) {
    // Endpoint names are appended directly, so a base ending in "1.0a" becomes "1.0a/". The empty
    // test guards back(), which is undefined on an empty string.
    if (!base_.empty() && base_.back() != '/') base_ += '/';
}

VXSmugMugAuthorizer::~VXSmugMugAuthorizer() = default;

std::string VXSmugMugAuthorizer::authorizationURL(const Token& temporary) const {
    return base_ + "authorize?oauth_token=" + VXOAuth1Signer::percentEncode(temporary.token) + "&Access=Full&Permissions=Add";
}

// abort() makes a reply finish at once with an error, so the completions run before this returns.
// Finished replies still waiting for deletion are skipped.
void VXSmugMugAuthorizer::cancel() {
    for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>())
        if (reply->isRunning()) reply->abort();
}

void VXSmugMugAuthorizer::requestTemporaryToken(std::function<void(vx::Result<Token>)> completion) {
    post(base_ + "getRequestToken", {}, {{"oauth_callback", "oob"}}, std::move(completion));
}

void VXSmugMugAuthorizer::exchangeForAccessToken(const Token& temporary, const std::string& verifier,
                                                 std::function<void(vx::Result<Token>)> completion) {
    post(base_ + "getAccessToken", temporary, {{"oauth_verifier", verifier}},
         [this, completion = std::move(completion)](vx::Result<Token> token) {
             // Storing is part of success: if it fails, the caller gets an error although the
             // service granted the token.
             if (token && !settings_.storeAccessToken(token->token, token->secret)) {
                 completion(authorizationError("The access token cannot be stored in " + settings_.path + "."));
                 return;
             }
             completion(std::move(token));
         });
}

void VXSmugMugAuthorizer::post(const std::string& url, const Token& token,
                               const std::vector<std::pair<std::string, std::string>>& extra,
                               std::function<void(vx::Result<Token>)> completion) {
    // This refusal and the next call the completion before post() returns, so a caller must have
    // its own state ready first.
    if (!settings_.isConfigured()) {
        completion(authorizationError("The upload is not set up: an API key and secret are needed."));
        return;
    }
    if (!VXSmugMugUploader::isAcceptableEndpoint(url)) {
        completion(authorizationError("The authorization address must use HTTPS."));
        return;
    }
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    const VXOAuth1Signer::Credentials credentials{settings_.apiKey, settings_.apiSecret, token.token, token.secret};
    request.setRawHeader("Authorization",
                         QByteArray::fromStdString(VXOAuth1Signer::authorizationHeader(
                             "POST", url, {}, credentials, VXOAuth1Signer::makeNonce(), VXOAuth1Signer::makeTimestamp(), extra)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The signature is made for this URL, so a redirect is not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_->post(request, QByteArray());
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            // Cancelling is deliberate and not logged, but its completion still runs.
            if (reply->error() != QNetworkReply::OperationCanceledError)
                VX_LOG_ERROR("Authorization request failed: %s", qPrintable(reply->errorString()));
            completion(authorizationError("The photo service could not be reached: " + reply->errorString().toStdString()));
            return;
        }
        Token answer;
        // "oauth_token=abc&oauth_token_secret=xyz" fills both fields; other keys are ignored, and
        // a reply lacking either one counts as a refusal.
        for (const auto& [k, v] : VXOAuth1Signer::parseFormEncoded(reply->readAll().toStdString())) {
            if (k == "oauth_token") answer.token = v;
            if (k == "oauth_token_secret") answer.secret = v;
        }
        if (answer.token.empty() || answer.secret.empty()) {
            completion(authorizationError("The photo service did not grant access."));
            return;
        }
        completion(answer);
    });
}
