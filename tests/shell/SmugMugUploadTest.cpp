// OAuth 1.0a signing against the examples of RFC 5849, and the upload against
// a local server that checks what a photo service would check.
#include "app/VXOAuth1Signer.h"
#include "app/VXSmugMugAuthorizer.h"
#include "app/VXSmugMugSettings.h"
#include "app/VXSmugMugUploader.h"
#include "platform/Log.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <sys/stat.h>

namespace {

using P = VXOAuth1Signer::Parameters;

TEST(OAuth1Signer, BaseStringOfTheRFCExampleRequest) {
    // RFC 5849 3.4.1.1: query and form body parameters together with the protocol ones.
    const std::string url = "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b";
    const P body = VXOAuth1Signer::parseFormEncoded("c2&a3=2+q");
    P all = {{"oauth_consumer_key", "9djdj82h48djs9d2"}, {"oauth_token", "kkk9d7dh3k39sjv7"},
             {"oauth_signature_method", "HMAC-SHA1"},    {"oauth_timestamp", "137131201"},
             {"oauth_nonce", "7d8f3e4a"}};
    all.insert(all.end(), body.begin(), body.end());
    EXPECT_EQ(VXOAuth1Signer::signatureBaseString("POST", url, all),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D"
              "%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-"
              "SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7");
}

TEST(OAuth1Signer, BaseStringURIs) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},  // RFC 5849 3.4.1.2
        {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
        {"https://upload.example.com", "https://upload.example.com/"},
        {"https://Upload.Example.com:443/a#frag", "https://upload.example.com/a"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(VXOAuth1Signer::baseStringURI(in), out) << in;
}

TEST(OAuth1Signer, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(VXOAuth1Signer::percentEncode("Ladies + Gentlemen"), "Ladies%20%2B%20Gentlemen");
    EXPECT_EQ(VXOAuth1Signer::percentEncode("An encoded string!"), "An%20encoded%20string%21");
    EXPECT_EQ(VXOAuth1Signer::percentEncode("Dogs, Cats & Mice"), "Dogs%2C%20Cats%20%26%20Mice");
    EXPECT_EQ(VXOAuth1Signer::percentEncode("-._~az09"), "-._~az09");
    EXPECT_EQ(VXOAuth1Signer::percentEncode("\xE2\x98\x83"), "%E2%98%83");
}

// RFC 5849 1.2: the token request and the protected resource request of the
// photo-printing example, signed as the RFC shows.
TEST(OAuth1Signer, SignaturesOfTheRFCPhotoExample) {
    const P token = {{"oauth_consumer_key", "dpf43f3p2l4k3l03"}, {"oauth_token", "hh5s93j4hdidpola"},
                     {"oauth_signature_method", "HMAC-SHA1"},    {"oauth_timestamp", "137131201"},
                     {"oauth_nonce", "walatlh"},                 {"oauth_verifier", "hfdp7dh39dks9884"}};
    EXPECT_EQ(VXOAuth1Signer::hmacSha1Signature(
                  VXOAuth1Signer::signatureBaseString("POST", "https://photos.example.net/token", token),
                  "kd94hf93k423kf44", "hdhd0244k9j7ao03"),
              "gKgrFCywp7rO0OXSjdot/IHF7IU=");

    const std::string header = VXOAuth1Signer::authorizationHeader(
        "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", {},
        {"dpf43f3p2l4k3l03", "kd94hf93k423kf44", "nnch734d00sl2jdk", "pfkkdhi9sl3r4s00"}, "chapoH", "137131202", {},
        "Photos");
    EXPECT_NE(header.find("oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\""), std::string::npos) << header;
    EXPECT_EQ(header.rfind("OAuth realm=\"Photos\", ", 0), 0u) << header;
    EXPECT_EQ(header.find("kd94hf93k423kf44"), std::string::npos) << "a secret in the header";
    EXPECT_EQ(header.find("pfkkdhi9sl3r4s00"), std::string::npos) << "a secret in the header";
}

// One HTTP request, answered with a fixed reply.
class LocalPhotoService {
public:
    std::string method, path;
    std::map<std::string, std::string> headers;  // lower-case names
    QByteArray body;
    QByteArray reply = R"({"stat":"ok","method":"smugmug.images.upload"})";
    int status = 200;

    LocalPhotoService() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            buffer_.clear();
            headers.clear();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/"; }

private:
    void read(QTcpSocket* socket) {
        buffer_ += socket->readAll();
        const int end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer_.left(end).split('\n');
        const QList<QByteArray> first = lines.front().trimmed().split(' ');
        method = first.value(0).toStdString();
        path = first.value(1).toStdString();
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                headers[lines[i].left(colon).trimmed().toLower().toStdString()] = lines[i].mid(colon + 1).trimmed().toStdString();
        }
        const int length = std::stoi(headers.count("content-length") ? headers["content-length"] : "0");
        if (buffer_.size() - end - 4 < length) return;
        body = buffer_.mid(end + 4, length);
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QByteArray buffer_;
};

VXSmugMugSettings settingsFor(const std::string& endpoint) {
    VXSmugMugSettings s;
    s.apiKey = "test-key";
    s.apiSecret = "test-secret";
    s.accessToken = "user-token";
    s.accessTokenSecret = "user-token-secret";
    s.albumUri = "/api/v2/album/abc123";
    s.endpoint = endpoint;
    return s;
}

std::optional<vx::Status> uploadAndWait(VXSmugMugUploader& uploader, const vx::Bytes& bytes, const std::string& name) {
    std::optional<vx::Status> result;
    uploader.upload(bytes, name, "image/tiff", [&](vx::Status s) { result = std::move(s); });
    QDeadlineTimer deadline(10000);
    while (!result && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result;
}

// Splits an Authorization header into its parameters.
std::map<std::string, std::string> oauthParameters(std::string header) {
    std::map<std::string, std::string> out;
    header.erase(0, 6);
    for (const auto& [k, v] : VXOAuth1Signer::parseFormEncoded([&] {
             std::string s;
             for (char c : header) s += c == ',' ? '&' : c == '"' || c == ' ' ? '\0' : c;
             s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
             return s;
         }()))
        out[k] = v;
    return out;
}

TEST(SmugMugUpload, SendsTheImageSignedToTheService) {
    LocalPhotoService service;
    VXSmugMugUploader uploader(settingsFor(service.url()));
    const vx::Bytes image = {'I', 'I', '*', 0, 1, 2, 3, 0xff, 0};
    auto result = uploadAndWait(uploader, image, "/home/ana/Beach\r\nX-Evil: 1_edit.tiff");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result) << result->error().localizedDescription();
    EXPECT_EQ(service.method, "POST");
    EXPECT_EQ(service.body, QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())));
    EXPECT_EQ(service.headers["content-md5"],
              QCryptographicHash::hash(service.body, QCryptographicHash::Md5).toHex().toStdString());
    EXPECT_EQ(service.headers["x-smug-albumuri"], "/api/v2/album/abc123");
    EXPECT_EQ(service.headers["x-smug-filename"], "BeachX-Evil: 1_edit.tiff");
    EXPECT_EQ(service.headers.count("x-evil"), 0u);

    // The service recomputes the signature from the request as it arrived.
    auto oauth = oauthParameters(service.headers["authorization"]);
    ASSERT_EQ(oauth["oauth_consumer_key"], "test-key");
    EXPECT_EQ(oauth["oauth_token"], "user-token");
    P signedParameters;
    for (const auto& [k, v] : oauth)
        if (k != "oauth_signature") signedParameters.emplace_back(k, v);
    EXPECT_EQ(oauth["oauth_signature"],
              VXOAuth1Signer::hmacSha1Signature(VXOAuth1Signer::signatureBaseString("POST", service.url(), signedParameters),
                                                "test-secret", "user-token-secret"));
    EXPECT_EQ(service.headers["authorization"].find("test-secret"), std::string::npos);
}

