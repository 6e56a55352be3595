/*
 * Builds a folder path from a standard location and an optional component, makes the folder if
 * needed and returns its path or an error. The component is checked before the disk is touched, so
 * a refused one creates nothing.
 */
#include "ui/toolkit/DirectoryLocations.h"

#include "platform/Localization.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>

namespace vx::ui {

vx::Result<std::string> DirectoryLocations::findOrCreateDirectory(QStandardPaths::StandardLocation location,
                                                                  const std::string& appendPathComponent) {
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        return vx::Error(kDomain, 0,
                         Localization::localizedStringForKey("No path found for directory in domain.", {}, "Errors"));
    // A component names a folder inside, never a way out of it.
    if (!appendPathComponent.empty()) {
        const QString component = QString::fromStdString(appendPathComponent);
        // Only a whole ".." segment is refused: "a/../b" fails, while "a..b" is an ordinary name.
        if (component.startsWith('/') || component.split('/').contains(".."))
            return vx::Error(kDomain, 0,
                             Localization::localizedStringForKey("No path found for directory in domain.", {}, "Errors"));
        path += '/' + component;
    }
    const QFileInfo info(path);
    // An existing folder is a success, so repeated calls return the same path.
    if (info.isDir()) return path.toStdString();
    if (info.exists())
        return vx::Error(kDomain, 1,
                         Localization::localizedStringForKey("File exists at requested directory location.", {}, "Errors"));
    // mkpath also makes missing parent folders.
    if (!QDir().mkpath(path))
        return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, "The folder " + path.toStdString() + " cannot be created.");
    return path.toStdString();
}

// Failure is logged here and comes back as an empty string, so callers must test for that before
// appending to the path.
std::string DirectoryLocations::applicationSupportDirectory() {
    auto result = findOrCreateDirectory(QStandardPaths::GenericDataLocation, "Quenara");
    if (!result) {
        VX_LOG_ERROR("Unable to find or create application support directory:\n%s", result.error().toString().c_str());
        return {};
    }
    return *result;
}

}  // namespace vx::ui
