// Build step: writes the working-space and ProPhoto ICC profiles into the
// resources folder given as the only argument.

#include "platform/IccProfileFactory.h"

#include <cstdio>
#include <fstream>
#include <string>

static bool writeFile(const std::string& path, const vx::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (!writeFile(folder + "/ZediradUDI.icc", vx::IccProfileFactory::workingSpace()) ||
        !writeFile(folder + "/ProPhoto.icc", vx::IccProfileFactory::proPhoto())) {
        std::fprintf(stderr, "cannot write the profiles into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
