#pragma once
// Where the documents keep the temporary copies of their original images:
// the user's cache folder plus the application's identifier
// ("$XDG_CACHE_HOME/com.veltrix.quenara", mode 0700). Each running process
// keeps its copies in a private folder of its own below it, made with
// mkdtemp and held with a lock (flock on ".lock") for the life of the
// process, so a second instance's clean-up can tell which copies still
// belong to a running program. Copies are created 0600 by the atomic writer.

#include "platform/Error.h"

#include <string>

class VXCachesFolder {
public:
    // The shared caches folder (not created here).
    static std::string cachesPath();
    // This process's private folder, created and locked on first use; empty
    // (with the error set) when it cannot be made.
    static std::string processFolder(vx::Error* error = nullptr);

    // Deletes leftover copies: every file below the caches folder whose
    // extension is an image type we read, except in folders that a running
    // process (this one included) holds. Symbolic links are neither followed
    // nor deleted. Folders of finished processes that are left empty go too.
    static void clearCaches();

    // Whether the extension (no dot, any case) names an image file type we read.
    static bool isImageExtension(const std::string& extension);

    // Tests point the caches folder elsewhere; the process folder is made
    // anew in the next one asked for.
    static void setCachesPathForTesting(std::string path);
};
