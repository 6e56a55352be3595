#pragma once
// Finds faces in an image. The engine only needs the bounds of the faces,
// in the image's pixels with the origin at the bottom left (y up), like every
// other rectangle of the engine.

#include "platform/Geometry.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vx {

class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    // rgba: width × height pixels of four floats (red, green, blue, alpha,
    // 0 to 1), rows top-down. The faces found, the most likely first.
    virtual std::vector<Rect> detectFaces(const float* rgba, std::size_t width, std::size_t height) = 0;

    // The frontal face detector built into the face-detection library (no
    // model file); safe to share between threads.
    static std::shared_ptr<FaceDetector> defaultDetector();
};

}  // namespace vx
