// The program's one entry. The mode is chosen from the arguments before any
// application object exists: the installer mode (-VXExportPresetsPath) and
// the batch mode run on a QCoreApplication and need no display; the window
// mode is the default.

#include "app/BatchCommand.h"
#include "app/BatchOptions.h"
#include "app/VXApplication.h"
#include "app/VXInstanceChannel.h"
#include "app/VXSPluginModeManager.h"
#include "effects/presets/VXPresetManager.h"
#include "kernels/SimdDetect.h"
#include "platform/Log.h"

#include <QCoreApplication>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

enum class Mode { Window, Batch, Help, ListPresets };

Mode modeFor(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return Mode::Help;
        if (arg == "--list-presets") return Mode::ListPresets;
        if (arg == "--batch") return Mode::Batch;
    }
    return Mode::Window;
}

void quietLog(vx::LogLevel, const char*) {}

int runBatch(int argc, char** argv, const std::vector<std::string>& args) {
    auto options = BatchOptions::parse(args);
    if (!options) {
        std::cerr << "quenara: " << options.error().localizedDescription() << "\nquenara --help describes the options."
                  << std::endl;
        return 2;
    }
    QCoreApplication application(argc, argv);
    // One error line per failed file: the engine's own log stays out of it unless asked for.
    if (!options->verbose) vx::setLogSink(quietLog);
    const bool progress = options->progress || isatty(STDOUT_FILENO);
    return BatchCommand::run(*options, std::cout, std::cerr, progress);
}

int listPresets(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    vx::setLogSink(quietLog);
    for (const auto& name : BatchCommand::presetNames()) std::cout << name << '\n';
    return 0;
}

// The installer mode: the presets list for a plug-in host, then exit. A list
// that could not be written is a failure the host must be able to see.
int exportPresets(int argc, char** argv, const std::string& path) {
    QCoreApplication application(argc, argv);
    if (VXPresetManager::sharedManager().storePresetsInfoToPath(path)) return 0;
    std::cerr << "quenara: the presets list could not be written to " << path << std::endl;
    return 1;
}

int runWindow(int argc, char** argv, const std::vector<std::string>& args) {
    std::vector<std::string> files = VXSPluginModeManager::remainingArguments(args);
    for (const auto& f : files) {
        // A script's unset variable arrives as an empty argument.
        if (f.empty()) {
            std::cerr << "quenara: an empty argument names no file\nquenara --help describes the options." << std::endl;
            return 2;
        }
        if (f.size() > 1 && f[0] == '-') {
            std::cerr << "quenara: unknown option " << f << "\nquenara --help describes the options." << std::endl;
            return 2;
        }
    }
    // A running instance of this user takes the files, and this start ends here.
    if (!files.empty() && !VXSPluginModeManager::sharedManager().isPluginMode()) {
        std::vector<std::string> absolute;
        std::error_code ec;
        for (const auto& f : files) absolute.push_back(std::filesystem::absolute(f, ec).string());
        if (auto path = VXInstanceChannel::defaultSocketPath(); path && VXInstanceChannel::forwardFiles(*path, absolute))
            return 0;
    }
    return VXApplication::run(argc, argv, files);
}

}  // namespace

int main(int argc, char** argv) {
    VXApplication::markLaunch();
    simd_detect();
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto& plugin = VXSPluginModeManager::sharedManager();
    plugin.setArguments(args);
    if (plugin.exportPresetsPath()) return exportPresets(argc, argv, *plugin.exportPresetsPath());
    switch (modeFor(args)) {
    case Mode::Help: std::cout << BatchOptions::helpText(); return 0;
    case Mode::ListPresets: return listPresets(argc, argv);
    case Mode::Batch: return runBatch(argc, argv, args);
    case Mode::Window: return runWindow(argc, argv, args);
    }
    return 1;
}
