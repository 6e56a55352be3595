#pragma once
// What a written photo is made of: an edit rendered at full size, cut to a
// region and size, and converted into a bitmap of the depth, colour space and
// transparency the file asks for. Export, the plug-in result, the copies
// handed to other applications, the batch and the editing extension all take
// their pixels from here, so what a written file looks like is decided in one
// place; each caller only says how its depth follows from the source's.
//
// Both functions run on the calling thread, which must not hold the
// image-processing queue, and hand the bitmap to the caller.

#include "engine/VXExportColorSpace.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Geometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

class VXImage;
class VXLayerController;

class VXOutputRenderer {
public:
    // How the written depth (bits per component; 32 is float) follows from
    // the source's export depth: a depth of its own, or the source's, capped.
    struct DepthRule {
        std::int64_t fixedDepth = 0;
        std::int64_t maximumDepth = std::numeric_limits<std::int64_t>::max();

        static DepthRule sourceDepth() { return {}; }
        static DepthRule sourceDepthAtMost(std::int64_t maximum) { return {0, maximum}; }
        static DepthRule fixed(std::int64_t depth) { return {depth}; }
        std::int64_t depthFor(std::int64_t source) const {
            return fixedDepth > 0 ? fixedDepth : std::min(source, maximumDepth);
        }
    };

    struct Request {
        DepthRule depth;
        // The source's when empty.
        std::optional<VXExportColorSpace> colorSpace;
        // Gives the source's transparency back.
        bool restoreAlpha = false;
        // The cut of the rendered picture (model coordinates) and the size it
        // is delivered at; the whole picture at its own size when empty.
        std::optional<vx::Rect> region;
        vx::Size size;
    };

    // Renders the controller's whole stack at full size and converts it.
    static vx::Result<std::shared_ptr<vx::Bitmap>> renderForOutput(const std::shared_ptr<VXLayerController>& controller,
                                                                   const Request& request);

    // The conversion alone, for a picture already rendered and handed over
    // (so a whole-picture cut takes its pixels instead of copying them), of a
    // source with the given export depth and colour space.
    static vx::Result<std::shared_ptr<vx::Bitmap>> bitmapForOutput(std::shared_ptr<VXImage>&& rendered,
                                                                   std::int64_t sourceDepth,
                                                                   VXExportColorSpace sourceColorSpace,
                                                                   const Request& request);
};
