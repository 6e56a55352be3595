#pragma once
// The command line of the batch mode:
//   quenara --batch [--preset NAME] [--format jpeg|png|tiff] [--depth 8|16]
//           [--color-space srgb|adobe|prophoto] [--overwrite] [--progress] [--verbose] -o DIR FILE...
// Options take their value as the next argument or after "="; "--" ends the
// options.

#include "platform/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BatchOptions {
    std::vector<std::string> files;
    std::string outputFolder;
    // Empty: the defaults of a new layer (automatic noise reduction).
    std::string presetName;
    // "public.jpeg", "public.png" or "public.tiff"; none keeps the source's
    // type when it is one of those, else TIFF.
    std::optional<std::string> typeIdentifier;
    // 8 or 16; 0 keeps the source's depth as far as the format holds it.
    std::int64_t depth = 0;
    // 0 sRGB, 1 Adobe RGB, 2 ProPhoto (the batch request's numbering).
    std::int64_t colorSpace = 0;
    // Existing files of the results' names that this run did not write are
    // replaced; without it they are refused. Sources never are.
    bool overwrite = false;
    // Progress lines even when standard output is not a terminal.
    bool progress = false;
    // The engine's own log lines on standard error.
    bool verbose = false;

    // args without the program name, starting at "--batch". The error's
    // description is the line to show.
    static vx::Result<BatchOptions> parse(const std::vector<std::string>& args);
    // The help text of the whole program.
    static std::string helpText();
    // The largest depth files of the type hold.
    static std::int64_t maximumDepthForType(const std::string& typeIdentifier);
};
