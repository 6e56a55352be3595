/*
 * Prepares the process environment for OpenCL during static initialisation, then gives the tests
 * one shared context and a way to read log lines. Lines arrive through a sink that appends to a
 * list under a mutex, so a line logged on another thread can be read here. Constructing a capture
 * empties the list and installs the sink; destroying it removes the sink but leaves the lines.
 */
#include "OpenCLTestSetup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/Log.h"

namespace {

// Runs before main, so before any OpenCL call reads the environment.
const bool environmentSet = [] {
    // The final 0 keeps a value that is already set, so the shell can choose other devices.
    setenv("QUENARA_OPENCL_DEVICES", "cpu", 0);
    if (!std::getenv("POCL_CACHE_DIR")) {
        // The error-code overload reports failure without throwing; an exception during static
        // initialisation would end the process before a test runs.
        std::error_code ignored;
        std::filesystem::create_directories(QUENARA_POCL_CACHE_DIR, ignored);
        setenv("POCL_CACHE_DIR", QUENARA_POCL_CACHE_DIR, 1);
    }
    return true;
}();

std::mutex linesMutex;
std::vector<std::string> capturedLines;

void sink(vx::LogLevel, const char* line) {
    std::lock_guard<std::mutex> lock(linesMutex);
    capturedLines.emplace_back(line);
}

}  // namespace

namespace clt {

vx::VXCLContext& sharedContext() {
    (void)environmentSet;
    vx::VXCLContext& context = vx::VXCLContext::sharedContext();
    // A non-fatal check: the reference is returned even for an invalid context, so the calling
    // test carries on.
    EXPECT_TRUE(context.isVallidContext()) << "no OpenCL device; is pocl-opencl-icd installed?";
    return context;
}

LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> lock(linesMutex);
        capturedLines.clear();
    }
    vx::setLogSink(sink);
}

LogCapture::~LogCapture() { vx::setLogSink(nullptr); }

std::vector<std::string> LogCapture::lines() {
    std::lock_guard<std::mutex> lock(linesMutex);
    return capturedLines;
}

}  // namespace clt
