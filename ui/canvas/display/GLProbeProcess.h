#pragma once
// The GL probe's process (quenara-gl-probe, a helper found beside the
// program): it makes a context on the display and answers what it found, so
// that the program learns which GL the display has without loading the
// driver itself. Started as early as the program can (the probe takes as long
// as a Qt program's start plus the driver's), answered on another thread.

#include "ui/canvas/display/GLProbe.h"

#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>

namespace vx::ui {

class GLProbeProcess {
public:
    static constexpr const char* kHelperName = "quenara-gl-probe";
    // A driver that takes longer than this to make a context is of no use to a window.
    static constexpr std::chrono::milliseconds kTimeout{5000};

    // The helper's path; none when it is not installed.
    static std::optional<std::string> helperPath();
    // Starts the helper on the platform named (empty: the one Qt picks for
    // this program, from the same environment). None when it cannot start.
    // Its error output is dropped.
    static std::optional<GLProbeProcess> start(const std::string& helper, const std::string& platformName);

    GLProbeProcess(GLProbeProcess&& other) noexcept;
    GLProbeProcess& operator=(GLProbeProcess&& other) noexcept;
    GLProbeProcess(const GLProbeProcess&) = delete;
    ~GLProbeProcess();

    // Waits for the helper's answer until `timeout` after its start; asked
    // once. None when it made no context, failed or did not answer in time
    // (it is killed then).
    std::optional<GLProbe> answer(std::chrono::milliseconds timeout = kTimeout);

private:
    GLProbeProcess(pid_t pid, int output);
    void end();

    pid_t pid_ = -1;
    int output_ = -1;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace vx::ui
