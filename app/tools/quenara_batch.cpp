// The program's headless modes (--batch, --list-presets, --help), which
// `quenara` hands over to this executable: it links the engine and the
// effects but no interface library, so a batch run does not spend its start
// loading widgets, OpenGL or printing.

#include "app/batch/BatchCommand.h"
#include "kernels/SimdDetect.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    simd_detect();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto mode = BatchCommand::headlessMode(args);
    if (mode == BatchCommand::Mode::None) {
        std::cerr << "quenara: this program runs --batch, --list-presets and --help only\n"
                     "quenara --help describes the options."
                  << std::endl;
        return 2;
    }
    return BatchCommand::runHeadless(mode, args, std::cout, std::cerr);
}
