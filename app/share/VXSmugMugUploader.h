#pragma once
// Uploads one image to the user's album over HTTPS (the upload endpoint of
// the photo service's API v2), signed with OAuth 1.0a. The image bytes are the
// request body; the album, file name and checksum travel as headers. Plain
// HTTP is refused except to this machine (tests run a local server). Main
// thread; the completion is called once, on the main thread.

#include "app/share/VXSmugMugSettings.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;

class VXSmugMugUploader {
public:
    // The error code when the service no longer accepts the access token
    // (revoked or expired): the account has to be connected again.
    static constexpr int kNotAuthorizedCode = -3;

    explicit VXSmugMugUploader(VXSmugMugSettings settings);
    ~VXSmugMugUploader();

    // The URL is acceptable for credentials: https, or http to a loopback address.
    static bool isAcceptableEndpoint(const std::string& url);
    // A file name safe for a header: no path, no control characters.
    static std::string headerSafeFileName(const std::string& name);

    void upload(const vx::Bytes& image, const std::string& fileName, const std::string& mimeType,
                std::function<void(vx::Status)> completion);

private:
    VXSmugMugSettings settings_;
    std::unique_ptr<QNetworkAccessManager> network_;
};
