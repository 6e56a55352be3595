#include "platform/qt/QtFileNames.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <dirent.h>
#include <sys/stat.h>

namespace vx {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The one name in `folder` that decodes to `component`; nothing when none or several do.
std::optional<std::string> nameDecodingTo(const std::string& folder, const QString& component) {
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (QFile::decodeName(entry->d_name) != component) continue;
        found = entry->d_name;
        ++matches;
    }
    ::closedir(dir);
    if (matches != 1) return std::nullopt;
    return found;
}

}  // namespace

std::string QtFileNames::localPath(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    std::string bytes(encoded.constData(), std::size_t(encoded.size()));
    // Only a name Qt could not decode needs looking for.
    if (!path.contains(QChar::ReplacementCharacter) || exists(bytes)) return bytes;
    const bool absolute = path.startsWith('/');
    std::string resolved = absolute ? "" : ".";
    const QStringList components = path.split('/', Qt::SkipEmptyParts);
    for (const QString& component : components) {
        const QByteArray plain = QFile::encodeName(component);
        std::string next = resolved + "/" + std::string(plain.constData(), std::size_t(plain.size()));
        if (component.contains(QChar::ReplacementCharacter) && !exists(next)) {
            auto name = nameDecodingTo(resolved, component);
            if (!name) return bytes;
            next = resolved + "/" + *name;
        }
        resolved = std::move(next);
    }
    if (!absolute) resolved.erase(0, 2);  // "./"
    return resolved;
}

std::optional<std::string> QtFileNames::localPathOfDrop(const QMimeData& data) {
    // The URI list as the source wrote it: one URI per line, "#" lines are comments.
    const QByteArray list = data.data("text/uri-list");
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (!line.startsWith("file://")) break;
        QByteArray rest = line.mid(7);
        // "file:///path" or "file://localhost/path".
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0) break;
        const QByteArray host = rest.left(slash);
        if (!host.isEmpty() && host != "localhost") break;
        const QByteArray path = QByteArray::fromPercentEncoding(rest.mid(slash));
        std::string bytes(path.constData(), std::size_t(path.size()));
        // A list Qt wrote itself carries the name as Qt decoded it.
        return exists(bytes) ? bytes : localPath(QFile::decodeName(path));
    }
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return std::nullopt;
    return localPath(urls.front().toLocalFile());
}

QString QtFileNames::displayName(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
}

}  // namespace vx
