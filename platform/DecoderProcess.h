#pragma once
// Decoding of outside image files runs in a helper process of our own
// ("quenara-decoder", found beside the program through ResourceResolver), so
// that a decoder library that crashes, hangs or allocates without end on a
// damaged file costs a failed load and nothing else.
//
// One DecoderProcess is one helper, used by one thread at a time for a run of
// requests (open a file, then decode it). The helper's address space is
// limited to what decoding the largest image the memory budget (MemoryBudget)
// allows needs, whatever the file claims. Each request may take so much of the
// helper's processor time, summed over its threads: a loaded machine makes a
// decode slower, not more expensive, so it never fails a valid photo; the helper
// is killed when it runs over. A long wall-clock limit only catches a helper
// that waits on something instead of working. A helper that waits while the
// computer is short of memory (it has done next to no work for a minute, and
// the memory budget no longer holds the image it decodes) waits for memory:
// it is stopped then, and the request fails as out of memory. After any
// failure of the process the helper is gone and further requests fail the
// same way.
//
// A started helper has already loaded its libraries, which takes about half a
// second; spares are kept ready so that the next load does not wait for that.
//
// No helper outlives the program, even one stuck in a decoder or a program
// that is killed: the kernel kills a helper when the thread that started it
// ends (asked for between the fork and the exec, so a helper still loading its
// libraries is covered too), and every helper is started from one thread that
// lasts as long as the program. A helper also ends the moment its connection
// to the program closes, whatever its decode is doing.

#include "platform/DecoderChannel.h"
#include "platform/Error.h"

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vx {

// What the user reads when a load fails; the decoder's own messages go to the log.
inline constexpr const char* kDecoderDamagedText = "the file is damaged";
inline constexpr const char* kDecoderTooLargeText = "the image is too large";
// A decode that ran out of memory (the helper's, the system's or the
// program's): the reason, never a damaged file.
inline constexpr const char* kDecoderOutOfMemoryText = "the image is too large for this computer's memory";
inline constexpr const char* kDecoderTooSlowText = "the image is too slow to decode";
inline constexpr const char* kDecoderUnreadableText = "no decoder reads the file";
inline constexpr const char* kDecoderMissingText = "the image decoder is missing";

// A sanitizer build runs the helper many times slower (every access checked),
// so its limits grow alike: a photo a release build decodes in time decodes
// there too. Only the defaults grow; limits that are set are kept.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kDecoderLimitsScale = 10;
#else
inline constexpr int kDecoderLimitsScale = 1;
#endif

// Decoded images hold at most this many pixels, as many as an image archive allows.
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t(1) << 31;
// What the helper holds per pixel of the image it decodes at most: samples of
// up to 16 bytes a pixel, a float copy for a reduction and the reduced result
// (a camera RAW file: its counts, four 16-bit planes and the floats).
inline constexpr std::uint64_t kDecodeBytesPerPixel = 48;

class DecoderProcess {
public:
    struct Limits {
        // Address space of the helper for its libraries and the decoders' own
        // state; the helper gets this plus what decoding the largest image of
        // the memory budget needs.
        std::uint64_t baseMemoryBytes = std::uint64_t(2) << 30;
        // Processor time per request, summed over the helper's threads.
        double cpuSeconds = 120.0 * kDecoderLimitsScale;
        int wallSeconds = 600 * kDecoderLimitsScale;  // per request, for a helper that waits instead of working
        // How long a helper may do next to no work (less than a twentieth
        // of a core) while memory is short before it counts as waiting for
        // memory; 0: no such limit.
        double memoryWaitSeconds = 60.0 * kDecoderLimitsScale;
    };
    static Limits limits();
    // Process-wide; the spare helper is dropped so the next start takes them.
    static void setLimits(const Limits& limits);
    // Another helper program in place of the one found beside the program
    // (tests hand in stand-ins that crash or hang); nothing restores the default.
    static void setHelperPath(std::optional<std::string> path);

    // Whether start() keeps a spare helper ready (the default). A run that
    // knows no further load will come turns it off, so no helper loads its
    // libraries for nothing; a spare already started is ended.
    static void setSpareKept(bool kept);
    // How many spares are kept (1 by default). The window decodes a quick
    // stand-in beside the full image, so it keeps two.
    static void setSpareCount(std::size_t count);
    // Starts spares up to the count now, not at the first load.
    static void startSpares();

    // Copies of decoded bytes (ImageDecoder) left in the temporary folder by
    // programs that are no longer running, e.g. killed while a helper worked.
    // A helper's copies are removed when it is ended; this clears what a
    // killed program could not. Run at launch.
    static void removeLeftoverCopies();
    // The prefix of the copies a helper of this program makes.
    static std::string copyPrefix();

    // The program ends without waiting for any decode (a host's run that was
    // quit): every helper is ended now, so that requests under way fail at
    // once, and none starts from now on.
    static void endAll();

    static Result<std::unique_ptr<DecoderProcess>> start();
    ~DecoderProcess();
    pid_t processId() const { return child_.pid; }
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    // Sends a request (with an optional descriptor to pass) and waits for its
    // answer. An answer {"error": code, "detail": text} becomes an Error with
    // the user's text for that code (outOfMemory() when it also says
    // "memory": true); the detail goes to the log. The log lines the helper
    // wrote while working ("log") are written to our log. A helper that ran
    // out of memory (it exits with status 3, or the system's out-of-memory
    // killer ends it) fails the request with outOfMemory().
    Result<DecoderChannel::Message> request(const Dictionary& body, int fd = -1);

    // The error for a failed request's code, in the user's words.
    static Error errorFor(std::int64_t code);
    // The error of a decode that ran out of memory (kErrorTooLarge).
    static Error outOfMemory();

    struct Child {
        pid_t pid = -1;
        int socket = -1;
        std::uint64_t serial = 0;  // names the helper's copies: copyPrefix() + serial + "-"
    };

private:
    explicit DecoderProcess(Child child) : child_(child) {}
    enum class Stop { None, OutOfTime, OutOfProcessorTime, WaitingForMemory };
    // Waits until the helper's answer begins, the helper ends or a limit is reached.
    Stop waitForAnswer();
    // The memory budget no longer holds the image the helper works on (any
    // image, before its size is known).
    bool isMemoryShort() const;
    Error endAfterFailure(Stop stop);
    void end();

    Child child_;
    std::optional<Error> failure_;
    // The system's count of processes it ended for want of memory when the
    // current request was sent; none where the system does not say.
    std::optional<std::uint64_t> oomKillsAtRequest_;
    // The pixels of the image the helper works on, once a request or an
    // answer has named them (0 before): memory is short while the budget
    // holds fewer.
    std::uint64_t imagePixels_ = 0;
};

}  // namespace vx
