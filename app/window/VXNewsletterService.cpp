#include "app/window/VXNewsletterService.h"

#include "platform/Log.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#ifndef QUENARA_NEWSLETTER_URL
#define QUENARA_NEWSLETTER_URL ""
#endif

namespace {

struct Address {
    std::string url = QUENARA_NEWSLETTER_URL;
    bool testing = false;
};

Address& address() {
    static Address a;
    return a;
}

// https with a host; a test's address may also be http to 127.0.0.1.
bool acceptable(const std::string& text, bool testing) {
    if (text.empty()) return false;
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    if (url.scheme() == "https") return true;
    return testing && url.scheme() == "http" && QHostAddress(url.host()) == QHostAddress(QHostAddress::LocalHost);
}

constexpr int kTimeoutMs = 30000;

}  // namespace

VXNewsletterService::VXNewsletterService() : network_(std::make_unique<QNetworkAccessManager>()) {
    QObject::connect(network_.get(), &QNetworkAccessManager::finished, network_.get(),
                     [this](QNetworkReply* reply) { replyFinished(reply); });
}

VXNewsletterService::~VXNewsletterService() {
    // Replies aborted by the manager's end report to nobody.
    pending_.clear();
    network_.reset();
}

std::string VXNewsletterService::subscriptionURL() {
    const Address& a = address();
    return acceptable(a.url, a.testing) ? a.url : std::string();
}

void VXNewsletterService::setSubscriptionURLForTesting(const std::string& url) {
    if (url.empty()) {
        address() = Address();
        return;
    }
    address().url = url;
    address().testing = true;
}

bool VXNewsletterService::validateEmail(const QString& email) {
    // local@domain: the local part of the characters an address may carry
    // without quoting, no dot at its ends or twice in a row; the domain of
    // letter-digit-hyphen labels, a letters-only top level of two or more.
    static const QRegularExpression form(R"(\A[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
                                         R"(@([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.)+[A-Za-z]{2,63}\z)");
    if (email.size() > 254 || email.indexOf('@') > 64) return false;
    return form.match(email).hasMatch();
}

void VXNewsletterService::subscribeUserWithEmail(const QString& email, bool approve,
                                                 std::function<void(bool)> completion) {
    const std::string url = subscriptionURL();
    if (url.empty() || !validateEmail(email)) {
        if (url.empty()) VX_LOG_WARNING("Newsletter: no subscription service is set up");
        QTimer::singleShot(0, network_.get(), [completion = std::move(completion)] { completion(false); });
        return;
    }
    // Every character but the unreserved ones escaped, "+" and "&" too.
    const QByteArray body = "email=" + QUrl::toPercentEncoding(email) + "&approve=" + (approve ? "1" : "0");
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // A redirect could take the address elsewhere, over a weaker road: it is a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network_->post(request, body);
    pending_[reply] = std::move(completion);
}

void VXNewsletterService::replyFinished(QNetworkReply* reply) {
    reply->deleteLater();
    const auto found = pending_.find(reply);
    if (found == pending_.end()) return;
    const std::function<void(bool)> completion = std::move(found->second);
    pending_.erase(found);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool subscribed = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    // The reason only: neither the address nor the answer's body.
    if (!subscribed) {
        if (status != 0)
            VX_LOG_WARNING("Newsletter subscription refused: the service answered HTTP %d", status);
        else
            VX_LOG_WARNING("Newsletter subscription failed: network error %d", int(reply->error()));
    }
    completion(subscribed);
}
