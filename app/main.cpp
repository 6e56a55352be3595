// The window program's entry (quenara-window, which `quenara` starts). The
// mode is chosen from the arguments before any application object exists:
// the installer mode (-VXExportPresetsPath) runs on a QCoreApplication and
// needs no display; the window mode is the default. The headless modes are
// quenara-batch's, answered here too for a direct start.

#include "app/VXApplication.h"
#include "app/VXInstanceChannel.h"
#include "app/batch/BatchCommand.h"
#include "app/plugin/VXSPluginModeManager.h"
#include "effects/presets/VXPresetManager.h"
#include "kernels/SimdDetect.h"
#include "platform/DecoderProcess.h"
#include "platform/ThreadPriority.h"
#include "ui/canvas/display/DisplayRendererChoice.h"

#include <QCoreApplication>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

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
        if (auto path = VXInstanceChannel::defaultSocketPath())
            if (auto status = VXInstanceChannel::handOverToRunningInstance(*path, absolute, std::cerr)) return *status;
    }
    // The display's GL is probed in a helper of its own, started now so that
    // its answer is there when the window's canvas is made.
    vx::ui::DisplayRendererChoice::startProbe(argc, argv);
    // Opening a photo decodes a quick stand-in beside the full image, each in
    // a decoder helper; both are started now, while the window is made.
    vx::lowerBackgroundPriority(vx::kWindowBackgroundNiceness);
    vx::DecoderProcess::setSpareCount(2);
    vx::DecoderProcess::startSpares();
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
    // `quenara` itself hands these to quenara-batch; they still work here.
    if (const auto mode = BatchCommand::headlessMode(args); mode != BatchCommand::Mode::None)
        return BatchCommand::runHeadless(mode, args, std::cout, std::cerr);
    return runWindow(argc, argv, args);
}
