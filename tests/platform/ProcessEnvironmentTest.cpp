#include "platform/DecoderProcess.h"
#include "platform/ProcessEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

// A library that adds variables while decoder helpers start on other threads
// (an OpenCL driver does so as it detects its devices): each addition may move
// the array of variables, which a spawn and our readers walk.
TEST(ProcessEnvironment, HelpersStartAndReadersReadWhileALibrarySetsVariables) {
    constexpr int kAdded = 64;
    ::setenv("QUENARA_ENVIRONMENT_TEST_ANCHOR", "anchor", 1);
    std::atomic<bool> done{false};
    std::thread library([&] {
        for (int i = 0; i < kAdded; ++i) {
            const std::string name = "QUENARA_ENVIRONMENT_TEST_" + std::to_string(i);
            vx::ProcessEnvironment::whileChanging([&] { ::setenv(name.c_str(), "added", 1); });
        }
        done = true;
    });
    int started = 0;
    bool anchorSeen = true;
    bool wellFormed = true;
    while (!done || started < 2) {
        auto helper = vx::DecoderProcess::start();
        if (helper) ++started;
        anchorSeen = anchorSeen && vx::ProcessEnvironment::value("QUENARA_ENVIRONMENT_TEST_ANCHOR") == "anchor";
        const auto reading = vx::ProcessEnvironment::reading();
        for (char** entry = environ; *entry; ++entry)
            if (!std::strchr(*entry, '=')) wellFormed = false;
    }
    library.join();
    EXPECT_GE(started, 2);
    EXPECT_TRUE(anchorSeen);
    EXPECT_TRUE(wellFormed);
    EXPECT_EQ(vx::ProcessEnvironment::value("QUENARA_ENVIRONMENT_TEST_63"), "added");
    EXPECT_EQ(vx::ProcessEnvironment::value("QUENARA_ENVIRONMENT_TEST_UNSET"), std::nullopt);
    for (int i = 0; i < kAdded; ++i) ::unsetenv(("QUENARA_ENVIRONMENT_TEST_" + std::to_string(i)).c_str());
    ::unsetenv("QUENARA_ENVIRONMENT_TEST_ANCHOR");
}

}  // namespace
