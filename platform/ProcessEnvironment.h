#pragma once
// The process's environment variables, read and changed under one lock.
// glibc's setenv may move the array of variables and free the old one while
// another thread walks it. Some libraries set variables of their own the first
// time they are used (an OpenCL driver as it detects its devices); that work
// runs through `whileChanging`, and our readers that can run on any thread
// (the decoder helpers' start, resource folders, the memory override) read
// through here, so neither sees the array half moved.

#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>

namespace vx {

class ProcessEnvironment {
public:
    // Runs `work`, which may set variables, while no reader here walks them.
    static void whileChanging(const std::function<void()>& work);

    // The value of `name`, copied; none when unset.
    static std::optional<std::string> value(const char* name);

    // Held while a child process is started with `environ`: a spawn reads the
    // array until the child has its own copy.
    static std::shared_lock<std::shared_mutex> reading();
};

}  // namespace vx
