#include "platform/FaceDetector.h"

namespace vx {

std::shared_ptr<FaceDetector> FaceDetector::defaultDetector() { return nullptr; }

}  // namespace vx
