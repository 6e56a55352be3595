// The tips window's newsletter sign-up against a local service: the address
// as it is sent, the alerts of success, failure, a bad and an empty address,
// the spinner over the box, the box hidden without a service, and the rules
// on the service's address (https only, a test's own http to this machine).
#include "app/AppTestSupport.h"
#include "app/window/VXNewsletterService.h"
#include "app/window/VXTipsWindowController.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/toolkit/progress/VXProgressIndicator.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <map>

namespace {

// Answers every request with a fixed status and keeps what it was sent.
class LocalNewsletterService {
public:
    std::vector<std::string> methods;
    std::vector<QByteArray> bodies;
    std::map<std::string, std::string> headers;  // of the last request, lower-case names
    int status = 200;
    QByteArray extraHeaders;

    LocalNewsletterService() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { read(socket, *buffer); });
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/subscribe"; }

private:
    void read(QTcpSocket* socket, QByteArray& buffer) {
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        std::map<std::string, std::string> h;
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                h[lines[i].left(colon).trimmed().toLower().toStdString()] =
                    lines[i].mid(colon + 1).trimmed().toStdString();
        }
        const int length = h.count("content-length") ? std::stoi(h["content-length"]) : 0;
        if (buffer.size() - end - 4 < length) return;
        headers = h;
        methods.push_back(lines.front().trimmed().split(' ').value(0).toStdString());
        bodies.push_back(buffer.mid(end + 4, length));
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + extraHeaders +
                      "Content-Length: 2\r\nConnection: close\r\n\r\nok");
        socket->disconnectFromHost();
    }

    QTcpServer server_;
};

std::string& capturedLog() {
    static std::string log;
    return log;
}

class NewsletterSignUp : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        vx::Localization::setLanguage("en");
        capturedLog().clear();
        vx::setLogSink([](vx::LogLevel, const char* line) { capturedLog() += std::string(line) + "\n"; });
        VXNewsletterService::setSubscriptionURLForTesting(service.url());
    }
    void TearDown() override {
        VXNewsletterService::setSubscriptionURLForTesting({});
        vx::setLogSink(nullptr);
        AppTest::TearDown();
    }
    // Types the address into the current page's field and presses Subscribe;
    // waits for the one alert that ends the attempt.
    void subscribe(VXTipsWindowController& tips, const QString& address) {
        const size_t before = dialogs->alerts.size();
        tips.emailTextField()->setText(address);
        tips.subscribeButton()->click();
        ASSERT_TRUE(spinUntil([&] { return dialogs->alerts.size() > before; })) << address.toStdString();
    }

    LocalNewsletterService service;
};

TEST_F(NewsletterSignUp, TheTrimmedAddressIsSentAndTheThankYouLeadsToTheTips) {
    VXTipsWindowController tips;
    tips.show();
    ASSERT_TRUE(tips.isWelcomeScreen());
    ASSERT_TRUE(tips.subscribeBox()->isVisibleTo(&tips));
    EXPECT_EQ(tips.subscribeBox(), tips.welcomeViewSubscribeBox());

    tips.emailTextField()->setText(" \t ana+news@example.com \n");
    tips.subscribeButton()->click();
    // The spinner stands over the box for half a second; nothing is sent yet.
    EXPECT_TRUE(tips.progressView()->isVisible());
    EXPECT_EQ(tips.progressView()->parentWidget(), tips.subscribeBox()->parentWidget());
    EXPECT_EQ(tips.progressView()->geometry(), tips.subscribeBox()->geometry());
    EXPECT_TRUE(tips.progressIndicator()->isAnimating());
    EXPECT_FALSE(tips.emailTextField()->isEnabled());
    EXPECT_FALSE(tips.subscribeButton()->isEnabled());
    EXPECT_TRUE(dialogs->alerts.empty());
    EXPECT_TRUE(service.bodies.empty());

    ASSERT_TRUE(spinUntil([&] { return !dialogs->alerts.empty(); }));
    ASSERT_EQ(service.bodies.size(), 1u);
    EXPECT_EQ(service.methods[0], "POST");
    EXPECT_EQ(service.bodies[0], "email=ana%2Bnews%40example.com&approve=1");
    EXPECT_EQ(service.headers["content-type"], "application/x-www-form-urlencoded");
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].messageText, "Thank You!");
    EXPECT_EQ(dialogs->alerts[0].informativeText, "");
    EXPECT_EQ(dialogs->alerts[0].defaultButton, "OK");
    EXPECT_FALSE(tips.progressView()->isVisible());
    EXPECT_FALSE(tips.progressIndicator()->isAnimating());
    EXPECT_TRUE(tips.subscribeBoxHidden());
    EXPECT_TRUE(VXTipsWindowController::isUserSubscribed());

    // Then the tips, their box hidden as well.
    ASSERT_TRUE(spinUntil([&] { return !tips.isWelcomeScreen(); }));
    EXPECT_EQ(tips.subscribeBox(), tips.tipSubscribeBox());
    EXPECT_FALSE(tips.tipSubscribeBox()->isVisibleTo(&tips));
    EXPECT_EQ(capturedLog().find("ana"), std::string::npos) << capturedLog();
}

