#pragma once
// Errors of the image routines (convolution, format conversion): every one is a
// caller's mistake about sizes or buffers, reported instead of touching memory.

#include "platform/Error.h"

namespace vx {

inline constexpr const char* kVXImageErrorDomain = "VXImageErrorDomain";

enum ImageErrorCode : std::int64_t {
    kImageErrorNullBuffer = -1,
    kImageErrorInvalidSize = -2,
    kImageErrorInvalidKernelSize = -3,
    kImageErrorBuffersOverlap = -4,
};

inline Error imageError(ImageErrorCode code, const char* what) {
    return Error(kVXImageErrorDomain, code, what);
}

}  // namespace vx
