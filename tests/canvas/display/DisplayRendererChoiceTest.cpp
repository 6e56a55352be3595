// Which renderer the canvas gets: a platform that composes widgets in memory
// never gets GL, even when a display would give it a context (the GL widget
// has no framebuffer there and the first paint crashes).
#include "ui/canvas/display/DisplayRendererChoice.h"

#include <gtest/gtest.h>

namespace {

using vx::ui::DisplayRendererChoice;
using Kind = DisplayRendererChoice::Kind;

TEST(DisplayRendererChoice, RasterPlatformsDrawWithSoftwareWhateverIsForcedOrAvailable) {
    struct Case {
        const char* forced;
        const char* platform;
        bool glAvailable;
        Kind expected;
        bool probes;
    } cases[] = {
        {nullptr, "xcb", true, Kind::GL, true},
        {nullptr, "xcb", false, Kind::Software, true},
        {nullptr, "wayland", true, Kind::GL, true},
        {nullptr, "offscreen", true, Kind::Software, false},
        {nullptr, "minimal", true, Kind::Software, false},
        {"gl", "xcb", false, Kind::GL, false},
        {"gl", "offscreen", true, Kind::Software, false},
        {"software", "xcb", true, Kind::Software, false},
        {"vulkan", "xcb", true, Kind::GL, true},
        {"vulkan", "offscreen", true, Kind::Software, false},
    };
    for (const auto& c : cases) {
        int probes = 0;
        const Kind kind = DisplayRendererChoice::choiceFor(c.forced, QString::fromLatin1(c.platform), [&] {
            ++probes;
            return c.glAvailable;
        });
        const std::string label = std::string(c.forced ? c.forced : "-") + " on " + c.platform;
        EXPECT_EQ(kind, c.expected) << label;
        EXPECT_EQ(probes, c.probes ? 1 : 0) << label;
    }
}

}  // namespace
