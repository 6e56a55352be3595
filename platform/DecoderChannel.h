#pragma once
// The wire between the program and its decoder process: a Unix stream socket
// carrying property-list dictionaries, each with at most one file descriptor
// passed beside it, and memory files (memfd) that hold pixels and encoded
// bytes so that those never travel through the socket.
//
// Both ends treat the other as untrusted: message sizes are capped, memory
// files must be sealed against shrinking (a shrink under a mapping would
// fault the reader) and must be at least as long as the message says.

#include "platform/Error.h"
#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vx {

class DecoderChannel {
public:
    static constexpr std::size_t kMaxMessageBytes = std::size_t(64) << 20;

    struct Message {
        Dictionary body;
        int fd = -1;  // owned by the receiver, -1 when none came
    };

    // Never raises SIGPIPE; a closed peer is an error.
    static Status send(int socket, const Dictionary& body, int fd = -1);
    // Waits at most timeoutMs milliseconds in all (negative: no limit). A
    // timeout is kErrorCancelled, a peer that closed the socket kErrorReadFailed,
    // a message there is no memory for kErrorTooLarge.
    static Result<Message> receive(int socket, int timeoutMs);

    // A new memory file of `length` bytes mapped read-write; seal it before
    // passing it on.
    struct SharedMemory {
        int fd = -1;
        void* address = nullptr;
        std::size_t length = 0;
    };
    static Result<SharedMemory> createSharedMemory(std::size_t length);
    // Forbids shrinking and growing from now on.
    static Status seal(int fd);
    // Maps a received memory file; refused unless it is sealed against
    // shrinking and holds at least `length` bytes.
    static Result<void*> mapReceived(int fd, std::size_t length, bool writable);

    // A file's path as a request carries it: a string while it is UTF-8, its
    // bytes as they are otherwise (a Linux file name is any bytes but '/' and
    // NUL, a property-list string only UTF-8).
    static Value pathValue(const std::string& path);
    // The path a request carries under `key`, either way; none when absent.
    static std::optional<std::string> pathIn(const Dictionary& body, const std::string& key = "path");
};

}  // namespace vx
