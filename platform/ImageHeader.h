#pragma once
// The pixel size an image file declares, read from its header without any
// decoder. Some readers allocate for the whole image as they open a file,
// before anyone can ask them its size: libjpeg keeps every coefficient of a
// progressive JPEG (gigabytes for a file of a few hundred bytes declaring
// 30000 x 30000), and the GIF reader makes its canvas at the declared screen
// size. The decoder process reads the size here first and refuses what its
// budget does not allow before such a reader sees the file.
//
// Formats whose readers report their header before they allocate (PNG,
// TIFF, camera RAW files, ...) are left to them: nothing is answered.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vx {

class ImageHeader {
public:
    struct Size {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
    };

    // JPEG: the first frame header (any SOF marker). GIF: the larger of the
    // logical screen and the first image. Nothing for other formats, or when
    // the header is cut short or damaged (the reader then says why).
    static std::optional<Size> declaredSize(const std::uint8_t* data, std::size_t size);
    static std::optional<Size> declaredSizeOfFile(const std::string& path);
};

}  // namespace vx
