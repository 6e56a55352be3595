/*
 * Loads and saves the upload's credentials in an INI file, checking the file's owner and mode
 * before using it. load fills an object that remembers its path, and the two public store methods
 * go back to that path through store. The object's own fields change only after the file is
 * written, so a failed write leaves them as they were.
 */
#include "app/share/VXSmugMugSettings.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QSettings>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the owner may read it; a file of somebody else is not trusted at all.
bool makePrivate(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the regular-file test below even when
    // it points to this user's own file. A missing file gives false without a log line.
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        VX_LOG_ERROR("The upload settings file is not a regular file of this user; it is ignored.");
        return false;
    }
    // 077 covers the bits of group and others: 0644 & 077 is 044, so the mode becomes 0600; 0600 &
    // 077 is 0 and passes.
    if ((st.st_mode & 077) != 0) {
        VX_LOG_WARNING("The upload settings file was readable by others; it is now private to this user.");
        if (::chmod(path.c_str(), 0600) != 0) return false;
    }
    return true;
}

std::string read(QSettings& settings, const char* key) {
    return settings.value(QString("SmugMug/") + key).toString().trimmed().toStdString();
}

}  // namespace

std::string VXSmugMugSettings::defaultPath() { return vx::FileSystem::applicationDataFolder() + "/SmugMug.ini"; }

VXSmugMugSettings VXSmugMugSettings::load(const std::string& path) {
    VXSmugMugSettings s;
    s.path = path;
    // Nothing is read in this case: the keys stay empty, so isConfigured is false, and the
    // endpoint keeps its default.
    if (!makePrivate(path)) return s;
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    s.apiKey = read(settings, "APIKey");
    s.apiSecret = read(settings, "APISecret");
    s.accessToken = read(settings, "AccessToken");
    s.accessTokenSecret = read(settings, "AccessTokenSecret");
    s.albumUri = read(settings, "AlbumUri");
    if (std::string endpoint = read(settings, "Endpoint"); !endpoint.empty()) s.endpoint = endpoint;
    return s;
}

bool VXSmugMugSettings::storeAccessToken(const std::string& token, const std::string& secret) {
    if (!store({{"SmugMug/AccessToken", token}, {"SmugMug/AccessTokenSecret", secret}})) return false;
    accessToken = token;
    accessTokenSecret = secret;
    return true;
}

bool VXSmugMugSettings::storeAlbumUri(const std::string& uri) {
    if (!store({{"SmugMug/AlbumUri", uri}})) return false;
    albumUri = uri;
    return true;
}

bool VXSmugMugSettings::store(const std::vector<std::pair<const char*, std::string>>& values) {
    const auto folder = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    // Created private before anything secret goes in.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The file is opened without O_TRUNC, so keys that this call does not set survive. A folder
    // that could not be created shows up here as a failed open.
    if (fd < 0) return false;
    ::close(fd);
    if (!makePrivate(path)) return false;
    {
        QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
        for (const auto& [key, value] : values) settings.setValue(key, QString::fromStdString(value));
        // Writes now, so that status can report a failure before the caller updates its fields.
        settings.sync();
        if (settings.status() != QSettings::NoError) return false;
    }
    // The sync may have put a new file in place of the old one, so owner and mode are checked
    // again.
    return makePrivate(path);
}
