#pragma once
// How a plug-in run tells its host that it ended: two notifications without
// arguments, "app_termination_cancel" (the user cancelled) and
// "app_termination_ok" (sent on every ending, last). The session bus carries
// them in the program (VXDBusPluginNotifier); tests record them.

#include <string>

class VXPluginNotifier {
public:
    static constexpr const char* kOkNotification = "app_termination_ok";
    static constexpr const char* kCancelNotification = "app_termination_cancel";

    virtual ~VXPluginNotifier() = default;
    // Queues one notification.
    virtual void post(const std::string& name) = 0;
    // Blocks until everything posted has left the process: the host must
    // have the notifications before we exit.
    virtual void flush() = 0;
};
