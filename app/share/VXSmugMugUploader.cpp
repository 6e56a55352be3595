/*
 * Sends one image as a signed POST and turns the service's answer into a single status for the
 * caller. upload first checks the settings and the address, and calls the completion before it
 * returns if either is refused. Otherwise the completion runs later, from the reply's finished
 * signal. The replies belong to the network manager, so the uploader has to live until the
 * completion has run.
 */
#include "app/share/VXSmugMugUploader.h"

#include "app/share/VXOAuth1Signer.h"
#include "platform/Log.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <filesystem>

namespace {

// Code -1 stands for the failures that reconnecting the account is not known to cure; a refused
// token gets kNotAuthorizedCode instead, so callers can tell the two apart.
vx::Error uploadError(const std::string& text) { return vx::Error("com.quenara.upload", -1, text); }

}  // namespace

VXSmugMugUploader::VXSmugMugUploader(VXSmugMugSettings settings)
    : settings_(std::move(settings)), network_(std::make_unique<QNetworkAccessManager>()) {}

// Defined here because the header only declares QNetworkAccessManager, and unique_ptr needs the
// full type to delete it.
VXSmugMugUploader::~VXSmugMugUploader() = default;

bool VXSmugMugUploader::isAcceptableEndpoint(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    if (!u.isValid() || u.host().isEmpty()) return false;
    if (u.scheme() == "https") return true;
    return u.scheme() == "http" && QHostAddress(u.host()).isLoopback();
}

std::string VXSmugMugUploader::headerSafeFileName(const std::string& name) {
    std::string base = std::filesystem::path(name).filename().string();
    std::string out;
    // The unsigned type matters: as signed chars, the bytes of non-ASCII UTF-8 letters would be
    // negative and dropped by the 0x20 test. A line break would end the header and a quote is left
    // out too, so dir/a"b.jpg becomes ab.jpg.
    for (unsigned char c : base)
        if (c >= 0x20 && c != 0x7f && c != '"') out += char(c);
    if (out.empty() || out == "." || out == "..") out = "photo";
    return out;
}

void VXSmugMugUploader::upload(const vx::Bytes& image, const std::string& fileName, const std::string& mimeType,
                               std::function<void(vx::Status)> completion) {
    if (!settings_.canUpload()) {
        completion(uploadError("The upload is not set up: an API key, a secret, an access token and an album are needed."));
        return;
    }
    if (!isAcceptableEndpoint(settings_.endpoint)) {
        completion(uploadError("The upload address must use HTTPS."));
        return;
    }
    // A copy of the bytes, so the caller's image need not outlive this call. The checksum and the
    // request body both use it.
    const QByteArray body(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
    QNetworkRequest request(QUrl(QString::fromStdString(settings_.endpoint)));
    VXOAuth1Signer::Credentials credentials{settings_.apiKey, settings_.apiSecret, settings_.accessToken,
                                            settings_.accessTokenSecret};
    // The body is not form-encoded, so only the protocol parameters are signed.
    const std::string authorization =
        VXOAuth1Signer::authorizationHeader("POST", settings_.endpoint, {}, credentials, VXOAuth1Signer::makeNonce(),
                                            VXOAuth1Signer::makeTimestamp());
    // OAuth signs the method and the URL, so both must match the request that is sent.
    request.setRawHeader("Authorization", QByteArray::fromStdString(authorization));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromStdString(mimeType));
    request.setRawHeader("Content-MD5", QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    request.setRawHeader("X-Smug-AlbumUri", QByteArray::fromStdString(settings_.albumUri));
    request.setRawHeader("X-Smug-FileName", QByteArray::fromStdString(headerSafeFileName(fileName)));
    request.setRawHeader("X-Smug-ResponseType", "JSON");
    request.setRawHeader("X-Smug-Version", "v2");
    // Redirects are not followed, which keeps the signed header from going to another address. A
    // 3xx answer reaches the handler below and counts as refused unless its body says ok.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = network_->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion)] {
        // The reply is still emitting its signal, so it is deleted later, from the event loop, and
        // stays usable in this handler.
        reply->deleteLater();
        const QByteArray answer = reply->readAll();
        // Tested before the general error, because Qt reports a 401 as an error too and the
        // special code would be lost.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401) {
            VX_LOG_ERROR("Upload refused: the access token is not accepted");
            completion(vx::Error("com.quenara.upload", kNotAuthorizedCode,
                                 "The photo service no longer accepts this connection. Connect again with the next upload."));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            VX_LOG_ERROR("Upload failed: %s", qPrintable(reply->errorString()));
            completion(uploadError("The photo could not be uploaded: " + reply->errorString().toStdString()));
            return;
        }
        // An answer that is not JSON gives an empty object, so stat is empty and the upload counts
        // as refused, even with HTTP status 200.
        const QJsonObject json = QJsonDocument::fromJson(answer).object();
        if (json.value("stat").toString() != "ok") {
            const QString message = json.value("message").toString();
            completion(uploadError("The photo service refused the upload" +
                                   (message.isEmpty() ? std::string(".") : ": " + message.toStdString())));
            return;
        }
        completion(vx::Status());
    });
}
