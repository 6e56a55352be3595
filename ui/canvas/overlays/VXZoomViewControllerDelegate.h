#pragma once
// What the navigator tells its owner: the region was dragged by an offset
// (photo pixels; (0, 0) when the drag ends), or the zoom slider moved.

#include "platform/Geometry.h"

namespace vx::canvas {

class VXZoomViewController;

class VXZoomViewControllerDelegate {
public:
    virtual ~VXZoomViewControllerDelegate() = default;
    virtual void zoomViewControllerDidMoveRegionBy(VXZoomViewController* controller, Point offset) = 0;
    virtual void zoomViewControllerDidChangeScale(VXZoomViewController* controller, double scale) = 0;
};

}  // namespace vx::canvas
