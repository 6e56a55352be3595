// The program's one entry. The mode is chosen from the arguments before any
// application object exists: the batch mode runs on a QCoreApplication and
// needs no display; the window mode is the default.

#include "app/BatchCommand.h"
#include "app/BatchOptions.h"
#include "platform/Log.h"

#include <QCoreApplication>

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

int runWindow(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::cerr << "quenara: unknown arguments without --batch\nquenara --help describes the options." << std::endl;
        return 2;
    }
    std::cerr << "Quenara's application window is not built yet: quenara --batch renders files without it "
                 "(quenara --help)."
              << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    switch (modeFor(args)) {
    case Mode::Help: std::cout << BatchOptions::helpText(); return 0;
    case Mode::ListPresets: return listPresets(argc, argv);
    case Mode::Batch: return runBatch(argc, argv, args);
    case Mode::Window: return runWindow(args);
    }
    return 1;
}
