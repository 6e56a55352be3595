/*
 * Carries out the command-line modes that need no window, from picking the mode to the exit
 * status. A batch first checks the preset and the output folder, then takes the files one at a
 * time: it derives type and target, asks whether the target may be written, renders, and writes. A
 * file that fails is reported and counted, and the loop goes on to the next. The keys of results
 * already written build up during the run, so each target is checked against the files before it.
 * One processor serves the whole run and keeps its depth settings between files.
 */
#include "app/batch/BatchCommand.h"

#include "app/VXProgramInfo.h"
#include "app/batch/VXBatchImageProcessor.h"
#include "app/export/VXImageFileWriter.h"
#include "effects/presets/VXPresetManager.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/DecoderProcess.h"
#include "platform/FileSystem.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/LoggedPhoto.h"
#include "platform/MainQueue.h"
#include "platform/TypeIdentifiers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <set>

#include <unistd.h>
#include <cerrno>

namespace fs = std::filesystem;

namespace {

// The types a source may pass on to its result; a source of another type becomes a TIFF unless a
// type was asked for.
bool isKeptType(const std::string& type) {
    return type == "public.jpeg" || type == "public.png" || type == "public.tiff";
}

// Silences the layer coordinator for the run, as a batch window does.
class CoordinatorSilence {
public:
    // The destructor turns notifications on whatever they were before, so two of these must not be
    // nested: the inner one's end would end the silence for both.
    CoordinatorSilence() { VXLayerCoordinator::setShouldPostNotifications(false); }
    ~CoordinatorSilence() { VXLayerCoordinator::setShouldPostNotifications(true); }
};

// Compares the files themselves, not the spelling of their paths, so a source reached through a
// link or a relative path is still recognised. Both must exist, because equivalence is an error
// for a missing file; a target not yet made is therefore no source.
bool samePath(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Whatever is at the path, a link that leads nowhere included.
bool somethingAt(const fs::path& path) {
    // The link itself is examined, not what it points to; following it would report a dangling
    // link as a free name.
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Why results cannot go into the folder, made when missing; nothing when they can.
std::optional<std::string> outputFolderProblem(const std::string& folder) {
    // The error of making the folder is saved before the directory check, which overwrites ec. The
    // message prefers that first error, then the check's own, and falls back to ENOTDIR when
    // neither call reported one but the path is no directory.
    std::error_code ec;
    fs::create_directories(folder, ec);
    const int made = ec.value();
    if (!fs::is_directory(folder, ec))
        return "the output folder " + folder + " cannot be made: " +
               vx::FileSystem::describeError(made ? made : ec ? ec.value() : ENOTDIR);
    // Creating a file in a folder takes both write and search permission, so both are asked for
    // here, before any photo is rendered.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the output folder " + folder + " cannot be written to: " + vx::FileSystem::describeError(errno);
    return std::nullopt;
}

std::string alreadyExists(const std::string& target) {
    return "not written: " + target + " already exists (--overwrite replaces it)";
}

bool presetExists(const std::string& name) {
    const auto names = BatchCommand::presetNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Reading stops at "--", since what follows are file names: "-- --help" gives None, while "--batch
// --help" gives Batch because the earlier option decides.
BatchCommand::Mode BatchCommand::headlessMode(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return Mode::Help;
        if (arg == "--list-presets") return Mode::ListPresets;
        if (arg == "--batch") return Mode::Batch;
    }
    return Mode::None;
}

namespace {
// What was left out of a result that was still written is said whatever the verbosity.
void quietLog(vx::LogLevel level, const char* line) {
    if (level == vx::LogLevel::Notice) std::fprintf(stderr, "quenara warning: %s\n", line);
}
}  // namespace

int BatchCommand::runHeadless(Mode mode, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    switch (mode) {
    case Mode::None: return 2;
    case Mode::Help: out << BatchOptions::helpText(); return 0;
    case Mode::ListPresets:
        vx::setLogSink(quietLog);
        for (const auto& name : presetNames()) out << name << '\n';
        return 0;
    case Mode::Batch: break;
    }
    auto options = BatchOptions::parse(args);
    if (!options) {
        err << "quenara: " << options.error().localizedDescription() << "\nquenara --help describes the options."
            << std::endl;
        return 2;
    }
    // One error line per failed file: the engine's own log stays out of it unless asked for.
    if (!options->verbose) vx::setLogSink(quietLog);
    // Progress lines appear on a terminal without being asked for; output sent to a file or a pipe
    // stays free of them unless the option is given.
    const bool progress = options->progress || isatty(STDOUT_FILENO);
    return run(*options, out, err, progress);
}

// The set only filters repeats and the vector keeps the order, so a custom preset sharing a
// built-in name is listed once, at the built-in's place. presetExists searches this same list, so
// what --list-presets prints is what a batch accepts.
std::vector<std::string> BatchCommand::presetNames() {
    auto& manager = VXPresetManager::sharedManager();
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto& groups : {manager.defaultPresetGroups(), manager.customPresetGroups()})
        for (const auto& group : groups)
            for (const auto& preset : group->presets())
                if (seen.insert(preset->name()).second) names.push_back(preset->name());
    return names;
}

// Only the name is looked at, the file is not opened. The leading dot is cut off before the
// lookup: "photo.png" is looked up as "png".
std::string BatchCommand::outputTypeFor(const std::string& sourcePath, const BatchOptions& options) {
    if (options.typeIdentifier) return *options.typeIdentifier;
    std::string extension = fs::path(sourcePath).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    const auto type = vx::TypeIdentifiers::forExtension(extension);
    return type && isKeptType(*type) ? *type : std::string("public.tiff");
}

vx::Dictionary BatchCommand::outputProperties(const vx::Dictionary& source, std::size_t width, std::size_t height,
                                              VXExportColorSpace colorSpaceType) {
    vx::Dictionary properties = source;
    // The source's depth says nothing about the output: the batch chose that itself.
    properties.remove(vx::kImagePropertyDepth);
    // The source's EXIF entries are copied out, changed and put back, so the others survive; a
    // source without any gets a dictionary of just these three. For example, a 4000 by 6000 result
    // writes 4000 and 6000 even if the source's record said 6000 by 4000.
    vx::Dictionary exif;
    if (const vx::Value* found = source.find(vx::kImagePropertyExifDictionary); found && found->dictionary())
        exif = *found->dictionary();
    exif.set("PixelXDimension", vx::Value(std::int64_t(width)));
    exif.set("PixelYDimension", vx::Value(std::int64_t(height)));
    exif.set(vx::kImagePropertyExifColorSpace,
             vx::Value(std::int64_t(colorSpaceType == VXExportColorSpace::SRGB ? 1 : 65535)));
    properties.set(vx::kImagePropertyExifDictionary, vx::Value(std::move(exif)));
    return properties;
}

// Works whether or not the target exists yet: the existing part of the path is resolved and the
// rest only tidied, so two spellings of one folder give one key.
std::string BatchCommand::writtenKey(const std::string& target) {
    std::error_code ec;
    return fs::weakly_canonical(target, ec).string();
}

std::optional<std::string> BatchCommand::refusalFor(const std::string& target, const std::vector<std::string>& sources,
                                                    const std::set<std::string>& writtenThisRun, bool overwrite) {
    // This check and the next come before the overwrite test, so --overwrite lifts neither. With
    // trip/a.jpg and home/a.jpg in one run, both results would be a.jpg in the output folder, and
    // the second is refused once the first is written.
    if (std::any_of(sources.begin(), sources.end(), [&](const std::string& source) { return samePath(target, source); }))
        return "not written: the result would replace " + target + ", a source file of this run";
    const bool written = writtenThisRun.count(writtenKey(target)) > 0;
    if (written) return "not written: " + target + " is the result of an earlier file of this run";
    // What a killed run left under the name (its claim of it) is not a result.
    vx::FileSystem::removeLeftoversBeside(target);
    if (!overwrite && somethingAt(target)) return alreadyExists(target);
    return std::nullopt;
}

vx::Status BatchCommand::processFile(VXBatchImageProcessor& processor, const std::string& file, const std::string& type,
                                     const std::string& target, std::int64_t colorSpace, const vx::Dictionary& settings,
                                     bool* droppedTransparency, bool overwrite) {
    // The lines said of the photo as it is read and written name it as the batch's own lines do.
    const vx::LoggedPhoto named(file);
    if (auto problem = vx::FileSystem::problemReading(file))
        return vx::Error(vx::kVXErrorDomain, vx::kErrorReadFailed, *problem);
    // Set anew for each file because the processor remembers it, and one run can mix types: the
    // limit of a TIFF must not carry over to a JPEG. It counts only while the export depth is 0; a
    // fixed depth takes precedence.
    processor.setMaximumExportDepth(BatchOptions::maximumDepthForType(type));
    VXBatchImageProcessor::Request request;
    request.imageUrl = file;
    request.colorSpaceType = colorSpace;
    request.imageProcessingSettings = settings;
    auto result = processor.process(request);
    // Pumped before the result is tested, so work queued by a file that failed is drained too.
    vx::MainQueue::runUntilIdle();
    if (!result) return result.error();
    // The flag is written only when the metadata has an alpha entry; otherwise the caller's value
    // stands, so it must be initialised to false.
    if (droppedTransparency && result->properties)
        if (const vx::Value* alpha = result->properties->find(vx::kImagePropertyHasAlpha))
            *droppedTransparency = alpha->toBool();
    const vx::Dictionary properties =
        outputProperties(result->properties ? *result->properties : vx::Dictionary(), result->image->width,
                         result->image->height, VXBatchImageProcessor::colorSpaceTypeForRequest(colorSpace));
    // Through a temporary file beside the target: a failed write leaves no
    // partial image under the name. The check before processing leaves time
    // for another run to write the name; the rename decides.
    vx::Status status =
        VXImageFileWriter::write(*result->image, target, type, &properties, vx::FileSystem::Access::Document,
                                 overwrite ? vx::FileSystem::Placement::Replace : vx::FileSystem::Placement::Keep);
    result->image.reset();
    // The writer's refusal of an existing name is reworded to match refusalFor, so the user reads
    // the same line whichever check caught it.
    if (!status && status.error().code() == vx::kErrorFileExists)
        return vx::Error(vx::kVXErrorDomain, vx::kErrorFileExists, alreadyExists(target));
    return status;
}

int BatchCommand::run(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress) {
    // The files written carry the program's name and version, as the window's do.
    VXProgramInfo::announce();
    // Checked up front because the processor does not fail on an unknown name: it would render
    // every file with a new layer's defaults.
    if (!options.presetName.empty() && !presetExists(options.presetName)) {
        err << "quenara: no preset named \"" << options.presetName
            << "\" (quenara --list-presets lists the presets)" << std::endl;
        return 2;
    }
    if (auto problem = outputFolderProblem(options.outputFolder)) {
        err << "quenara: " << *problem << std::endl;
        return 2;
    }

    CoordinatorSilence silence;
    VXBatchImageProcessor processor;
    processor.setExportDepth(options.depth);
    vx::Dictionary settings;
    // An empty preset name means automatic noise reduction. With a name given the automatic flag
    // is false, and it has to be, since the processor ignores the name while the flag is set.
    settings.set(kVXBatchSettingsPathAutoNoiseReduction, vx::Value(options.presetName.empty()));
    settings.set(kVXBatchSettingsNoiseReductionPresetName, vx::Value(options.presetName));

    std::set<std::string> written;
    int failures = 0;
    const std::size_t count = options.files.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& file = options.files[i];
        const auto started = std::chrono::steady_clock::now();
        auto fail = [&](const std::string& reason) {
            ++failures;
            err << "quenara: " << file << ": " << reason << std::endl;
        };

        vx::beginNoticeSubject();
        // The decoder helper kept ready for the next file would load its
        // libraries for nothing after the last one.
        if (i + 1 == count) vx::DecoderProcess::setSpareKept(false);
        const std::string type = outputTypeFor(file, options);
        // The source's folder is dropped and the extension follows the output type:
        // "shots/IMG_1.png" becomes IMG_1 in the output folder with the type's preferred
        // extension.
        const fs::path target = fs::path(options.outputFolder) /
                                (fs::path(file).stem().string() + "." + *vx::TypeIdentifiers::preferredExtension(type));
        if (auto refusal = refusalFor(target.string(), options.files, written, options.overwrite)) {
            fail(*refusal);
            continue;
        }

        bool droppedTransparency = false;
        vx::Status status = processFile(processor, file, type, target.string(), options.colorSpace, settings,
                                        &droppedTransparency, options.overwrite);
        if (!status) {
            fail(status.error().localizedDescription());
            continue;
        }
        if (droppedTransparency)
            err << "quenara: " << file << ": note: the image's transparency is not kept; the result is opaque"
                << std::endl;
        // Recorded only after a successful write, so a failed file does not reserve its name and a
        // later one with the same stem may still take it.
        written.insert(writtenKey(target.string()));
        if (showProgress) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            out << "[" << (i + 1) << "/" << count << "] " << file << " -> " << target.string() << "  "
                << std::fixed << std::setprecision(2) << seconds << " s" << std::endl;
        }
    }
    // The last file turned the spare helper off, even if it then failed; it is turned on again for
    // whatever this process decodes next.
    vx::DecoderProcess::setSpareKept(true);
    return failures ? 1 : 0;
}
