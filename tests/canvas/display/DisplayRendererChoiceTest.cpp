// Which renderer the canvas gets: GL only from a driver that draws on
// graphics hardware (a software rasteriser composes the whole window on the
// processor and holds it), unless forced; a platform that composes widgets
// in memory never gets GL, even when a display would give it a context (the
// GL widget has no framebuffer there and the first paint crashes), nor does a
// run whose windows stay hidden. The display is probed only when the answer
// depends on it. The probe's answer travels from its helper process as one line.
#include "ui/canvas/display/DisplayRendererChoice.h"
#include "ui/canvas/display/GLProbe.h"

#include <gtest/gtest.h>

namespace {

using vx::ui::DisplayRendererChoice;
using vx::ui::GLProbe;
using Kind = DisplayRendererChoice::Kind;
using Windows = DisplayRendererChoice::Windows;

const std::optional<GLProbe> kHardware = GLProbe{true, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"};
const std::optional<GLProbe> kIntel = GLProbe{true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"};
const std::optional<GLProbe> kLlvmpipe = GLProbe{true, "llvmpipe (LLVM 15.0.6, 256 bits)"};
const std::optional<GLProbe> kSoftpipe = GLProbe{true, "softpipe"};
const std::optional<GLProbe> kSwrast = GLProbe{true, "Mesa DRI Swrast"};
const std::optional<GLProbe> kClassicSwrast = GLProbe{true, "Software Rasterizer"};
const std::optional<GLProbe> kVirtualOnLlvmpipe = GLProbe{true, "SVGA3D; build: RELEASE;  LLVM;"};
const std::optional<GLProbe> kCoreOnly = GLProbe{false, "AMD Radeon RX 6600"};
const std::optional<GLProbe> kNoContext = std::nullopt;

TEST(DisplayRendererChoice, DecisionTable) {
    struct Case {
        const char* forced;
        const char* platform;
        Windows windows;
        std::optional<GLProbe> probe;
        Kind expected;
        bool probes;
    } cases[] = {
        // Chosen from the probe: hardware GL only.
        {nullptr, "xcb", Windows::Shown, kHardware, Kind::GL, true},
        {nullptr, "xcb", Windows::Shown, kIntel, Kind::GL, true},
        {nullptr, "wayland", Windows::Shown, kHardware, Kind::GL, true},
        {nullptr, "xcb", Windows::Shown, kVirtualOnLlvmpipe, Kind::GL, true},
        {nullptr, "xcb", Windows::Shown, kLlvmpipe, Kind::Software, true},
        {nullptr, "xcb", Windows::Shown, kSoftpipe, Kind::Software, true},
        {nullptr, "xcb", Windows::Shown, kSwrast, Kind::Software, true},
        {nullptr, "xcb", Windows::Shown, kClassicSwrast, Kind::Software, true},
        {nullptr, "wayland", Windows::Shown, kLlvmpipe, Kind::Software, true},
        {nullptr, "xcb", Windows::Shown, kCoreOnly, Kind::Software, true},
        {nullptr, "xcb", Windows::Shown, kNoContext, Kind::Software, true},
        // Forced: GL even from a software rasteriser or without a context; software whatever the display has.
        {"gl", "xcb", Windows::Shown, kLlvmpipe, Kind::GL, false},
        {"gl", "xcb", Windows::Shown, kNoContext, Kind::GL, false},
        {"software", "xcb", Windows::Shown, kHardware, Kind::Software, false},
        // An unknown value is ignored.
        {"vulkan", "xcb", Windows::Shown, kHardware, Kind::GL, true},
        {"vulkan", "xcb", Windows::Shown, kLlvmpipe, Kind::Software, true},
        // Platforms that draw in memory, forced or not.
        {nullptr, "offscreen", Windows::Shown, kHardware, Kind::Software, false},
        {nullptr, "minimal", Windows::Shown, kHardware, Kind::Software, false},
        {"gl", "offscreen", Windows::Shown, kHardware, Kind::Software, false},
        {"vulkan", "offscreen", Windows::Shown, kHardware, Kind::Software, false},
        // Hidden windows, forced or not.
        {nullptr, "xcb", Windows::Hidden, kHardware, Kind::Software, false},
        {"gl", "xcb", Windows::Hidden, kHardware, Kind::Software, false},
    };
    for (const auto& c : cases) {
        int probes = 0;
        const Kind kind = DisplayRendererChoice::choiceFor(c.forced, QString::fromLatin1(c.platform), c.windows, [&] {
            ++probes;
            return c.probe;
        });
        const std::string label = std::string(c.forced ? c.forced : "-") + " on " + c.platform +
                                  (c.windows == Windows::Hidden ? " hidden" : "") + " with " +
                                  (c.probe ? c.probe->renderer : "no context");
        EXPECT_EQ(kind, c.expected) << label;
        EXPECT_EQ(probes, c.probes ? 1 : 0) << label;
    }
}

TEST(GLProbe, AnswerLineRoundTripsAndAnythingElseIsNoAnswer) {
    for (const GLProbe& probe :
         {GLProbe{true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, GLProbe{false, "Core only"}, GLProbe{true, ""}}) {
        const auto back = GLProbe::fromAnswer(probe.answer());
        ASSERT_TRUE(back) << probe.answer();
        EXPECT_EQ(back->usable, probe.usable);
        EXPECT_EQ(back->renderer, probe.renderer);
    }
    // A renderer's tabs and line ends cannot break the line.
    const GLProbe odd{true, "odd\tname\nwith\rbreaks"};
    const auto back = GLProbe::fromAnswer(odd.answer());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->renderer, "odd name with breaks");

    for (const char* line : {"", "\n", "quenara-gl-probe 1\t1\tllvmpipe",  // cut short: no line end
                             "quenara-gl-probe 1\t1\n", "quenara-gl-probe 2\t1\tx\n", "quenara-gl-probe 1\tyes\tx\n",
                             "quenara-gl-probe 1\t1\tx\ny\n", "qt.qpa.xcb: could not connect to display\n"})
        EXPECT_FALSE(GLProbe::fromAnswer(line)) << line;
}

}  // namespace
