/*
 * Lets a later start of the program hand its files to the running one over a Unix stream socket.
 * The running side calls listen() once, then acceptPending() for each connection; the later start
 * uses handOverToRunningInstance(), which sends one message and waits for one line back. The
 * message is the magic followed by absolute paths, each ended by a NUL, and closing the sending
 * half marks its end. The reply is "ok", or "no" with a reason.
 */
#include "app/VXInstanceChannel.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Makes the folder or accepts an existing one, but insists on a real directory of this user,
// closed to others. lstat makes a link fail the directory test, and a looser mode is refused, not
// tightened.
bool privateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool addressFor(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path so that the zeroed buffer still ends in a NUL: with
    // Linux's 108 bytes, 107 at most. Cutting a longer one would name another socket.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool waitFor(int fd, short events, int timeoutMilliseconds) {
    pollfd p{fd, events, 0};
    int r;
    do r = poll(&p, 1, timeoutMilliseconds);
    while (r < 0 && errno == EINTR);
    // A hang-up counts as ready, since the recv that follows then reports the end of the stream.
    return r > 0 && (p.revents & (events | POLLHUP));
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::string> VXInstanceChannel::defaultSocketPath() {
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && privateFolder(runtime))
        folder = std::string(runtime) + "/quenara";
    else
        folder = "/tmp/quenara-" + std::to_string(getuid());
    if (!privateFolder(folder)) return std::nullopt;
    return folder + "/instance";
}

std::string VXInstanceChannel::encodeMessage(const std::vector<std::string>& absolutePaths) {
    std::string message = kMagic;
    for (const auto& path : absolutePaths) {
        message += path;
        message += '\0';
    }
    return message;
}

// Gives nullopt for a malformed message but an empty list for a well-formed one whose paths were
// all dropped; acceptPending() answers only the second. Magic, "/a.jpg", NUL, "b.jpg", NUL yields
// just /a.jpg, if that is a regular file: a relative name would be resolved against the wrong
// process's working directory.
std::optional<std::vector<std::string>> VXInstanceChannel::decodeMessage(const std::string& message) {
    const std::string magic = kMagic;
    if (message.size() > kMaxMessageBytes || message.compare(0, magic.size(), magic) != 0) return std::nullopt;
    std::vector<std::string> paths;
    std::size_t start = magic.size();
    while (start < message.size()) {
        const std::size_t end = message.find('\0', start);
        if (end == std::string::npos) return std::nullopt;  // cut short
        std::string path = message.substr(start, end - start);
        if (!path.empty() && path[0] == '/' && isRegularFile(path)) paths.push_back(std::move(path));
        start = end + 1;
    }
    return paths;
}

VXInstanceChannel::Answer VXInstanceChannel::handFiles(const std::string& socketPath,
                                                       const std::vector<std::string>& absolutePaths,
                                                       int timeoutMilliseconds) {
    Answer answer;
    sockaddr_un address;
    if (!addressFor(socketPath, address)) return answer;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return answer;
    }
    // Connected, so somebody listens: a failure from here on must not read as NobodyListens, which
    // handOverToRunningInstance() turns into nullopt.
    answer.kind = Answer::Kind::NoAnswer;
    const std::string message = encodeMessage(absolutePaths);
    std::size_t sent = 0;
    while (sent < message.size()) {
        // A send may take only part of the message, hence the loop. MSG_NOSIGNAL makes a vanished
        // listener an error here instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += std::size_t(n);
    }
    // acceptPending() reads until the end of the stream, so without this shutdown it would wait
    // out its whole time limit.
    if (sent == message.size() && shutdown(fd, SHUT_WR) == 0) {
        // One line, read to its end or the listener's close.
        std::string reply;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        char buffer[512];
        while (reply.find('\n') == std::string::npos && reply.size() < 4096) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !waitFor(fd, POLLIN, int(left.count()))) break;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, std::size_t(n));
        }
        if (reply == "ok\n") {
            answer.kind = Answer::Kind::Taken;
        } else if (reply.size() > 4 && reply.compare(0, 3, "no ") == 0 && reply.back() == '\n') {
            answer.kind = Answer::Kind::Refused;
            // Drops "no " and the newline: "no busy\n" has 8 characters, so 4 are taken from index
            // 3, giving "busy".
            answer.reason = reply.substr(3, reply.size() - 4);
        }
    }
    close(fd);
    return answer;
}

bool VXInstanceChannel::forwardFiles(const std::string& socketPath, const std::vector<std::string>& absolutePaths,
                                     int timeoutMilliseconds) {
    return handFiles(socketPath, absolutePaths, timeoutMilliseconds).kind == Answer::Kind::Taken;
}

