// libFuzzer target: any bytes handed to the image loader must give an image
// or an error, never a crash, a hang or an unbounded allocation of this
// process. The decoders run in the decoder process; what they do there is a
// failed load here. (The engine's VXImage takes what this answers.)

#include "platform/DecoderProcess.h"
#include "platform/ImageSource.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vx::DecoderProcess::Limits limits = vx::DecoderProcess::limits();
    limits.wallSeconds = 20;
    limits.cpuSeconds = 60;
    vx::DecoderProcess::setLimits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const vx::Bytes>(data, data + size);
    vx::Error error;
    auto source = vx::ImageSource::createWithData(bytes, &error);
    if (!source) {
        if (error.localizedDescription().empty()) __builtin_trap();  // a failure always has a reason
        return 0;
    }
    auto properties = source->properties();
    auto bitmap = source->createImage();
    if (bitmap) {
        // Every byte the answer describes must be readable here.
        const std::uint8_t* p = bitmap->data.get();
        unsigned sum = 0;
        for (std::size_t y = 0; y < bitmap->height; ++y) sum += p[y * bitmap->bytesPerRow + bitmap->bytesPerRow - 1];
        if (bitmap->width == 0 || sum == 0xFFFFFFFFu) __builtin_trap();
    } else if (bitmap.error().localizedDescription().empty()) {
        __builtin_trap();
    }
    auto thumbnail = source->createThumbnail(64);
    (void)thumbnail;
    return 0;
}
