#pragma once
// A plug-in notifier that keeps what the session posts, for the tests to read.

#include "app/plugin/VXPluginNotifier.h"

#include <string>
#include <vector>

class RecordingNotifier final : public VXPluginNotifier {
public:
    std::vector<std::string> posted;
    int flushes = 0;
    void post(const std::string& name) override { posted.push_back(name); }
    void flush() override { ++flushes; }
};
