#pragma once
// The newsletter sign-up behind the tips window: the address the user types is
// sent to the maker's newsletter service as an HTTPS POST
// (application/x-www-form-urlencoded, "email=ADDRESS&approve=1"); a 2xx answer
// is a subscription, anything else (another status, a redirect, no answer
// within 30 s) a failure. The service's address comes from the build
// (QUENARA_NEWSLETTER_URL); while it is unset, or anything but an https address
// with a host, there is no sign-up and the tips window hides its box. The
// address is never logged. Main thread.

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

class VXNewsletterService {
public:
    VXNewsletterService();
    ~VXNewsletterService();
    VXNewsletterService(const VXNewsletterService&) = delete;
    VXNewsletterService& operator=(const VXNewsletterService&) = delete;

    // The service's address when it is a usable https address, else empty.
    static std::string subscriptionURL();
    static bool isAvailable() { return !subscriptionURL().empty(); }
    // Whether an address, already trimmed, has the form of an e-mail address.
    static bool validateEmail(const QString& email);

    // Subscribes the address (approve: the user asked for it). The completion
    // runs once on the main thread with the outcome, unless this object is
    // gone by then. Without a service (or with an address validateEmail
    // refuses) it fails at once, on the next turn of the event loop.
    void subscribeUserWithEmail(const QString& email, bool approve, std::function<void(bool subscribed)> completion);

    // Tests and the gallery only: replaces the build's address. Also takes a
    // plain http address of this machine (127.0.0.1), so a test can answer
    // it; empty goes back to the build's. The program never calls it.
    static void setSubscriptionURLForTesting(const std::string& url);

private:
    void replyFinished(QNetworkReply* reply);

    std::unique_ptr<QNetworkAccessManager> network_;
    // The completions of the requests under way, by their replies. Replies
    // report through the manager's one connection: Qt's network thread can be
    // the one that frees a reply's own connections, and a completion's
    // captures are freed with them.
    std::map<QNetworkReply*, std::function<void(bool)>> pending_;
};
