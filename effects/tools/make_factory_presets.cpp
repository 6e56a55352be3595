// Build tool: writes the built-in preset folders from a table.
//   make_factory_presets TABLE.plist OUTPUT_ROOT
// Exit status 0 on success; the reason on standard error otherwise.

#include <cstdio>

#include "effects/presets/VXFactoryPresetWriter.h"
#include "engine/VXEngineClasses.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TABLE.plist OUTPUT_ROOT\n", argv[0]);
        return 2;
    }
    registerEngineClasses();
    auto bytes = vx::FileSystem::readFile(argv[1]);
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.error().toString().c_str());
        return 1;
    }
    auto table = vx::PropertyList::read(*bytes);
    if (!table) {
        std::fprintf(stderr, "%s\n", table.error().toString().c_str());
        return 1;
    }
    auto written = VXFactoryPresetWriter::writeFromTable(*table, argv[2]);
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().toString().c_str());
        return 1;
    }
    return 0;
}
