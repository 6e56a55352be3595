/*
 * Carries messages over a stream socket and sets up the shared memory that pixels travel in. A
 * message is an eight-byte header, holding a magic number and the body's length, then a binary
 * property list; one file descriptor may ride along with the header. Memory from
 * createSharedMemory() has to go through seal() before the receiving side's mapReceived() accepts
 * it. Send and receive must agree on this framing, as nothing else marks where a message starts.
 */
#include "platform/DecoderChannel.h"

#include "platform/PropertyList.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

namespace vx {

namespace {

constexpr std::uint32_t kMagic = 0x31434451;  // "QDC1"

Error wireError(const std::string& what) { return Error(kVXErrorDomain, kErrorReadFailed, what); }

using Clock = std::chrono::steady_clock;

// Milliseconds left before the deadline; -1 without one.
int remaining(Clock::time_point deadline, bool limited) {
    if (!limited) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Once the deadline has passed, 0 still lets poll look once, so data already waiting is read.
    return left > 0 ? int(left) : 0;
}

// Waits until the socket has something to read. False on timeout.
bool waitReadable(int socket, Clock::time_point deadline, bool limited) {
    for (;;) {
        pollfd p{socket, POLLIN, 0};
        // The time left is worked out again on each round, so interrupting signals do not lengthen
        // the wait. A hang-up also counts as readable; the read that follows reports it.
        int rc = ::poll(&p, 1, remaining(deadline, limited));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return true;  // the read reports the error
    }
}

bool writeAll(int socket, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by
        // default ends the process. A short send is normal and the loop continues after it.
        ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace

// `fd` is only lent: the kernel gives the receiver its own descriptor and the caller's stays open.
// A negative one sends none.
Status DecoderChannel::send(int socket, const Dictionary& body, int fd) {
    auto bytes = PropertyList::writeBinary(Value(body));
    if (!bytes) return bytes.error();
    // Checked before anything is written, so a refused message leaves the stream in step.
    if (bytes->size() > kMaxMessageBytes) return Error(kVXErrorDomain, kErrorTooLarge, "The message is too large.");
    // Both words go out in the machine's own byte order; a descriptor can only be passed within
    // one machine anyway.
    std::uint32_t header[2] = {kMagic, std::uint32_t(bytes->size())};

    iovec iov{header, sizeof header};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (fd >= 0) {
        std::memset(control, 0, sizeof control);
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    ssize_t n;
    do n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return wireError("The decoder connection is closed.");
    // The descriptor left with the first bytes. After a short write of, say, 3 of the 8, the other
    // 5 follow without control data, or it would be sent twice.
    if (std::size_t(n) < sizeof header &&
        !writeAll(socket, reinterpret_cast<const std::uint8_t*>(header) + n, sizeof header - std::size_t(n)))
        return wireError("The decoder connection is closed.");
    if (!writeAll(socket, bytes->data(), bytes->size())) return wireError("The decoder connection is closed.");
    return {};
}

Result<DecoderChannel::Message> DecoderChannel::receive(int socket, int timeoutMs) {
    const bool limited = timeoutMs >= 0;
    // One deadline covers header and body together, so a slow sender cannot stretch the wait piece
    // by piece. A negative timeout waits without limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    Message message;
    // Refers to message.fd itself, so a descriptor that has arrived is closed on each failing
    // return below until `keep` is set.
    struct FdGuard {
        int& fd;
        bool keep = false;
        ~FdGuard() {
            if (!keep && fd >= 0) ::close(fd);
        }
    } guard{message.fd};

    std::uint32_t header[2] = {0, 0};
    std::size_t got = 0;
    while (got < sizeof header) {
        if (!waitReadable(socket, deadline, limited)) return Error(kVXErrorDomain, kErrorCancelled, "timeout");
        // Asks only for what the header still lacks, leaving the body in the socket for the second
        // loop.
        iovec iov{reinterpret_cast<std::uint8_t*>(header) + got, sizeof header - got};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // Received descriptors get close-on-exec at once, so a program started by another thread
        // cannot inherit them.
        ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return wireError("The decoder connection is closed.");
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            // The length includes the control header: on a 64-bit system two descriptors give 24 -
            // 16 = 8 bytes, hence 2.
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (message.fd < 0)
                    message.fd = fd;
                else
                    ::close(fd);  // one descriptor a message; extras are not kept
            }
        }
        got += std::size_t(n);
    }
    // The length is checked before it sizes the body, which bounds the allocation.
    if (header[0] != kMagic || header[1] > kMaxMessageBytes) return wireError("The decoder sent a malformed message.");

    // The program may be short of memory itself: a message it has no room
    // for fails as such.
    Bytes body;
    try {
        body.resize(header[1]);
    } catch (const std::bad_alloc&) {
        return Error(kVXErrorDomain, kErrorTooLarge, "No memory for the decoder's message.");
    }
    got = 0;
    while (got < body.size()) {
        if (!waitReadable(socket, deadline, limited)) return Error(kVXErrorDomain, kErrorCancelled, "timeout");
        ssize_t n = ::recv(socket, body.data() + got, body.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return wireError("The decoder connection is closed.");
        got += std::size_t(n);
    }
    auto value = PropertyList::read(body);
    if (!value || !value->dictionary()) return wireError("The decoder sent a malformed message.");
    message.body = std::move(*value->dictionary());
    // From here the descriptor is the caller's to close.
    guard.keep = true;
    return message;
}

Result<DecoderChannel::SharedMemory> DecoderChannel::createSharedMemory(std::size_t length) {
    SharedMemory memory;
    // Without MFD_ALLOW_SEALING, seal() would fail on this memory.
    memory.fd = ::memfd_create("quenara-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory.fd < 0) return Error(kVXErrorDomain, kErrorTooLarge, std::string("memfd_create: ") + std::strerror(errno));
    // mmap refuses a length of 0, so an empty request gets one byte, and `length` then reports 1.
    const std::size_t mapped = length ? length : 1;
    if (::ftruncate(memory.fd, off_t(mapped)) != 0) {
        ::close(memory.fd);
        return Error(kVXErrorDomain, kErrorTooLarge, "Not enough memory for the pixels.");
    }
    memory.address = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, memory.fd, 0);
    if (memory.address == MAP_FAILED) {
        ::close(memory.fd);
        return Error(kVXErrorDomain, kErrorTooLarge, "Not enough memory for the pixels.");
    }
    memory.length = mapped;
    return memory;
}

Status DecoderChannel::seal(int fd) {
    // The size is fixed and F_SEAL_SEAL bars further seals. Writing is not sealed, so the pixels
    // can still be filled in afterwards.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return Error(kVXErrorDomain, kErrorWriteFailed, std::string("sealing: ") + std::strerror(errno));
    return {};
}

Result<void*> DecoderChannel::mapReceived(int fd, std::size_t length, bool writable) {
    const int seals = ::fcntl(fd, F_GET_SEALS);
    struct stat st {};
    // An ordinary file has no seals and fails here. The shrink seal makes the size check last: if
    // the memory could shrink later, touching the lost pages would raise SIGBUS.
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || ::fstat(fd, &st) != 0 || st.st_size < 0 ||
        std::uint64_t(st.st_size) < length || length == 0)
        return wireError("The decoder handed over unusable pixel memory.");
    // MAP_POPULATE brings the pages in now instead of one fault at a time. The descriptor stays
    // open, and the mapping does not depend on it.
    void* address = ::mmap(nullptr, length, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED | MAP_POPULATE, fd, 0);
    if (address == MAP_FAILED) return Error(kVXErrorDomain, kErrorTooLarge, "The pixels cannot be mapped.");
    return address;
}

// A path that a property list cannot store as a string goes as raw bytes; pathIn() accepts both
// forms, so the path comes back unchanged.
Value DecoderChannel::pathValue(const std::string& path) {
    if (PropertyList::isStorableString(path)) return Value(path);
    return Value(Bytes(path.begin(), path.end()));
}

std::optional<std::string> DecoderChannel::pathIn(const Dictionary& body, const std::string& key) {
    const Value* value = body.find(key);
    if (!value) return std::nullopt;
    if (const std::string* s = value->string()) return *s;
    if (const Bytes* b = value->data()) return std::string(b->begin(), b->end());
    return std::nullopt;
}

}  // namespace vx
