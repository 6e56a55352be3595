// The OpenCL context: device choice, program and kernel caches, argument
// indices, failures and their log lines.

#include <gtest/gtest.h>

#include <CL/cl.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "OpenCLTestSetup.h"
#include "kernels/BlockMatchingGPU.h"
#include "kernels/VXCLContext.h"
#include "kernels/VXDenoise.h"
#include "platform/DispatchQueue.h"
#include "platform/ResourceResolver.h"

namespace {

using Devices = std::vector<std::pair<std::string, std::string>>;

// The result is an index into the list, or -1 for an empty list. In the first row indices 0 and 2
// both match and 2 wins; with no match at all, as for Intel and Apple, index 0 is the fallback.
TEST(VXCLContext, DeviceChoiceTakesTheLastNvidiaOrAtiDeviceElseTheFirst) {
    const struct {
        Devices devices;
        int chosen;
    } cases[] = {
        {{{"a", "ATI Technologies"}, {"b", "Intel"}, {"c", "NVIDIA Corporation"}}, 2},
        {{{"a", "NVIDIA Corporation"}, {"b", "ATI Technologies"}}, 1},  // the last match wins
        {{{"a", "NVIDIA Corporation"}, {"b", "Intel"}}, 0},
        {{{"a", "Intel"}, {"b", "Apple"}}, 0},
        {{{"a", "Intel"}, {"b", "nvidia"}}, 0},  // case-sensitive
        {{}, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(vx::VXCLChooseDevice(c.devices), c.chosen);
}

// Two threads each submit 20 blocks to one context. The counters show how many blocks were ever
// inside at the same time and how many nested calls really ran.
TEST(VXCLContext, BlocksRunSeriallyOnTheContextsQueueAndNestedBlocksRunInline) {
    vx::VXCLContext& context = clt::sharedContext();
    EXPECT_FALSE(context.deviceName().empty());
    std::atomic<int> inside{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> nestedRuns{0};
    // Captures the counters by reference, which holds only because runBlock is expected to return
    // after the block has finished.
    auto block = [&](vx::VXCLContext& c) {
        const int now = ++inside;
        mostAtOnce = std::max(mostAtOnce.load(), now);
        c.runBlock([&](vx::VXCLContext&) { ++nestedRuns; });  // would wait for itself if dispatched
        // Keeps the block open for a moment, so that a second block running beside it would raise
        // the count of those inside to 2.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inside;
    };
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) context.runBlock(block);
    });
    for (int i = 0; i < 20; ++i) context.runBlock(block);
    // The other thread must be finished before the totals are read: 20 blocks from each of two
    // threads, with one nested run per block, make 40.
    other.join();
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_EQ(nestedRuns.load(), 40);
}

// Uses a context of its own rather than the shared one, so the build count and the source reads
// start at zero whatever other tests have requested.
TEST(VXCLContext, KernelsAreCachedAndEachProgramIsBuiltOnce) {
    clt::sharedContext();  // the environment of the tests
    int reads = 0;
    vx::VXCLContext::Options options;
    // Needed because the tests run on a CPU device, which default options do not accept.
    options.allowCPU = true;
    // Counts each time the context asks for source text, then serves the real resource. The lambda
    // refers to a local counter, so the counter has to be declared before the context and outlive
    // it.
    options.sourceProvider = [&](std::string_view name) {
        ++reads;
        return vx::ResourceResolver::contentsOfResource(name);
    };
    vx::VXCLContext context(options);
    ASSERT_TRUE(context.isVallidContext());
    context.runBlock([&](vx::VXCLContext& c) {
        auto first = c.cachedKernelFromSourceKernelName("dct_cl_source", "DCT8x8");
        auto again = c.cachedKernelFromSourceKernelName("dct_cl_source", "DCT8x8");
        auto sibling = c.cachedKernelFromSourceKernelName("dct_cl_source", "DCT2D8x8_new");
        // Compares the handles, not the kernels' contents: a repeated name must give the same
        // wrapper, and another kernel of the same source a different one.
        EXPECT_EQ(first, again);
        EXPECT_NE(first, sibling);
        EXPECT_NE(first->kernel(), nullptr);
        EXPECT_NE(sibling->kernel(), nullptr);
        // An uncached request makes a new wrapper from the cached program.
        auto fresh = c.kernelFromSourceKernelName("dct_cl_source", "DCT8x8");
        EXPECT_NE(fresh, first);
        EXPECT_NE(fresh->kernel(), nullptr);
        // Four requests for two kernel names from one source have been made by now, yet the
        // program was built once and its text read once.
        EXPECT_EQ(c.programBuildCount(), 1u);
        EXPECT_EQ(reads, 1);
        EXPECT_GE(c.workGroupSizeForKernel(*first), 64u);

        // Pushes take argument indices in order, starting from the reset: the int goes to 0, the
        // float to 1 and the unsigned to 2, which leaves 3 as the next index. Nothing is enqueued
        // here, so only the counting is checked.
        first->resetArgumentIndex();
        first->pushInt(1);
        first->pushFloat(2.0f);
        first->pushUInt(3);
        EXPECT_EQ(first->argumentIndex(), 3u);
        first->resetArgumentIndex();
        EXPECT_EQ(first->argumentIndex(), 0u);
    });
}

// Covers two kinds of bad source: text that does not compile and text that cannot be found. Both
// must leave a usable context and wrappers without a kernel, and both must leave a trace in the
// log.
TEST(VXCLContext, ABrokenOrMissingSourceGivesEmptyKernelsAndIsTriedOnce) {
    clt::sharedContext();  // the environment of the tests
    vx::VXCLContext::Options options;
    options.allowCPU = true;
    // The return type is spelled out because the branches return a string, nullopt and the
    // resolver's result, from which no common type would be deduced.
    options.sourceProvider = [](std::string_view name) -> std::optional<std::string> {
        if (name == "broken_cl_source") return std::string("__kernel void broken( { this is not OpenCL C");
        if (name == "_patches_cl_source") return std::nullopt;  // lost from the installation
        return vx::ResourceResolver::contentsOfResource(name);
    };
    vx::VXCLContext context(options);
    ASSERT_TRUE(context.isVallidContext());
    // Starts after the context is valid, so lines written while it was being set up are not among
    // those searched below.
    clt::LogCapture log;
    context.runBlock([](vx::VXCLContext& c) {
        // Wraps just the two kernel requests, so the captured text is what those builds printed.
        // GoogleTest allows one stdout capture at a time, so it has to be closed before another
        // one starts.
        testing::internal::CaptureStdout();
        auto broken = c.cachedKernelFromSourceKernelName("broken_cl_source", "broken");
        // A second kernel name from the same broken source: the failed build is remembered, so the
        // count below stays at 1 and the build log is not printed again.
        auto other = c.cachedKernelFromSourceKernelName("broken_cl_source", "other");
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(broken->kernel(), nullptr);
        EXPECT_EQ(other->kernel(), nullptr);
        // A wrapper without a kernel is accepted here and reports a size of 0.
        EXPECT_EQ(c.workGroupSizeForKernel(*broken), 0u);
        EXPECT_EQ(c.programBuildCount(), 1u);
        EXPECT_FALSE(printed.empty());  // the build log, once
        EXPECT_LE(printed.size(), 2048u + 1);

        // The block-matching probe turns the GPU down instead of crashing.
        EXPECT_FALSE(vx::blockMatchingKernelsUsable(c));
    });
    const auto lines = clt::LogCapture::lines();
    // Looks for the text anywhere within a line, so the checks do not depend on what surrounds it
    // or on the order of the lines.
    const auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // The value -11 is CL_BUILD_PROGRAM_FAILURE in the OpenCL headers.
    EXPECT_TRUE(has("OCLError: clBuildProgram: err: -11"));
    EXPECT_TRUE(has("\"_patches_cl_source\" is missing from the resources"));
    EXPECT_TRUE(has("noise reduction runs on the CPU"));
}

TEST(VXCLContext, FailingCallsAreLoggedAndCounted) {
    vx::VXCLContext& context = clt::sharedContext();
    clt::LogCapture log;
    context.runBlock([](vx::VXCLContext& c) {
        // The context is shared by all tests of the process, so its error count may already be
        // above zero; the checks compare against this starting value.
        const std::uint64_t errors = c.errorCount();
        float host[4] = {1, 2, 3, 4};
        _cl_mem* buffer = c.createBufferMode(sizeof host, vx::kVXCLReadWrite);
        // A fatal check inside a lambda leaves only the lambda. The rest of the block is skipped,
        // but the log checks after runBlock still run.
        ASSERT_NE(buffer, nullptr);
        // Arms one failure for the named call. The next write fails and is counted, and the write
        // after it goes through.
        c.injectFailure("clEnqueueWriteBuffer");
        c.writeBufferSizeMemObject(host, sizeof host, buffer);
        EXPECT_EQ(c.errorCount(), errors + 1);
        c.writeBufferSizeMemObject(host, sizeof host, buffer);  // the injected failure is used up
        float back[4] = {};
        c.readBufferSizeMemObject(back, sizeof back, buffer);
        // Reading the last element back shows that the second write reached the device: the host
        // value 4 replaced the zero in the array.
        EXPECT_EQ(back[3], 4.0f);
        EXPECT_EQ(c.errorCount(), errors + 1);
        c.deleteBuffer(buffer);
        // A buffer far beyond the device is refused with an empty handle.
        EXPECT_EQ(c.createBufferMode(std::uint64_t(1) << 62, vx::kVXCLReadWrite), nullptr);
        // The two errors since the start are the injected write failure and the refused
        // allocation; the successful write and read added none.
        EXPECT_EQ(c.errorCount(), errors + 2);
    });
    const auto lines = clt::LogCapture::lines();
    // The value -5 is CL_OUT_OF_RESOURCES, the code expected from the injected failure, so the
    // whole line can be compared.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OCLError: clEnqueueWriteBuffer: err: -5"), lines.end());
    // Searching backwards from position 0 is a test for a prefix. The code at the end is left
    // open, since OpenCL implementations may refuse an oversized buffer with different errors.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("OCLError: clCreateBuffer: err: ", 0) == 0; }));
}

// Runs only where no platform offers a GPU, since a GPU would make the context valid and defeat
// the check.
TEST(VXCLContext, WithoutTheSettingOnlyAGpuIsTaken) {
    cl_uint platforms = 0;
    // The first call asks only for the number of platforms; the second fills a list of that size.
    // Without any platform the count stays 0 and the loop below does nothing.
    clGetPlatformIDs(0, nullptr, &platforms);
    std::vector<cl_platform_id> ids(platforms);
    if (platforms) clGetPlatformIDs(platforms, ids.data(), nullptr);
    for (cl_platform_id id : ids) {
        cl_uint gpus = 0;
        // OpenCL answers CL_DEVICE_NOT_FOUND for a platform without a GPU, so a result other than
        // success counts as none.
        if (clGetDeviceIDs(id, CL_DEVICE_TYPE_GPU, 0, nullptr, &gpus) == CL_SUCCESS && gpus > 0)
            GTEST_SKIP() << "this machine has an OpenCL GPU";
    }
    // Must exist before the context, so that a line written during construction is counted.
    clt::LogCapture log;
    vx::VXCLContext context(vx::VXCLContext::Options{});
    EXPECT_FALSE(context.isVallidContext());
    bool ran = false;
    // An invalid context must drop the block without calling it.
    context.runBlock([&](vx::VXCLContext&) { ran = true; });
    EXPECT_FALSE(ran);
    const auto lines = clt::LogCapture::lines();
    // Exactly one line is expected from construction and the dropped block together. The check is
    // fatal because the first line is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("runs on the CPU"), std::string::npos);
}

TEST(VXCLContext, TheProbeChoosesTheGpuPipelineOnPocl) {
    // Called first so that a machine without a device fails with the message about the missing
    // driver as well as with the probe's result.
    clt::sharedContext();
    EXPECT_TRUE(can_use_GPU());
}

}  // namespace
