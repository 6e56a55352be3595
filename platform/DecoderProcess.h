#pragma once
// Decoding of outside image files runs in a helper process of our own
// ("quenara-decoder", found beside the program through ResourceResolver), so
// that a decoder library that crashes, hangs or allocates without end on a
// damaged file costs a failed load and nothing else.
//
// One DecoderProcess is one helper, used by one thread at a time for a run of
// requests (open a file, then decode it). The helper limits its own address
// space and CPU time; the program adds a wall-clock limit per request and
// kills the helper when it is exceeded. After any failure of the process the
// helper is gone and further requests fail the same way.
//
// A started helper has already loaded its libraries; one spare is kept ready
// so that the next load does not wait for that.

#include "platform/DecoderChannel.h"
#include "platform/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vx {

// What the user reads when a load fails; the decoder's own messages go to the log.
inline constexpr const char* kDecoderDamagedText = "the file is damaged";
inline constexpr const char* kDecoderTooLargeText = "the image is too large";
inline constexpr const char* kDecoderTooSlowText = "decoding took too long";
inline constexpr const char* kDecoderUnreadableText = "no decoder reads the file";
inline constexpr const char* kDecoderMissingText = "the image decoder is missing";

// Decoded images hold at most this many pixels, as many as an image archive allows.
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t(1) << 31;

class DecoderProcess {
public:
    struct Limits {
        // Address space of the helper before it knows the image's size; the
        // helper adds what the declared image needs.
        std::uint64_t baseMemoryBytes = std::uint64_t(2) << 30;
        int cpuSeconds = 300;    // summed over the helper's threads
        int wallSeconds = 60;    // per request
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

    static Result<std::unique_ptr<DecoderProcess>> start();
    ~DecoderProcess();
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    // Sends a request (with an optional descriptor to pass) and waits for its
    // answer. An answer {"error": code, "detail": text} becomes an Error with
    // the user's text for that code; the detail goes to the log. The log lines
    // the helper wrote while working ("log") are written to our log.
    Result<DecoderChannel::Message> request(const Dictionary& body, int fd = -1);

    // The error for a failed request's code, in the user's words.
    static Error errorFor(std::int64_t code);

    struct Child {
        pid_t pid = -1;
        int socket = -1;
    };

private:
    explicit DecoderProcess(Child child) : child_(child) {}
    Error endAfterFailure(bool timedOut);
    void end();

    Child child_;
    std::optional<Error> failure_;
};

}  // namespace vx