std::string& capturedLog() {
    static std::string log;
    return log;
}

TEST(SmugMugUpload, RefusalsAndFailuresAreReportedNotSwallowed) {
    capturedLog().clear();
    vx::setLogSink([](vx::LogLevel, const char* line) { capturedLog() += std::string(line) + "\n"; });
    LocalPhotoService service;
    service.reply = R"({"stat":"fail","message":"Invalid album"})";
    VXSmugMugUploader refused(settingsFor(service.url()));
    auto result = uploadAndWait(refused, {1, 2, 3}, "a.tiff");
    ASSERT_TRUE(result && !*result);
    EXPECT_NE(result->error().localizedDescription().find("Invalid album"), std::string::npos);

    // Credentials never go out in the clear to another machine.
    VXSmugMugUploader plain(settingsFor("http://upload.example.com/"));
    result = uploadAndWait(plain, {1}, "a.tiff");
    ASSERT_TRUE(result && !*result);
    EXPECT_NE(result->error().localizedDescription().find("HTTPS"), std::string::npos);

    auto unset = settingsFor(service.url());
    unset.accessToken.clear();
    VXSmugMugUploader notSetUp(unset);
    result = uploadAndWait(notSetUp, {1}, "a.tiff");
    ASSERT_TRUE(result && !*result);

    // A transport failure is logged, without any credential.
    service.status = 500;
    VXSmugMugUploader failing(settingsFor(service.url()));
    result = uploadAndWait(failing, {1}, "a.tiff");
    ASSERT_TRUE(result && !*result);
    vx::setLogSink(nullptr);
    EXPECT_FALSE(capturedLog().empty());
    for (const char* secret : {"test-secret", "user-token-secret", "user-token", "test-key"})
        EXPECT_EQ(capturedLog().find(secret), std::string::npos) << secret;
}

