// OAuth 1.0a signing against the examples of RFC 5849, and the upload against
// a local server that checks what a photo service would check; the sheet that
// connects the account, alone and on the Share menu's road.
#include "app/AppTestSupport.h"
#include "app/VXDocument.h"
#include "app/share/VXOAuth1Signer.h"
#include "app/share/VXShareActions.h"
#include "app/share/VXSmugMugAuthorizationSheet.h"
#include "app/share/VXSmugMugAuthorizer.h"
#include "app/share/VXSmugMugSettings.h"
#include "app/share/VXSmugMugUploader.h"
#include "platform/Log.h"
#include "platform/qt/UrlOpener.h"
#include "support/ImageFixtures.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/stat.h>
#include <map>

namespace {

using P = VXOAuth1Signer::Parameters;

// Tests the upload in layers: the signer's pure functions against fixed strings, then the uploader
// and authorizer over real HTTP, then the sheet and the Share menu that use them. The server runs
// in the same thread as the client, so nothing moves until a test runs the event loop, which the
// waiting helpers do up to a deadline. The server keeps the latest request, and the tests
// recompute its signature from what arrived. Settings files live in temporary folders and are
// loaded again to see what was really stored.
TEST(OAuth1Signer, BaseStringOfTheRFCExampleRequest) {
    // RFC 5849 3.4.1.1: query and form body parameters together with the protocol ones.
    const std::string url = "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b";
    // A name without an equals sign, like c2, becomes a parameter with an empty value, and the
    // plus in "2+q" becomes a space.
    const P body = VXOAuth1Signer::parseFormEncoded("c2&a3=2+q");
    P all = {{"oauth_consumer_key", "9dagj38o78pch4q4"}, {"oauth_token", "kkg2d1bg8f75shh5"},
             {"oauth_signature_method", "HMAC-SHA1"},    {"oauth_timestamp", "137131201"},
             {"oauth_nonce", "7d8f3e4a"}};
    all.insert(all.end(), body.begin(), body.end());
    // Parameters are sorted after encoding: the two a3 entries are ordered by value, and "c%40"
    // precedes "c2" because the percent sign sorts before the digit. Each value is encoded twice,
    // so the space in "2 q" goes from %20 to %2520.
    EXPECT_EQ(VXOAuth1Signer::signatureBaseString("POST", url, all),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D"
              "%26c2%3D%26oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-"
              "SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuth1Signer, BaseStringURIs) {
    // Ports 80 for http and 443 for https are dropped while 8080 stays. The host is lower-cased
    // but the path keeps its case, the query and fragment go, and an empty path becomes a slash.
    const std::pair<const char*, const char*> cases[] = {
        {"http://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},  // RFC 5849 3.4.1.2
        {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
        {"https://upload.example.com", "https://upload.example.com/"},
        {"https://Upload.Example.com:443/a#frag", "https://upload.example.com/a"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(VXOAuth1Signer::baseStringURI(in), out) << in;
}

TEST(OAuth1Signer, PercentEncodingKeepsOnlyUnreservedCharacters) {
    // A space becomes %20 and a plus %2B, unlike form encoding, where a plus would mean a space.
    EXPECT_EQ(VXOAuth1Signer::percentEncode("Ladies + Gentlemen"), "Ladies%20%2B%20Gentlemen");
    EXPECT_EQ(VXOAuth1Signer::percentEncode("An encoded string!"), "An%20encoded%20string%21");
    EXPECT_EQ(VXOAuth1Signer::percentEncode("Dogs, Cats & Mice"), "Dogs%2C%20Cats%20%26%20Mice");
    EXPECT_EQ(VXOAuth1Signer::percentEncode("-._~az09"), "-._~az09");
    // Text outside ASCII is encoded byte by byte: this one character is three UTF-8 bytes, hence
    // three upper-case escapes.
    EXPECT_EQ(VXOAuth1Signer::percentEncode("\xE2\x98\x83"), "%E2%98%83");
}

// RFC 5849 1.2: the token request and the protected resource request of the
// photo-printing example, signed as the RFC shows.
TEST(OAuth1Signer, SignaturesOfTheRFCPhotoExample) {
    const P token = {{"oauth_consumer_key", "dpx95u4j0o4d8s18"}, {"oauth_token", "hh8y41x9cueuliin"},
                     {"oauth_signature_method", "HMAC-SHA1"},    {"oauth_timestamp", "137131201"},
                     {"oauth_nonce", "walatlh"},                 {"oauth_verifier", "hfdp7dh39dks9884"}};
    // The consumer secret comes first and the token secret second; swapping them gives a different
    // signature.
    EXPECT_EQ(VXOAuth1Signer::hmacSha1Signature(
                  VXOAuth1Signer::signatureBaseString("POST", "https://photos.example.net/token", token),
                  "kd24iq12o263ja94", "hdhd0244k9j7ao03"),
              "gKgrFCywp7rO0OXSjdot/IHF7IU=");

    // The timestamp and nonce are passed in, which makes the signature reproducible. The query
    // parameters appear only in the URL, with the extra list empty, so the signer has to pick them
    // up from there.
    const std::string header = VXOAuth1Signer::authorizationHeader(
        "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", {},
        {"dpx95u4j0o4d8s18", "kd24iq12o263ja94", "nnch734d00sl2jdk", "pfsferu6ol9j7j98"}, "chapoH", "137131202", {},
        "Photos");
    EXPECT_NE(header.find("oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\""), std::string::npos) << header;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // realm comes first.
    EXPECT_EQ(header.rfind("OAuth realm=\"Photos\", ", 0), 0u) << header;
    EXPECT_EQ(header.find("kd24iq12o263ja94"), std::string::npos) << "a secret in the header";
    EXPECT_EQ(header.find("pfsferu6ol9j7j98"), std::string::npos) << "a secret in the header";
}

// One HTTP request, answered with a fixed reply.
class LocalPhotoService {
public:
    // The latest request only. The next one overwrites these fields, so a test has to look at them
    // before it sends more.
    std::string method, path;
    std::map<std::string, std::string> headers;  // lower-case names
    QByteArray body;
    QByteArray reply = R"({"stat":"ok","method":"smugmug.images.upload"})";
    std::map<std::string, QByteArray> replies;  // by path, before `reply`
    std::vector<std::string> paths;            // every request, in order
    // Sent with whichever reply is chosen, and read at the moment of answering, so a test can
    // change it between requests.
    int status = 200;

    LocalPhotoService() {
        // No port is given, so the system picks a free one and url() reads it back; parallel runs
        // do not collide over a fixed number.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            // There is one buffer for all connections, so requests have to come one after another;
            // a second connection would wipe the bytes of a request still arriving.
            buffer_.clear();
            headers.clear();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/"; }

private:
    // Runs for each chunk that arrives. It returns early until the headers and then the whole body
    // are there, and only then records the path and answers.
    void read(QTcpSocket* socket) {
        buffer_ += socket->readAll();
        const int end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) return;
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // below removes.
        const QList<QByteArray> lines = buffer_.left(end).split('\n');
        const QList<QByteArray> first = lines.front().trimmed().split(' ');
        method = first.value(0).toStdString();
        path = first.value(1).toStdString();
        // Starts after the request line. Only the first colon separates name from value, so a
        // value may contain colons itself: "X-Smug-FileName: a: b" gives "a: b".
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                headers[lines[i].left(colon).trimmed().toLower().toStdString()] = lines[i].mid(colon + 1).trimmed().toStdString();
        }
        // A request without a content length counts as having no body and is answered as soon as
        // its headers end.
        const int length = std::stoi(headers.count("content-length") ? headers["content-length"] : "0");
        // The 4 is the length of the blank-line separator: with the headers ending at 200 and a
        // body of 9, the buffer needs 213 bytes.
        if (buffer_.size() - end - 4 < length) return;
        body = buffer_.mid(end + 4, length);
        paths.push_back(path);
        // A reply registered for the exact path wins over the general one. The local name hides
        // the member, hence the explicit this.
        const QByteArray reply = replies.count(path) ? replies[path] : this->reply;
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
        // Pending bytes are still written before the socket closes. Together with the close header
        // this makes the next request open a new connection, which is what resets the buffer.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QByteArray buffer_;
};

// A complete set of credentials and an album, so an upload can go ahead. The failure test searches
// the log for these same four values, so the two lists have to stay in step.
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

// Turns the callback into a blocking call. An empty result means that the deadline passed, so
// callers test for a value before looking at the status inside.
std::optional<vx::Status> uploadAndWait(VXSmugMugUploader& uploader, const vx::Bytes& bytes, const std::string& name) {
    std::optional<vx::Status> result;
    uploader.upload(bytes, name, "image/tiff", [&](vx::Status s) { result = std::move(s); });
    QDeadlineTimer deadline(vx::test::kWaitLimitMs * vx::test::kSanitizerSlowdown);
    while (!result && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result;
}

// Splits an Authorization header into its parameters.
std::map<std::string, std::string> oauthParameters(std::string header) {
    std::map<std::string, std::string> out;
    // Drops the scheme, "OAuth " with its space, which is six characters.
    header.erase(0, 6);
    for (const auto& [k, v] : VXOAuth1Signer::parseFormEncoded([&] {
             std::string s;
             // Rewrites a="b", c="d" as a=b&c=d so that the form parser can split and decode it.
             // Quotes and spaces become zero characters here and are removed by the next line.
             // Values arrive percent-encoded, so a comma or quote inside one is not mistaken for a
             // separator.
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
    // The zero bytes and 0xff would expose any step that handled the image as text or as a
    // zero-terminated string.
    const vx::Bytes image = {'I', 'I', '*', 0, 1, 2, 3, 0xff, 0};
    // The name carries a folder and a line break. The folder and the break must go, leaving
    // "BeachX-Evil: 1_edit.tiff" as one header value, because a surviving break would start a
    // header of its own.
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
    // The signature cannot cover itself, so it is left out; the nonce and timestamp are taken as
    // they were sent.
    for (const auto& [k, v] : oauth)
        if (k != "oauth_signature") signedParameters.emplace_back(k, v);
    EXPECT_EQ(oauth["oauth_signature"],
              VXOAuth1Signer::hmacSha1Signature(VXOAuth1Signer::signatureBaseString("POST", service.url(), signedParameters),
                                                "test-secret", "user-token-secret"));
    EXPECT_EQ(service.headers["authorization"].find("test-secret"), std::string::npos);
}

// The log sink set below captures nothing, so the text has to be reachable without a local
// variable.
std::string& capturedLog() {
    static std::string log;
    return log;
}

TEST(SmugMugUpload, RefusalsAndFailuresAreReportedNotSwallowed) {
    // The static string outlives the test, so a repeated run would otherwise begin with old text.
    capturedLog().clear();
    vx::setLogSink([](vx::LogLevel, const char* line) { capturedLog() += std::string(line) + "\n"; });
    LocalPhotoService service;
    // The HTTP status stays 200 here: the refusal is only in the body, so the uploader has to read
    // the reply to notice it.
    service.reply = R"({"stat":"fail","message":"Invalid album"})";
    VXSmugMugUploader refused(settingsFor(service.url()));
    auto result = uploadAndWait(refused, {1, 2, 3}, "a.tiff");
    ASSERT_TRUE(result && !*result);
    EXPECT_NE(result->error().localizedDescription().find("Invalid album"), std::string::npos);

    // Credentials never go out in the clear to another machine.
    VXSmugMugUploader plain(settingsFor("http://upload.example.com/"));
    // Plain HTTP is refused for this host, while the same scheme is accepted for the local server
    // used in the other cases.
    result = uploadAndWait(plain, {1}, "a.tiff");
    ASSERT_TRUE(result && !*result);
    EXPECT_NE(result->error().localizedDescription().find("HTTPS"), std::string::npos);

    auto unset = settingsFor(service.url());
    // With the access token missing, the upload must still call back with an error and not leave
    // the caller waiting.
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
    // Without this check an empty log would let the search for secrets pass while proving nothing.
    EXPECT_FALSE(capturedLog().empty());
    for (const char* secret : {"test-secret", "user-token-secret", "user-token", "test-key"})
        EXPECT_EQ(capturedLog().find(secret), std::string::npos) << secret;
}

// The outer optional tells whether an answer came before the deadline, the inner result whether it
// was a success, hence the double checks in the callers. T cannot be deduced from a lambda, so it
// has to be written out.
template <class T>
std::optional<vx::Result<T>> waitFor(std::function<void(std::function<void(vx::Result<T>)>)> start) {
    std::optional<vx::Result<T>> result;
    start([&](vx::Result<T> r) { result = std::move(r); });
    QDeadlineTimer deadline(vx::test::kWaitLimitMs * vx::test::kSanitizerSlowdown);
    while (!result && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result;
}

// The service checks each request's signature with what it knows of the secrets.
void expectSignedWith(LocalPhotoService& service, const std::string& tokenSecret) {
    auto oauth = oauthParameters(service.headers["authorization"]);
    P signedParameters;
    for (const auto& [k, v] : oauth)
        if (k != "oauth_signature") signedParameters.emplace_back(k, v);
    // The base address ends in a slash and the path begins with one, so one of them is dropped; a
    // doubled slash would change the signature.
    const std::string url = service.url().substr(0, service.url().size() - 1) + service.path;
    EXPECT_EQ(oauth["oauth_signature"],
              VXOAuth1Signer::hmacSha1Signature(VXOAuth1Signer::signatureBaseString("POST", url, signedParameters),
                                                "test-secret", tokenSecret));
}

TEST(SmugMugAuthorization, OutOfBandCodeBecomesAStoredAccessToken) {
    fixtures::TempFolder folder;
    const std::string path = folder / "SmugMug.ini";
    {
        // The inner scope matters: the settings object writes its file when it is destroyed, so
        // the file exists before its mode is changed and it is loaded.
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
    // "oob" means that no address is called back: the user carries the code over by hand, and it
    // returns below as the verifier.
    EXPECT_EQ(oauthParameters(service.headers["authorization"])["oauth_callback"], "oob");
    // There is no token yet, so the first request is signed with the consumer secret and an empty
    // token secret.
    expectSignedWith(service, "");
    EXPECT_NE(authorizer.authorizationURL(**temporary).find("/oauth/authorize?oauth_token=temp"), std::string::npos);

    service.reply = "oauth_token=access&oauth_token_secret=access-secret";
    auto access = waitFor<Token>([&](auto done) { authorizer.exchangeForAccessToken(**temporary, "123456", done); });
    ASSERT_TRUE(access && *access);
    EXPECT_EQ(service.path, "/oauth/getAccessToken");
    auto oauth = oauthParameters(service.headers["authorization"]);
    EXPECT_EQ(oauth["oauth_verifier"], "123456");
    EXPECT_EQ(oauth["oauth_token"], "temp");
    // The exchange is signed with the temporary token's secret, not with the one it is about to
    // receive.
    expectSignedWith(service, "temp-secret");
    // Nothing here asks for a save: a successful exchange writes the token to the settings file by
    // itself.
    const auto stored = VXSmugMugSettings::load(path);
    EXPECT_EQ(stored.accessToken, "access");
    EXPECT_EQ(stored.accessTokenSecret, "access-secret");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A refusal grants nothing and stores nothing.
    service.reply = "oauth_problem=permission_denied";
    // The refusal arrives with status 200, so it is the reply without a token that makes this
    // fail. The token stored before stays in place.
    auto refused = waitFor<Token>([&](auto done) { authorizer.exchangeForAccessToken(**temporary, "000000", done); });
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(VXSmugMugSettings::load(path).accessToken, "access");
}

TEST(SmugMugSettings, ReadFromAPrivateFileOnly) {
    fixtures::TempFolder folder;
    const std::string path = folder / "SmugMug.ini";
    // The file does not exist yet; loading still works and gives settings that are not configured.
    EXPECT_FALSE(VXSmugMugSettings::load(path).isConfigured()) << "nothing built in";
    {
        QSettings s(QString::fromStdString(path), QSettings::IniFormat);
        s.setValue("SmugMug/APIKey", "k");
        s.setValue("SmugMug/APISecret", "s");
    }
    ::chmod(path.c_str(), 0644);
    // Loading alone tightens the mode: the file was just set to 0644, and it reads 0600 below
    // before anything has been stored.
    auto settings = VXSmugMugSettings::load(path);
    EXPECT_TRUE(settings.isConfigured());
    // Key and secret are enough to be configured, but an upload also needs an access token and an
    // album, which are added below.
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

// Runs the event loop in slices of at most 20 ms until the condition holds. The condition is
// evaluated once more at the end, so one that came true in the last slice still counts; false
// means that time ran out.
template <typename F>
bool spinUntil(F done, int ms = vx::test::kWaitLimitMs) {
    QDeadlineTimer deadline(ms * vx::test::kSanitizerSlowdown);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Always runs for the full time. It serves checks that something does not happen, where there is
// no condition to wait for.
void spinFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The application's key and secret in a private settings file (and an album when given).
std::string writeKeyFile(const fixtures::TempFolder& folder, const std::string& album = {}) {
    const std::string path = folder / "SmugMug.ini";
    {
        QSettings s(QString::fromStdString(path), QSettings::IniFormat);
        s.setValue("SmugMug/APIKey", "test-key");
        s.setValue("SmugMug/APISecret", "test-secret");
        // Without an album the key is left out altogether, which makes the sheet show its album
        // field.
        if (!album.empty()) s.setValue("SmugMug/AlbumUri", QString::fromStdString(album));
    }
    ::chmod(path.c_str(), 0600);
    return path;
}

// Records each address and reports success, so no browser starts during the tests. It takes effect
// only once it is set as the shared opener.
class RecordingOpener final : public vx::UrlOpener {
public:
    std::vector<std::string> opened;

protected:
    bool openCheckedURL(const QUrl& url) override {
        opened.push_back(url.toString().toStdString());
        return true;
    }
};

// The secret in this reply is the one that the following exchange has to be signed with.
const QByteArray kTemporaryToken = "oauth_token=temp&oauth_token_secret=temp-secret&oauth_callback_confirmed=true";
const QByteArray kAccessToken = "oauth_token=access&oauth_token_secret=access-secret";

using SheetState = VXSmugMugAuthorizationSheet::State;

TEST(SmugMugAuthorizationSheet, PageCodeAndAlbumBecomeTheStoredConnection) {
    fixtures::TempFolder folder;
    const std::string path = writeKeyFile(folder);
    LocalPhotoService service;
    service.replies["/oauth/getRequestToken"] = kTemporaryToken;
    service.replies["/oauth/getAccessToken"] = kAccessToken;
    auto opener = std::make_shared<RecordingOpener>();
    // The opener is shared by the whole process, so the end of the test sets it back to null.
    vx::UrlOpener::setShared(opener);
    std::vector<bool> outcomes;
    VXSmugMugAuthorizationSheet sheet(VXSmugMugSettings::load(path), [&](bool ok) { outcomes.push_back(ok); }, nullptr,
                                      service.url() + "oauth");
    auto* connect = sheet.findChild<QPushButton*>("connectAccount");
    ASSERT_NE(connect, nullptr);

    sheet.start();
    // Starting only sends the request. The state moves on when the event loop delivers the reply,
    // so it can be observed here.
    EXPECT_EQ(sheet.state(), SheetState::Requesting);
    EXPECT_FALSE(connect->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return sheet.state() == SheetState::WaitingForCode; }));
    EXPECT_NE(sheet.authorizationURL().find("/oauth/authorize?oauth_token=temp"), std::string::npos);
    sheet.openAuthorizationPage();
    EXPECT_EQ(opener->opened, std::vector<std::string>{sheet.authorizationURL()});
    EXPECT_FALSE(sheet.albumField()->isHidden()) << "no album yet: the sheet asks for one";

    // The surrounding spaces are deliberate: the verifier that reaches the service below is
    // "123456" without them.
    sheet.codeField()->setText(" 123456 ");
    EXPECT_FALSE(connect->isEnabled()) << "the album is still missing";
    // Text in both fields is enough to enable the button; whether the album is valid is decided on
    // submitting.
    sheet.albumField()->setText("x\r\nX-Evil: 1");
    EXPECT_TRUE(connect->isEnabled());
    sheet.submitCode();
    EXPECT_EQ(sheet.state(), SheetState::WaitingForCode) << "an album that is no album sends nothing";
    // The one path is the token request from before. The sheet stays at the code step, so the
    // album can be corrected without asking for a new token.
    EXPECT_EQ(service.paths.size(), 1u);
    EXPECT_FALSE(sheet.messageLabel()->text().isEmpty());

    sheet.albumField()->setText("/api/v2/album/AbC-12");
    sheet.submitCode();
    ASSERT_TRUE(spinUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(sheet.state(), SheetState::Authorized);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(service.paths.back(), "/oauth/getAccessToken");
    EXPECT_EQ(oauthParameters(service.headers["authorization"])["oauth_verifier"], "123456");
    expectSignedWith(service, "temp-secret");
    const auto stored = VXSmugMugSettings::load(path);
    EXPECT_EQ(stored.accessToken, "access");
    EXPECT_EQ(stored.accessTokenSecret, "access-secret");
    // The album typed into the sheet is stored together with the token, so a later load can upload
    // straight away.
    EXPECT_EQ(stored.albumUri, "/api/v2/album/AbC-12");
    EXPECT_TRUE(stored.canUpload());
    EXPECT_TRUE(sheet.settings().canUpload());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    vx::UrlOpener::setShared(nullptr);
}

TEST(SmugMugAuthorizationSheet, FailuresStayInTheSheetUntilTriedAgainOrCancelled) {
    fixtures::TempFolder folder;
    const std::string path = writeKeyFile(folder, "/api/v2/album/kept");
    LocalPhotoService service;
    service.status = 500;
    // Collects the completion's answers. A failure must not add one, since the sheet stays open
    // for another try; only connecting or cancelling does.
    std::vector<bool> outcomes;
    VXSmugMugAuthorizationSheet sheet(VXSmugMugSettings::load(path), [&](bool ok) { outcomes.push_back(ok); }, nullptr,
                                      service.url() + "oauth");
    auto* retry = sheet.findChild<QPushButton*>("retryAuthorization");
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(sheet.albumField()->isHidden()) << "an album already chosen is kept";

    // The service cannot be reached: said in the sheet, offered again.
    sheet.start();
    ASSERT_TRUE(spinUntil([&] { return sheet.state() == SheetState::Failed; }));
    EXPECT_FALSE(sheet.messageLabel()->text().isEmpty());
    EXPECT_FALSE(retry->isHidden());
    EXPECT_TRUE(outcomes.empty());

    // Tried again: a new temporary token; a refused code grants nothing.
    service.status = 200;
    service.replies["/oauth/getRequestToken"] = kTemporaryToken;
    service.replies["/oauth/getAccessToken"] = "oauth_problem=permission_denied";
    // Retrying begins again with a new temporary token, not with the one from the failed attempt.
    retry->click();
    ASSERT_TRUE(spinUntil([&] { return sheet.state() == SheetState::WaitingForCode; }));
    EXPECT_TRUE(retry->isHidden());
    sheet.codeField()->setText("000000");
    sheet.submitCode();
    ASSERT_TRUE(spinUntil([&] { return sheet.state() == SheetState::Failed; }));
    EXPECT_TRUE(VXSmugMugSettings::load(path).accessToken.empty());
    EXPECT_TRUE(outcomes.empty());

    // Cancelled while the code is being checked: the request is abandoned, nothing is stored.
    service.replies["/oauth/getAccessToken"] = kAccessToken;
    // Starting again from the failed state is allowed and clears the old code, which belonged to
    // the previous token.
    sheet.start();
    ASSERT_TRUE(spinUntil([&] { return sheet.state() == SheetState::WaitingForCode; }));
    EXPECT_TRUE(sheet.codeField()->text().isEmpty()) << "a new token needs a new code";
    sheet.codeField()->setText("123456");
    sheet.submitCode();
    // Rejecting right after submitting, with no event loop in between, guarantees that the reply
    // has not been handled yet.
    sheet.reject();
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    // Gives an abandoned reply time to arrive. The service would grant the token now, so a request
    // still alive would show up as a second outcome or a stored token.
    spinFor(300);
    EXPECT_EQ(outcomes, std::vector<bool>{false}) << "the completion runs once";
    EXPECT_TRUE(VXSmugMugSettings::load(path).accessToken.empty());
    EXPECT_EQ(sheet.state(), SheetState::Canceled);
    sheet.start();
    EXPECT_EQ(sheet.state(), SheetState::Canceled) << "a finished sheet starts nothing";
}

TEST(SmugMugAuthorizationSheet, AlbumInput) {
    // A bare key gets the album prefix, and a full path is trimmed and kept. A null expectation
    // means refusal: nothing entered, a prefix without a key, a path that climbs out, a line
    // break, or a web address.
    const std::pair<const char*, const char*> cases[] = {
        {"AbC-12", "/api/v2/album/AbC-12"},
        {"  /api/v2/album/x_Y9 ", "/api/v2/album/x_Y9"},
        {"", nullptr},
        {"/api/v2/album/", nullptr},
        {"../../user/ana", nullptr},
        {"x\r\nX-Evil: 1", nullptr},
        {"https://ana.example.com/Travel", nullptr},
    };
    for (const auto& [input, expected] : cases) {
        const auto uri = VXSmugMugAuthorizationSheet::albumUriFromInput(input);
        if (expected) EXPECT_EQ(uri.value_or("<none>"), expected) << input;
        else EXPECT_FALSE(uri.has_value()) << input;
    }
}

// The Share menu's SmugMug entry before the account is connected: the sheet
// comes up through the dialog service, and once it is answered the photo is
// rendered and uploaded to the album chosen in it.
TEST(SmugMugAuthorizationSheet, TheFirstUploadConnectsTheAccountThenUploads) {
    fixtures::TempFolder folder;
    const std::string runtime = folder / "runtime";
    // The rendered photo goes below the runtime directory, so the test points that variable at its
    // own folder and leaves the real one untouched.
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied because changing the variable may invalidate the returned pointer. An empty optional
    // records that it was not set, so the end can unset it and not leave an empty value.
    const std::optional<std::string> savedRuntime = oldRuntime ? std::optional<std::string>(oldRuntime) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    const std::string photo = folder / "Beach.jpg";
    ASSERT_TRUE(fixtures::writeImage(photo, 40, 30, 3, OIIO::TypeDesc::UINT8,
                                     [](int x, int y, int c) { return double((x * 5 + y * 3 + c * 50) % 256); }));
    auto document = VXDocument::create();
    document->setURL(photo);
    bool loaded = false;
    document->load([&](std::shared_ptr<VXImage> image) { loaded = image != nullptr; });
    ASSERT_TRUE(spinUntil([&] { return loaded; }));

    LocalPhotoService service;
    service.replies["/oauth/getRequestToken"] = kTemporaryToken;
    service.replies["/oauth/getAccessToken"] = kAccessToken;
    auto settings = VXSmugMugSettings::load(writeKeyFile(folder));
    // The upload address is set apart from the authorization address below, so the recorded paths
    // tell the two kinds of request apart.
    settings.endpoint = service.url() + "upload";
    QWidget window;
    VXShareActions share(&window, [&] { return document; });
    share.setSmugMugSettings(settings, service.url() + "oauth");

    // Without an interface the sheet is answered at once: nothing is sent.
    std::optional<std::string> handed;
    share.share(VXShareActions::Target::SmugMug, {}, [&](const std::string& p) { handed = p; });
    // The completion has run before share() returned, and its empty path means that there is no
    // file.
    ASSERT_TRUE(handed.has_value());
    EXPECT_TRUE(handed->empty());
    // Lets the event loop run so that a request sent with a delay would be noticed too.
    spinFor(100);
    EXPECT_TRUE(service.paths.empty());

    auto dialogs = std::make_shared<apptest::ScriptedDialogs>();
    auto previous = VXDialogService::setShared(dialogs);
    handed.reset();
    share.share(VXShareActions::Target::SmugMug, {}, [&](const std::string& p) { handed = p; });
    ASSERT_EQ(dialogs->customSheets.size(), 1u);
    auto* sheet = dynamic_cast<VXSmugMugAuthorizationSheet*>(dialogs->customSheets[0].data());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(spinUntil([&] { return sheet->state() == SheetState::WaitingForCode; }));
    sheet->codeField()->setText("654321");
    sheet->albumField()->setText("Trip2026");
    sheet->submitCode();
    ASSERT_TRUE(spinUntil([&] { return handed.has_value(); }));
    // The file and the upload report separately: the completion hands over the path of the
    // rendered file, while the upload's outcome comes as an alert, hence the two waits.
    EXPECT_EQ(*handed, runtime + "/quenara/Beach_edit.tiff");
    ASSERT_TRUE(spinUntil([&] { return !dialogs->alerts.empty(); }));
    EXPECT_EQ(dialogs->alerts[0].messageText, "Uploaded");
    EXPECT_EQ(service.paths, (std::vector<std::string>{"/oauth/getRequestToken", "/oauth/getAccessToken", "/upload"}));
    EXPECT_EQ(service.headers["x-smug-albumuri"], "/api/v2/album/Trip2026");
    // The latest request is the upload, so it has to carry the access token and no longer the
    // temporary one.
    EXPECT_EQ(oauthParameters(service.headers["authorization"])["oauth_token"], "access");
    // A TIFF file begins with its byte order, II for little-endian or MM for big-endian, and
    // either is accepted.
    EXPECT_TRUE(service.body.startsWith("II*") || service.body.startsWith("MM"));
    EXPECT_TRUE(share.smugMugSettings().canUpload());

    // Connected now: the next upload goes straight to the album.
    dialogs->alerts.clear();
    handed.reset();
    share.share(VXShareActions::Target::SmugMug, {}, [&](const std::string& p) { handed = p; });
    // Still the one sheet from before, so no new one was opened; the upload adds a single fourth
    // request.
    EXPECT_EQ(dialogs->customSheets.size(), 1u);
    ASSERT_TRUE(spinUntil([&] { return !dialogs->alerts.empty(); }));
    EXPECT_EQ(service.paths.size(), 4u);

    // The service no longer takes the token: the connection is forgotten, the
    // album kept, and the next upload asks for the account again.
    dialogs->alerts.clear();
    // From here on every request is refused as unauthorized, which the sharing code must treat as
    // a lost connection and not only as a failed upload.
    service.status = 401;
    share.share(VXShareActions::Target::SmugMug, {}, [](const std::string&) {});
    ASSERT_TRUE(spinUntil([&] { return !dialogs->alerts.empty(); }));
    EXPECT_EQ(dialogs->alerts[0].messageText, "The photo could not be uploaded");
    EXPECT_FALSE(share.smugMugSettings().canUpload());
    // Loaded from disk to show that the token is gone from the file as well as from memory.
    const auto forgotten = VXSmugMugSettings::load(share.smugMugSettings().path);
    EXPECT_TRUE(forgotten.accessToken.empty());
    EXPECT_EQ(forgotten.albumUri, "/api/v2/album/Trip2026");
    share.share(VXShareActions::Target::SmugMug, {}, [](const std::string&) {});
    EXPECT_EQ(dialogs->customSheets.size(), 2u);
    // The entry can be null if the sheet is already gone. Rejecting it finishes the sheet before
    // the scripted dialogs are taken away.
    if (dialogs->customSheets.back()) dialogs->customSheets.back()->reject();

    VXDialogService::setShared(previous);
    document->close();
    if (savedRuntime) ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