TEST_F(NewsletterSignUp, FailuresSayCheckTheConnectionAndKeepTheBox) {
    struct Case {
        const char* what;
        int status;
        QByteArray headers;
    } cases[] = {
        {"a server error", 500, {}},
        {"a refusal", 403, {}},
        {"a redirect elsewhere", 302, "Location: http://elsewhere.example.com/\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.status = c.status;
        service.extraHeaders = c.headers;
        dialogs->alerts.clear();
        VXTipsWindowController tips;
        tips.show();
        tips.showTips();  // the tip page's own box
        ASSERT_EQ(tips.subscribeBox(), tips.tipSubscribeBox());
        subscribe(tips, "bo@example.org");
        ASSERT_EQ(dialogs->alerts.size(), 1u);
        EXPECT_EQ(dialogs->alerts[0].messageText, "Error");
        EXPECT_EQ(dialogs->alerts[0].informativeText,
                  "Could not subscribe you. Please check your internet connection.");
        EXPECT_FALSE(tips.subscribeBoxHidden());
        EXPECT_TRUE(tips.tipSubscribeBox()->isVisibleTo(&tips));
        EXPECT_TRUE(tips.emailTextField()->isEnabled());
        EXPECT_TRUE(tips.subscribeButton()->isEnabled());
        EXPECT_FALSE(VXTipsWindowController::isUserSubscribed());
        EXPECT_EQ(tips.emailTextField()->text(), "bo@example.org") << "the address stays to try again";
    }
    EXPECT_EQ(service.bodies.size(), 3u);

    // No service listening at all.
    VXNewsletterService::setSubscriptionURLForTesting("http://127.0.0.1:1/subscribe");
    dialogs->alerts.clear();
    VXTipsWindowController tips;
    tips.show();
    subscribe(tips, "bo@example.org");
    EXPECT_EQ(dialogs->alerts[0].informativeText, "Could not subscribe you. Please check your internet connection.");
    EXPECT_EQ(capturedLog().find("bo@"), std::string::npos) << capturedLog();
}

TEST_F(NewsletterSignUp, AnEmptyOrMalformedAddressGoesNowhere) {
    VXTipsWindowController tips;
    tips.show();
    // Empty: told at once, without the spinner.
    tips.emailTextField()->clear();
    tips.subscribeButton()->click();
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].messageText, "Error");
    EXPECT_EQ(dialogs->alerts[0].informativeText, "E-mail Address field cannot be empty");
    EXPECT_EQ(dialogs->alerts[0].defaultButton, "OK");
    EXPECT_FALSE(tips.progressView()->isVisible());

    // Blank or malformed once trimmed: the format alert after the spinner, Return in the field as good as the button.
    for (const char* address :
         {"   ", "ana@", "ana@example", "ana example@x.com", "a@b@example.com", ".ana@example.com"}) {
        SCOPED_TRACE(address);
        dialogs->alerts.clear();
        tips.emailTextField()->setText(address);
        QTest::keyClick(tips.emailTextField(), Qt::Key_Return);
        EXPECT_TRUE(tips.progressView()->isVisible());
        ASSERT_TRUE(spinUntil([&] { return !dialogs->alerts.empty(); }));
        EXPECT_EQ(dialogs->alerts[0].messageText, "Incorrect E-mail format");
        EXPECT_EQ(dialogs->alerts[0].informativeText, "");
        EXPECT_FALSE(tips.progressView()->isVisible());
        EXPECT_TRUE(tips.emailTextField()->isEnabled());
        EXPECT_TRUE(tips.subscribeBox()->isVisibleTo(&tips));
    }
    EXPECT_TRUE(service.bodies.empty());
    EXPECT_FALSE(VXTipsWindowController::isUserSubscribed());
}

