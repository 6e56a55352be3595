// The GL probe's process (quenara-gl-probe): makes a GL context on the display
// of the platform it is given (-platform NAME, as the program's own) and
// writes what it found on standard output as one line (GLProbe::answer), or
// nothing when no context can be made. The window program runs it so that
// learning which GL the display has loads no driver into the program.
#include "ui/canvas/display/GLProbe.h"

#include <QGuiApplication>

#include <cstdio>

#include <sys/resource.h>

int main(int argc, char** argv) {
    // A platform that cannot start aborts: that leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    QGuiApplication application(argc, argv);
    if (const auto probe = vx::ui::GLProbe::makeContext()) std::fputs(probe->answer().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
