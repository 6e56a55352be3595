// libFuzzer target: any bytes handed to the image loaders must give an image
// or an error, never a crash, a hang or an unbounded allocation of this
// process. The decoders run in the decoder process; what they do there is a
// failed load here.

#include "engine/VXImage.h"
#include "platform/DecoderProcess.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vx::DecoderProcess::Limits limits = vx::DecoderProcess::limits();
    limits.wallSeconds = 10;
    limits.cpuSeconds = 30;
    vx::DecoderProcess::setLimits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const vx::Bytes>(data, data + size);
    vx::Error error;
    auto image = VXImage::imageWithData(bytes, &error);
    if (image && (image->imageWidth() == 0 || image->imageHeight() == 0 || !image->data())) __builtin_trap();
    if (!image && error.localizedDescription().empty()) __builtin_trap();  // a failure always has a reason
    return 0;
}