bool VXInstanceChannel::isListening(const std::string& socketPath) {
    sockaddr_un address;
    if (!addressFor(socketPath, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connects and hangs up without a message; the listener finds no magic and drops it without
    // calling its handler.
    const bool listening = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return listening;
}

// Gives nullopt when nobody listens, before any problem is printed; otherwise 0, or 1 if any path
// had a problem. With one unreadable and one readable path, the readable one is still handed over
// and the result is 1.
std::optional<int> VXInstanceChannel::handOverToRunningInstance(const std::string& socketPath,
                                                               const std::vector<std::string>& absolutePaths,
                                                               std::ostream& err) {
    std::vector<std::string> readable;
    std::vector<std::pair<std::string, std::string>> problems;
    for (const auto& path : absolutePaths) {
        if (auto problem = vx::FileSystem::problemReading(path)) problems.emplace_back(path, *problem);
        else readable.push_back(path);
    }
    if (readable.empty()) {
        if (!isListening(socketPath)) return std::nullopt;
    } else {
        const Answer answer = handFiles(socketPath, readable);
        if (answer.kind == Answer::Kind::NobodyListens) return std::nullopt;
        // The window's reason is for the first file, the one it would open.
        if (answer.kind == Answer::Kind::Refused)
            problems.emplace_back(readable.front(), "the running window did not open it: " + answer.reason);
        else if (answer.kind == Answer::Kind::NoAnswer)
            problems.emplace_back(readable.front(), "the running window did not answer");
    }
    for (const auto& [path, problem] : problems)
        err << "quenara: cannot open " << path << ": " << problem << std::endl;
    return problems.empty() ? 0 : 1;
}

VXInstanceChannel::VXInstanceChannel(std::string socketPath) : path_(std::move(socketPath)) {}

VXInstanceChannel::~VXInstanceChannel() {
    // fd_ is set only when listen() succeeds, so an object that never listened does not remove
    // another instance's socket file.
    if (fd_ < 0) return;
    close(fd_);
    unlink(path_.c_str());
}

bool VXInstanceChannel::listen() {
    sockaddr_un address;
    if (fd_ >= 0 || !addressFor(path_, address)) return false;
    // Non-blocking, so that accept4 in acceptPending() returns at once when no connection waits.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // A socket file nobody answers at is a dead instance's; a live one keeps its socket.
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0) close(probe);
        if (alive) {
            close(fd);
            return false;
        }
        unlink(path_.c_str());
    }
    // The socket file takes its mode from the umask, so 077 shuts out group and others. The umask
    // belongs to the whole process and is put back at once.
    const mode_t old = umask(077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(old);
    if (!bound || ::listen(fd, 8) != 0) {
        VX_LOG_ERROR("The instance socket cannot listen: %s", std::strerror(errno));
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

namespace {

// A connected later start, answered once: by the window's reply, or refused
// when the reply goes unanswered.
class Peer {
public:
    explicit Peer(int fd) : fd_(fd) {}
    ~Peer() { answer(std::string("the window closed before it decided")); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    void answer(const std::optional<std::string>& refusal) {
        // The first answer closes the socket and sets fd_ to -1, so later calls, the destructor's
        // included, do nothing.
        if (fd_ < 0) return;
        std::string line = "ok\n";
        if (refusal) {
            std::string reason = *refusal;
            // handFiles() expects a single line, so a newline inside the reason would end it
            // early.
            std::replace(reason.begin(), reason.end(), '\n', ' ');
            line = "no " + reason + "\n";
        }
        (void)!send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
        close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

}  // namespace

// For handlers with no verdict to give: the sender hears "ok" before the handler starts, and does
// not wait for its work.
void VXInstanceChannel::acceptPending(const std::function<void(std::vector<std::string>)>& handler) {
    acceptPending([&handler](std::vector<std::string> paths, const Reply& reply) {
        reply(std::nullopt);
        handler(std::move(paths));
    });
}

// Takes at most one connection per call. The handler runs only with at least one path, and may
// keep the reply and call it later.
void VXInstanceChannel::acceptPending(const std::function<void(std::vector<std::string>, Reply)>& handler) {
    if (fd_ < 0) return;
    const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != getuid()) {
        VX_LOG_ERROR("A process of another user knocked at the instance socket");
        close(peer);
        return;
    }
    std::string message;
    char buffer[4096];
    // A peer that stalls is dropped: the whole message has two seconds, so it
    // cannot hold the window up for long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto remaining = [&] {
        return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              deadline - std::chrono::steady_clock::now()).count()));
    };
    // The message can pass the limit by at most one buffer before the loop stops; decodeMessage()
    // then refuses it.
    while (message.size() <= kMaxMessageBytes && waitFor(peer, POLLIN, remaining())) {
        const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        message.append(buffer, std::size_t(n));
    }
    auto paths = decodeMessage(message);
    if (!paths) {
        close(peer);
        return;
    }
    // Shared because std::function needs copyable captures; when the last copy goes without an
    // answer, Peer's destructor sends the refusal.
    auto answered = std::make_shared<Peer>(peer);
    if (paths->empty()) {
        // Nothing named, or nothing named that can be read (gone since the start looked).
        const bool namedSome = message.size() > std::string(kMagic).size();
        // The magic alone is a start without files and gets "ok"; anything longer named files that
        // were all dropped.
        answered->answer(namedSome ? std::optional<std::string>("the file cannot be read") : std::nullopt);
        return;
    }
    handler(std::move(*paths), [answered](const std::optional<std::string>& refusal) { answered->answer(refusal); });
}
