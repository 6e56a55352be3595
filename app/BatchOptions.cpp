/*
 * Turns the batch command line into one checked BatchOptions value, or into a usage error with
 * code 2 whose text can be shown as it stands. A single pass sorts the arguments into files, flags
 * and options with a value, and the words for format and colour space are looked up in two fixed
 * tables. Checks that involve several options wait until the pass is over, so options and files
 * may come in any order. The first problem met ends the parse, and no partly filled options are
 * returned.
 */
#include "app/BatchOptions.h"

#include <map>

namespace {

vx::Error usageError(const std::string& text) { return vx::Error("quenara", 2, text); }

// The table is built on the first call and lives until the program ends, so iterators from one
// call can be compared with end() from another. Spellings such as "jpg" and "jpeg" share one
// identifier, so later code compares a single value. Lookup is case-sensitive: "PNG" is not found.
const std::map<std::string, std::string>& formats() {
    static const std::map<std::string, std::string> table = {
        {"jpeg", "public.jpeg"}, {"jpg", "public.jpeg"}, {"png", "public.png"},
        {"tiff", "public.tiff"}, {"tif", "public.tiff"}};
    return table;
}

const std::map<std::string, std::int64_t>& colorSpaces() {
    static const std::map<std::string, std::int64_t> table = {{"srgb", 0}, {"adobe", 1}, {"prophoto", 2}};
    return table;
}

}  // namespace

// Only "public.jpeg" is limited to 8; any other identifier gives 16, without a check that it is a
// known type.
std::int64_t BatchOptions::maximumDepthForType(const std::string& typeIdentifier) {
    return typeIdentifier == "public.jpeg" ? 8 : 16;
}

// A repeated option overwrites its earlier value, so the last one counts, while files add up in
// the order given.
vx::Result<BatchOptions> BatchOptions::parse(const std::vector<std::string>& args) {
    BatchOptions options;
    bool sawBatch = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // This test comes first so that everything after "--" is a file, even "--batch" or
        // "-x.png". A lone "-" and an empty argument also count as files, and the empty test keeps
        // arg[0] from being read on an empty string.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--batch") {
            sawBatch = true;
            continue;
        }
        if (arg == "--progress") {
            options.progress = true;
            continue;
        }
        if (arg == "--overwrite") {
            options.overwrite = true;
            continue;
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        // Only long options are split at the first "=": "--preset=a=b" gives the name "a=b", while
        // "-o=DIR" stays whole and is refused as unknown. The flags were compared before this, so
        // "--progress=1" does not match one and ends as unknown too.
        if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const bool takesValue = arg == "-o" || arg == "--output" || arg == "--preset" || arg == "--format" ||
                                arg == "--depth" || arg == "--color-space";
        // Quotes args[i] because arg may have lost its "=value" part; this must also come before i
        // moves on to a value.
        if (!takesValue) return usageError("unknown option " + args[i]);
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= args.size()) return usageError(arg + " needs a value");
            // Advancing i consumes the value, so the loop does not see it again as a file or
            // option. It is taken whatever it looks like: "--preset --verbose" names a preset
            // "--verbose".
            value = args[++i];
        }
        if (arg == "-o" || arg == "--output") {
            if (value.empty()) return usageError(arg + " needs a folder");
            options.outputFolder = value;
        } else if (arg == "--preset") {
            if (value.empty()) return usageError("--preset needs a name");
            options.presetName = value;
        } else if (arg == "--format") {
            auto found = formats().find(value);
            if (found == formats().end()) return usageError("--format must be jpeg, png or tiff, not \"" + value + "\"");
            options.typeIdentifier = found->second;
        } else if (arg == "--depth") {
            if (value != "8" && value != "16") return usageError("--depth must be 8 or 16, not \"" + value + "\"");
            options.depth = value == "8" ? 8 : 16;
        } else {
            auto found = colorSpaces().find(value);
            if (found == colorSpaces().end())
                return usageError("--color-space must be srgb, adobe or prophoto, not \"" + value + "\"");
            options.colorSpace = found->second;
        }
    }
    if (!sawBatch) return usageError("the batch options need --batch");
    if (options.outputFolder.empty()) return usageError("no output folder: give -o DIR");
    if (options.files.empty()) return usageError("no files to process");
    // Runs after the loop because --depth may precede --format. With "--depth 16 --format jpg", 16
    // > 8 is refused; the default depth 0 passes for each type. Without --format the type is not
    // known yet, so the depth is not checked here.
    if (options.typeIdentifier && options.depth > maximumDepthForType(*options.typeIdentifier))
        return usageError("JPEG files hold 8 bits per channel: --depth 16 needs --format png or tiff");
    return options;
}

std::string BatchOptions::helpText() {
    return R"(Usage:
  quenara [FILE]
  quenara --batch [options] -o DIR FILE...
  quenara -VXExportPresetsPath FILE
  quenara --help

Without --batch the editor's window opens: the photograph or project FILE, else
the most recent photograph, else the open window. -VXExportPresetsPath writes
the presets list for a plug-in host (an XML property list) and exits.

Batch mode renders each FILE (a photograph or a camera RAW file) full size in a
layer stack of its own and writes DIR/<name>.<ext> with the source's metadata.
It needs no display.

Options:
  -o, --output DIR          the folder the results go to (made when missing)
  --preset NAME             the preset of that name (user presets and built-in
                            groups; a RAW file gets the RAW preset of the name);
                            without it, automatic noise reduction: the factory
                            preset the editor proposes for the photo's ISO speed
  --format jpeg|png|tiff    the output type; without it the source's type is kept
                            when it is JPEG, PNG or TIFF, else TIFF
  --depth 8|16              bits per channel; without it the source's depth, as
                            far as the type holds it (JPEG: 8)
  --color-space srgb|adobe|prophoto
                            the output colour space (default srgb)
  --overwrite               replace files of the results' names that are already
                            in DIR; without it such a file is kept and its
                            photograph counts as failed (a source file of the
                            run is never replaced)
  --progress                a progress line per file even when the output is
                            not a terminal (on a terminal there always is one)
  --verbose                 the engine's log lines on standard error
  --list-presets            the preset names, one a line, and exit
  --help                    this text

Exit status: 0 when every file was written, 1 when any file failed (one error
line names each), 2 for bad arguments or an unknown preset.
)";
}
