#pragma once
// The program's name and version as this process announces them: the bundle
// information that written files carry as their Software tag. Needs neither Qt
// nor a display, so the batch mode takes it as the window does; the window's
// start-up also gives the names to Qt (settings and data folders).

#include <string>

class VXProgramInfo {
public:
    static constexpr const char* kName = "Quenara";
    static constexpr const char* kOrganization = "Veltrix Software";
    static void announce();
    // What a written file names as its Software: "Quenara <version>".
    static std::string softwareName();
};