template <class T>
std::optional<vx::Result<T>> waitFor(std::function<void(std::function<void(vx::Result<T>)>)> start) {
    std::optional<vx::Result<T>> result;
    start([&](vx::Result<T> r) { result = std::move(r); });
    QDeadlineTimer deadline(10000);
    while (!result && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result;
}

// The service checks each request's signature with what it knows of the secrets.
void expectSignedWith(LocalPhotoService& service, const std::string& tokenSecret) {
    auto oauth = oauthParameters(service.headers["authorization"]);
    P signedParameters;
    for (const auto& [k, v] : oauth)
        if (k != "oauth_signature") signedParameters.emplace_back(k, v);
    const std::string url = service.url().substr(0, service.url().size() - 1) + service.path;
    EXPECT_EQ(oauth["oauth_signature"],
              VXOAuth1Signer::hmacSha1Signature(VXOAuth1Signer::signatureBaseString("POST", url, signedParameters),
                                                "test-secret", tokenSecret));
}

TEST(SmugMugAuthorization, OutOfBandCodeBecomesAStoredAccessToken) {
    fixtures::TempFolder folder;
    const std::string path = folder / "SmugMug.ini";
    {
        QSettings s(QString::fromStdString(path), QSettings::IniFormat);
        s.setValue("SmugMug/APIKey", "test-key");
        s.setValue("SmugMug/APISecret", "test-secret");
    }
    ::chmod(path.c_str(), 0600);
    LocalPhotoService service;
    VXSmugMugAuthorizer authorizer(VXSmugMugSettings::load(path), service.url() + "oauth");
    using Token = VXSmugMugAuthorizer::Token;

    service.reply = "oauth_token=temp&oauth_token_secret=temp-secret&oauth_callback_confirmed=true";
    auto temporary = waitFor<Token>([&](auto done) { authorizer.requestTemporaryToken(done); });
    ASSERT_TRUE(temporary && *temporary);
    EXPECT_EQ((*temporary)->token, "temp");
    EXPECT_EQ(service.path, "/oauth/getRequestToken");
    EXPECT_EQ(oauthParameters(service.headers["authorization"])["oauth_callback"], "oob");
    expectSignedWith(service, "");
    EXPECT_NE(authorizer.authorizationURL(**temporary).find("/oauth/authorize?oauth_token=temp"), std::string::npos);

    service.reply = "oauth_token=access&oauth_token_secret=access-secret";
    auto access = waitFor<Token>([&](auto done) { authorizer.exchangeForAccessToken(**temporary, "123456", done); });
    ASSERT_TRUE(access && *access);
    EXPECT_EQ(service.path, "/oauth/getAccessToken");
    auto oauth = oauthParameters(service.headers["authorization"]);
    EXPECT_EQ(oauth["oauth_verifier"], "123456");
    EXPECT_EQ(oauth["oauth_token"], "temp");
    expectSignedWith(service, "temp-secret");
    const auto stored = VXSmugMugSettings::load(path);
    EXPECT_EQ(stored.accessToken, "access");
    EXPECT_EQ(stored.accessTokenSecret, "access-secret");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A refusal grants nothing and stores nothing.
    service.reply = "oauth_problem=permission_denied";
    auto refused = waitFor<Token>([&](auto done) { authorizer.exchangeForAccessToken(**temporary, "000000", done); });
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(VXSmugMugSettings::load(path).accessToken, "access");
}

TEST(SmugMugSettings, ReadFromAPrivateFileOnly) {
    fixtures::TempFolder folder;
    const std::string path = folder / "SmugMug.ini";
    EXPECT_FALSE(VXSmugMugSettings::load(path).isConfigured()) << "nothing built in";
    {
        QSettings s(QString::fromStdString(path), QSettings::IniFormat);
        s.setValue("SmugMug/APIKey", "k");
        s.setValue("SmugMug/APISecret", "s");
    }
    ::chmod(path.c_str(), 0644);
    auto settings = VXSmugMugSettings::load(path);
    EXPECT_TRUE(settings.isConfigured());
    EXPECT_FALSE(settings.canUpload());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(settings.storeAccessToken("t", "ts"));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    settings.albumUri = "/api/v2/album/x";
    EXPECT_TRUE(settings.canUpload());
    EXPECT_EQ(VXSmugMugSettings::load(path).accessTokenSecret, "ts");
}

}  // namespace