TEST_F(NewsletterSignUp, WithoutAServiceThereIsNoBox) {
    VXNewsletterService::setSubscriptionURLForTesting({});
    ASSERT_FALSE(VXNewsletterService::isAvailable());
    VXTipsWindowController tips;
    tips.show();
    EXPECT_FALSE(tips.welcomeViewSubscribeBox()->isVisibleTo(&tips));
    tips.setSubscribeBoxHidden(false);
    EXPECT_FALSE(tips.welcomeViewSubscribeBox()->isVisibleTo(&tips));
    tips.showTips();
    EXPECT_FALSE(tips.tipSubscribeBox()->isVisibleTo(&tips));
    EXPECT_EQ(tips.tipTitleLabel()->text(), "Smart Noise\nReduction");
}

TEST(NewsletterService, OnlyHttpsAddressesAreUsed) {
    struct Case {
        const char* url;
        bool used;
    } cases[] = {
        {"https://news.example.com/subscribe", true},
        {"https://news.example.com:8443/s?list=1", true},
        {"http://news.example.com/subscribe", false},
        {"http://127.0.0.1:8080/subscribe", true},  // a test's own service on this machine
        {"http://localhost:8080/subscribe", false},
        {"http://10.0.0.1/subscribe", false},
        {"https://user:secret@news.example.com/", false},
        {"ftp://news.example.com/", false},
        {"https:///subscribe", false},
        {"news.example.com", false},
    };
    for (const Case& c : cases) {
        VXNewsletterService::setSubscriptionURLForTesting(c.url);
        EXPECT_EQ(VXNewsletterService::isAvailable(), c.used) << c.url;
    }
    VXNewsletterService::setSubscriptionURLForTesting({});
    EXPECT_FALSE(VXNewsletterService::isAvailable()) << "the test build names no service";
}

TEST(NewsletterService, AddressForms) {
    const char* good[] = {"ana@example.com", "ana.maria+news@mail.example.co.uk", "o'neil@example.ie", "x@a-b.de",
                          "ANA@EXAMPLE.COM"};
    const char* bad[] = {"",
                         "ana",
                         "ana@",
                         "@example.com",
                         "ana@example",
                         "ana@example.c",
                         "ana..b@example.com",
                         "ana.@example.com",
                         "ana@-example.com",
                         "ana@example-.com",
                         "an a@example.com",
                         "ana@exa mple.com",
                         "ana@example.com\n",
                         "ana@@example.com",
                         "a@b@example.com",
                         "ana@example.123"};
    for (const char* e : good) EXPECT_TRUE(VXNewsletterService::validateEmail(e)) << e;
    for (const char* e : bad) EXPECT_FALSE(VXNewsletterService::validateEmail(e)) << e;
    EXPECT_FALSE(VXNewsletterService::validateEmail(QString(65, 'a') + "@example.com")) << "local part over 64";
    EXPECT_FALSE(VXNewsletterService::validateEmail("a@" + QString(250, 'b') + ".com")) << "over 254";
}

}  // namespace
