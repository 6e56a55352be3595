#pragma once
// The batch mode's run: every file through VXBatchImageProcessor in turn,
// each result written as DIR/<name>.<ext>, a progress line per file and an
// error line per failed one. Main thread; the main queue is pumped between
// files, so nothing the engine queues there piles up over a long run.

#include "app/batch/BatchOptions.h"
#include "engine/VXExportColorSpace.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <cstddef>
#include <cstdint>

#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

class VXBatchImageProcessor;

class BatchCommand {
public:
    // The modes of the command line that need no window: "--help", "--list-presets"
    // and "--batch" (the first of them before "--" decides). None: the window's.
    enum class Mode { None, Help, ListPresets, Batch };
    static Mode headlessMode(const std::vector<std::string>& args);
    // Runs a headless mode; args without the program name. Returns the exit status.
    static int runHeadless(Mode mode, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

    // Exit status: 0 every file written, 1 any file failed, 2 an unknown
    // preset or an output folder that cannot be made or entered.
    static int run(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress);

    // One file: processed with the settings and written to `target` in
    // `type`, whole or not at all. The batch window runs the same step.
    // `droppedTransparency`, when given, tells whether the source had an
    // alpha channel, which the result does not keep. Unless `overwrite`, a
    // file that appeared at the target meanwhile (another run writing into
    // the same folder) stays, and the failure says it already exists: the
    // result takes the name by a rename that refuses an existing file.
    static vx::Status processFile(VXBatchImageProcessor& processor, const std::string& file, const std::string& type,
                                  const std::string& target, std::int64_t colorSpace, const vx::Dictionary& settings,
                                  bool* droppedTransparency = nullptr, bool overwrite = false);

    // Why a result must not be written to `target`, or nothing when it may:
    // it would replace a source of the run or a result written earlier in
    // it, or an existing file the run did not write (unless `overwrite`).
    // The batch window keeps the same rule.
    static std::optional<std::string> refusalFor(const std::string& target, const std::vector<std::string>& sources,
                                                 const std::set<std::string>& writtenThisRun, bool overwrite);
    // The key refusalFor knows a written result by.
    static std::string writtenKey(const std::string& target);

    // The names of every preset, built-in groups first, each once.
    static std::vector<std::string> presetNames();
    // The output type for a source file: the asked one, else the source's
    // type by its extension when it is JPEG, PNG or TIFF, else TIFF.
    static std::string outputTypeFor(const std::string& sourcePath, const BatchOptions& options);
    // The source's metadata as the written file must carry it: the EXIF pixel
    // size of the result (the source's may be of the unrotated picture) and
    // the EXIF colour space of the output (1 sRGB; 65535, uncalibrated, for
    // the wider spaces, whose colours an sRGB tag would misname).
    static vx::Dictionary outputProperties(const vx::Dictionary& source, std::size_t width, std::size_t height,
                                           VXExportColorSpace colorSpaceType);
};
