#pragma once
// The upload's credentials: the application's API key and secret and the
// user's access token, read from a settings file of their own that only the
// user may read (0600; a looser file is tightened before it is used). None is
// built into the program; without a key and a secret the upload is not
// offered at all. Values are never logged.
//
//   [SmugMug]
//   APIKey=...  APISecret=...  AccessToken=...  AccessTokenSecret=...
//   AlbumUri=/api/v2/album/...   Endpoint=https://upload.smugmug.com/ (optional)

#include <string>
#include <utility>
#include <vector>

class VXSmugMugSettings {
public:
    static constexpr const char* kDefaultEndpoint = "https://upload.smugmug.com/";

    // The user's file: <application data>/SmugMug.ini.
    static std::string defaultPath();
    static VXSmugMugSettings load(const std::string& path = defaultPath());
    // Writes the access token (after the user authorized us), 0600.
    bool storeAccessToken(const std::string& token, const std::string& secret);
    // Writes the album the photos go to.
    bool storeAlbumUri(const std::string& albumUri);

    bool isConfigured() const { return !apiKey.empty() && !apiSecret.empty(); }
    bool canUpload() const { return isConfigured() && !accessToken.empty() && !albumUri.empty(); }

    std::string path;
    std::string apiKey;
    std::string apiSecret;
    std::string accessToken;
    std::string accessTokenSecret;
    std::string albumUri;
    std::string endpoint = kDefaultEndpoint;

private:
    bool store(const std::vector<std::pair<const char*, std::string>>& values);
};
