#pragma once
// Camera RAW decoder handles that develop a file only from the picture data
// it holds. The decoder reads what a file's directories declare and makes a
// picture of whatever it finds: data past the end of the file come back as
// nothing, and its bit readers turn nothing into a black, white or (from
// memory it never filled) different picture at every run. A handle made here
// reads through a datastream of its own that hands the decoder zeros for
// every byte past the end (so no run differs from another) and counts them,
// and it counts the data errors the decoder reports from any of its threads.
//
// unpack() refuses a file before anything is decoded when its directories
// declare picture data (strips, tiles, a lossless stream smaller than its
// samples can be, a CR3's picture track) that the file does not hold, and
// after decoding when the decoder reported a data error or read past the end
// by more than the format reads ahead. Each reason goes to the log.
//
// Used by the decoder process's full and reduced RAW decodes; one thread at a
// time uses a handle (the decoder's own worker threads aside).

#include <libraw/libraw_types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vx {

// What the user reads of such a file (after its name).
inline constexpr const char* kRawDataCutShortText = "the camera RAW file's picture data are cut short";

class RawDataGuard {
public:
    // A decoder handle over the file at `path`, or over the `size` bytes at
    // `data` when `data` is not null (they must outlive the handle). Null
    // when the decoder cannot open it, with its code in `*result`. The caller
    // ends it with libraw_close.
    static libraw_data_t* open(const std::string& path, const std::uint8_t* data, std::size_t size, int* result);

    enum class Unpacked { Done, CutShort, Failed };
    // libraw_unpack between the checks above (a handle from open()). Failed
    // is the decoder's own fatal error, logged with its text.
    static Unpacked unpack(libraw_data_t* raw);

    // The check made before decoding: none when the file holds the picture
    // data its directories declare for the decoder, else the reason.
    static std::optional<std::string> missingPictureData(libraw_data_t* raw);

    // How far past the end of a file a sound one's decoder reads (bytes).
    static std::uint64_t readAheadAllowed(libraw_data_t* raw);
};

}  // namespace vx
