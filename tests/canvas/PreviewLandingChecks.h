#pragma once
// Checks of where the photo lands that the software and the GL canvas tests
// share.

#include "canvas/PreviewLandingSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace vx::canvas::test {

// A shift this small does not show: a step of the photo is half a pixel or more.
constexpr double kLandingTolerance = 0.05;

// Dragged by the pointer, as a person drags it: the photo stays where the
// last move put it when the button is let go and when the preview of the new
// place arrives, and that place is where zoom and pan put it. The screen is
// read as it shows the canvas, so a change not painted would show too.
inline const LandingCase kDragCases[] = {
    {"50 %", {401, 301}, 0.5, {}},
    {"70 %", {401, 301}, 0.7, {}},
    {"142.9 %", {401, 301}, 1.429, {}},
    {"200 %", {401, 301}, 2, {}},
    {"142.9 %, turned a quarter", {401, 301}, 1.429, {}, 90},
};

inline void expectDragLands(vx::ui::DisplayRendererChoice::Kind kind) {
    // Two drags: at scale factor 1 the second leaves the region's corner
    // halfway between two device pixels at 200 %.
    const std::pair<QPoint, int> paths[] = {{{-7, 5}, 6}, {{4, -3}, 5}};
    for (const LandingCase& c : kDragCases)
        for (const auto& [step, steps] : paths) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(steps);
            const auto photo = wavePhoto(2000, 1500, c.zoom);
            const auto drag = dragAndLand(kind, c, photo, step, steps);
            ASSERT_TRUE(drag) << "a canvas of the kind asked for";
            EXPECT_EQ(drag->zoomAfter, drag->zoomBefore) << "a drag, not a click";
            EXPECT_TRUE(drag->previewShown);
            ASSERT_GT(drag->area.width(), 100);
            ASSERT_GT(drag->area.height(), 100);
            const bool turned = c.rotation % 180 != 0;
            const QPointF released = waveShift(drag->during, drag->released, drag->area, turned);
            EXPECT_LE(std::abs(released.x()), kLandingTolerance) << "let go, across";
            EXPECT_LE(std::abs(released.y()), kLandingTolerance) << "let go, down";
            const QPointF landed = waveShift(drag->released, drag->preview, drag->area, turned);
            EXPECT_LE(std::abs(landed.x()), kLandingTolerance) << "the preview, across";
            EXPECT_LE(std::abs(landed.y()), kLandingTolerance) << "the preview, down";
            if (c.rotation != 0) continue;  // the truth below is told for upright canvases
            const TruePlacement& truth = drag->truth;
            EXPECT_LE(std::abs(truth.onPixels.x() - truth.exact.x()), 0.5);
            EXPECT_LE(std::abs(truth.onPixels.y() - truth.exact.y()), 0.5);
            for (const auto& [stage, shot] :
                 {std::pair{"during the drag", &drag->during}, {"the preview", &drag->preview}}) {
                SCOPED_TRACE(stage);
                const QPointF origin = waveOrigin(*shot, drag->area, truth.onPixels);
                EXPECT_NEAR(origin.x(), truth.onPixels.x(), kLandingTolerance);
                EXPECT_NEAR(origin.y(), truth.onPixels.y(), kLandingTolerance);
            }
        }
}

}  // namespace vx::canvas::test
