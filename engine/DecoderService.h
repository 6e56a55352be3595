#pragma once
// The decoder process's side of DecoderProcess: it limits its own address
// space and CPU time and refuses images of more pixels than it was told,
// then answers the program's requests one at a time on
// the socket it was handed until the program closes it:
//   {"op": "open", "path" | "length" + memory file}  → "type", "properties", "icc"
//   {"op": "decode", "maxPixelSize"}                  → the bitmap's layout + memory file
//   {"op": "raw", "path" | "length" + memory file, "width", "height", "exif"}
//                                                     → "opened" false, or the camera
//                                                       record, size, EXIF record,
//                                                       mode + memory file of float pixels,
//                                                       or a failure in the user's words:
//                                                       "opened" true, "code", "reason"
// Failures answer {"error": code, "detail": text}; every answer carries the
// log lines written meanwhile ("log").

#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>

class DecoderService {
public:
    // The helper's main: arguments "--socket=N", "--memory=BYTES" (its own base), "--max-pixels=N",
    // "--cpu=SECONDS", "--copy-prefix=NAME" (of its copies in the temporary folder), "--parent=PID"
    // (the program, whose end ends the helper); each request may bring "maxPixels" anew.
    static int main(int argc, char** argv);

    // The RAW road on this process's own decoder, answered on the socket:
    // from a file when `path` is given, else from the bytes.
    static void raw(const vx::Dictionary& request, const std::string* path, const std::uint8_t* bytes,
                    std::size_t length);
};
