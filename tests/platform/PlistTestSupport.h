#pragma once
// Helpers shared by the property-list and archive tests: temporary files and
// the independent plistlib checker.

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Value.h"

namespace plisttest {

inline std::string tempPath(const std::string& name) {
    static std::string dir = [] {
        char tmpl[] = "/tmp/quenara-plist-XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir + "/" + name;
}

inline void writeFile(const std::string& path, const vx::Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline vx::Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return vx::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs tests/platform/plist_checker.py; true when it exits with status 0.
inline bool runChecker(const std::string& mode, const std::string& path) {
    std::string cmd = std::string("python3 '") + QUENARA_SOURCE_DIR + "/tests/platform/plist_checker.py' " + mode +
                      " '" + path + "'";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace plisttest
