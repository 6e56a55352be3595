#pragma once
// Files handed to a running instance. The first window-mode instance of a
// user listens on a local socket in that user's private runtime folder; a
// later `quenara FILE` connects, hands over the files and exits, and the
// running instance opens them as files handed over by the desktop.
//
// A local socket rather than a session-bus name: it works in sessions without
// a bus (a terminal login, a CI container), and the kernel tells the listener
// who connected (SO_PEERCRED), so only the same user's processes are heard.
// The folder is made 0700 and must belong to us; anything else is refused.
//
// Message: "quenara-open 1\n" then each absolute path followed by a NUL. The
// listener answers once the window has decided: "ok\n" when it opens the
// files (or asks first to save the photo it shows), "no REASON\n" when it
// cannot take them now (a photo is opening, a dialog is open), so that the
// later start can say why and fail. The listener keeps only absolute paths
// of existing regular files, at most kMaxMessageBytes in all.

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class VXInstanceChannel {
public:
    static constexpr std::size_t kMaxMessageBytes = 1 << 20;
    static constexpr const char* kMagic = "quenara-open 1\n";

    // $XDG_RUNTIME_DIR/quenara/instance, else /tmp/quenara-<uid>/instance; the
    // folder is created 0700. Empty when the folder is not private to us.
    static std::optional<std::string> defaultSocketPath();

    // How long a later start waits for the window's word: it decides on its
    // next turn, which a loaded machine may take a while to reach.
    static constexpr int kAnswerTimeoutMilliseconds = 60000;

    // What the instance listening at a path said of the files handed to it.
    struct Answer {
        enum class Kind { NobodyListens, Taken, Refused, NoAnswer };
        Kind kind = Kind::NobodyListens;
        std::string reason;  // Refused: why, in the window's words
    };
    static Answer handFiles(const std::string& socketPath, const std::vector<std::string>& absolutePaths,
                            int timeoutMilliseconds = kAnswerTimeoutMilliseconds);
    // True only when the instance answered that it took the files.
    static bool forwardFiles(const std::string& socketPath, const std::vector<std::string>& absolutePaths,
                             int timeoutMilliseconds = kAnswerTimeoutMilliseconds);

    // Whether an instance listens at path. The probe connects and sends
    // nothing, which the listener drops unheard.
    static bool isListening(const std::string& socketPath);

    // A later start's road: the files named on its command line go to the
    // running instance, except those that cannot be read, which are named on
    // `err` and not handed over (the running window is not disturbed for
    // them). Nothing when no instance listens: this start goes on with all
    // its files. Otherwise the exit status: 0, or 1 when a file could not be
    // read, or the window did not take the files (its reason on `err`).
    static std::optional<int> handOverToRunningInstance(const std::string& socketPath,
                                                        const std::vector<std::string>& absolutePaths, std::ostream& err);

    // The message forwardFiles sends, and what a listener keeps of one.
    static std::string encodeMessage(const std::vector<std::string>& absolutePaths);
    static std::optional<std::vector<std::string>> decodeMessage(const std::string& message);

    explicit VXInstanceChannel(std::string socketPath);
    ~VXInstanceChannel();
    VXInstanceChannel(const VXInstanceChannel&) = delete;
    VXInstanceChannel& operator=(const VXInstanceChannel&) = delete;

    // Starts listening. False when another instance already listens there (it
    // keeps the socket); a stale socket file of a dead instance is replaced.
    bool listen();
    // The listening descriptor, for the event loop to watch; -1 when not listening.
    int fileDescriptor() const { return fd_; }
    // The window's word on files handed over: none when it takes them, else
    // why not. Called once; a reply dropped unanswered refuses the files.
    using Reply = std::function<void(const std::optional<std::string>& refusal)>;
    // Accepts one waiting connection and hands its files to the handler,
    // which answers the peer through the reply, now or later. A peer of
    // another user, or a message that is not ours, is dropped unheard.
    void acceptPending(const std::function<void(std::vector<std::string>, Reply)>& handler);
    // The same, taking every message's files at once.
    void acceptPending(const std::function<void(std::vector<std::string>)>& handler);

private:
    std::string path_;
    int fd_ = -1;
};
