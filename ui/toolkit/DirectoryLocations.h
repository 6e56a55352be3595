#pragma once
// Finding or making a standard folder (the application-support folder and the
// like). Failures come back as errors of the domain "DirectoryLocationDomain":
// 0 when the system names no folder, 1 when a file stands where the folder
// should be; a failed creation passes the file system's error on.

#include "platform/Error.h"

#include <QStandardPaths>

#include <string>

namespace vx::ui {

class DirectoryLocations {
public:
    static constexpr const char* kDomain = "DirectoryLocationDomain";

    static vx::Result<std::string> findOrCreateDirectory(QStandardPaths::StandardLocation location,
                                                         const std::string& appendPathComponent = {});
    // The user's application data folder with the program's name appended; logs and answers
    // nothing when it cannot be made.
    static std::string applicationSupportDirectory();
};

}  // namespace vx::ui
