#pragma once
// The plug-in notifications as session-bus signals: no destination, path
// "/com/quenara/Plugin", interface "com.quenara.Plugin", member = the
// notification's name, no arguments. Any client of the session bus can emit a
// signal of that shape, so a host should accept only those whose sender
// belongs to the process it started (org.freedesktop.DBus
// GetConnectionUnixProcessID). Without a session bus the notifications are
// logged and dropped; the exit status still tells a waiting parent how the
// run ended.

#include "app/plugin/VXPluginNotifier.h"

class VXDBusPluginNotifier final : public VXPluginNotifier {
public:
    static constexpr const char* kObjectPath = "/com/quenara/Plugin";
    static constexpr const char* kInterface = "com.quenara.Plugin";

    void post(const std::string& name) override;
    void flush() override;
};
