#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace vx {

namespace {
Error systemError(ErrorCode code, const std::string& what, const std::string& path, int err) {
    return Error(kVXErrorDomain, code, what + " " + path + ": " + std::strerror(err));
}

// Why what is at the path is no file to read, without opening it: a folder,
// or anything else that is not an ordinary file. Nothing for a file, or when
// the path cannot be looked at (the open says why).
std::optional<std::string> problemWithKind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return std::string("it is a folder, not a file");
    return std::string("it is not an ordinary file");
}
}  // namespace

Result<std::shared_ptr<OpenedFile>> FileSystem::openForReading(const std::string& path) {
    // A pipe, a device or a socket is refused before it is opened: opening a
    // pipe for reading waits for a writer, and may wait for ever. Opened
    // without waiting too, for anything put under the name meanwhile.
    if (auto problem = problemWithKind(path))
        return Error(kVXErrorDomain, kErrorReadFailed, "Cannot open " + path + ": " + *problem);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return systemError(errno == ENOENT ? kErrorFileNotFound : kErrorReadFailed, "Cannot open", path, errno);
    auto file = std::make_shared<OpenedFile>(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Error(kVXErrorDomain, kErrorReadFailed, "Cannot open " + path + ": it is not an ordinary file");
    if (std::size_t(st.st_size) > kMaxReadBytes)
        return Error(kVXErrorDomain, kErrorTooLarge, "File too large: " + path);
    return file;
}

Result<Bytes> FileSystem::readFile(const std::string& path) {
    auto file = openForReading(path);
    if (!file) return file.error();
    return (*file)->readAll();
}

namespace {

// Bytes an atomic write may still put on the stand-in full disk; negative: no stand-in.
std::atomic<long long> freeSpaceForTesting{-1};

// ::write with the testing stand-in in front of it.
ssize_t writeSome(int fd, const std::uint8_t* p, std::size_t length) {
    long long space = freeSpaceForTesting.load();
    if (space >= 0) {
        if (space == 0) {
            errno = ENOSPC;
            return -1;
        }
        length = std::min<std::size_t>(length, std::size_t(space));
        freeSpaceForTesting.fetch_sub(static_cast<long long>(length));
    }
    return ::write(fd, p, length);
}

std::string parentFolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Error writeError(const std::string& path, int err) {
    return Error(kVXErrorDomain, kErrorWriteFailed, "Cannot write " + path + ": " + FileSystem::describeError(err));
}

}  // namespace

void FileSystem::setFreeSpaceForTesting(std::optional<std::size_t> bytes) {
    freeSpaceForTesting.store(bytes ? static_cast<long long>(*bytes) : -1);
}

unsigned FileSystem::documentMode() {
    // The umask is read from the process's status: setting it to read it back
    // would race with files other threads create meanwhile.
    unsigned mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return 0666u & ~mask;
}

std::string FileSystem::describeError(int err) {
    switch (err) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file is too large for the disk";
    case EROFS: return "the disk is read-only";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOENT: return "the folder does not exist";
    case ENOTDIR: return "a part of the path is not a folder";
    case EISDIR: return "a folder of that name is in the way";
    case ENAMETOOLONG: return "the name is too long";
    case EIO: return "the disk reported an input/output error";
    default: return std::strerror(err);
    }
}

std::optional<std::string> FileSystem::problemReading(const std::string& path) {
    if (path.empty()) return std::string("no file was named (the name is empty)");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return std::string("there is no file of this name");
        return "it cannot be read: " + describeError(err);
    }
    if (S_ISDIR(st.st_mode)) return std::string("it is a folder, not a file");
    if (!S_ISREG(st.st_mode)) return std::string("it is not an ordinary file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "it cannot be read: " + describeError(errno);
    ::close(fd);
    return std::nullopt;
}

namespace {

// The hidden names beside a target: ".<name>.<tag><pid>.XXXXXX", the tag
// telling a temporary file ("vx") from a rollback note ("vn").
constexpr const char* kTemporaryTag = "vx";
constexpr const char* kNoteTag = "vn";

std::string templateBeside(const std::string& path, const char* tag) {
    // Hidden, and after the target's name: a name that sorts with the target
    // and that no image or document reader takes for a finished file. The
    // process's id tells a later run whether the file is still being written.
    const std::string folder = parentFolderOf(path);
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    const std::string tail = "." + std::string(tag) + std::to_string(long(::getpid())) + ".XXXXXX";
    const std::size_t added = 1 + tail.size();  // "." before
    if (name.size() + added > std::size_t(limit)) {
        std::size_t keep = std::size_t(limit) > added ? std::size_t(limit) - added : 0;
        // Cut on a character's first byte, so the shortened name stays readable.
        while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    return (folder == "/" ? "" : folder) + "/." + name + tail;
}

std::optional<long> ownerOf(const std::string& name, const char* tag) {
    // ".<name>.<tag><pid>.<six letters or digits>", the name possibly cut to nothing.
    constexpr std::size_t kRandom = 6;
    if (name.size() < 1 + 3 + 1 + 1 + kRandom || name[0] != '.') return std::nullopt;
    const std::size_t random = name.size() - kRandom;
    for (std::size_t i = random; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return std::nullopt;
    if (name[random - 1] != '.') return std::nullopt;
    std::size_t digits = random - 1;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    const std::size_t count = random - 1 - digits;
    if (count == 0 || count > 9 || name[digits] == '0' || digits < 4) return std::nullopt;
    if (name.compare(digits - 3, 3, "." + std::string(tag)) != 0) return std::nullopt;
    return std::stol(name.substr(digits, count));
}

}  // namespace

std::string FileSystem::temporaryTemplateBeside(const std::string& path) { return templateBeside(path, kTemporaryTag); }

std::optional<long> FileSystem::temporaryOwner(const std::string& name) { return ownerOf(name, kTemporaryTag); }

namespace {

// What tells a file from the one that replaces it, without reading it: a
// rename keeps both the size and the modification time.
struct Signature {
    bool exists = false;
    long long size = 0, seconds = 0, nanoseconds = 0;
    bool operator==(const Signature&) const = default;
};

Signature signatureOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
            static_cast<long long>(st.st_mtim.tv_nsec)};
}

constexpr const char* kNoteMagic = "quenara rollback 1";
constexpr std::size_t kMaxNoteBytes = 1 << 16;

// A name within the note's folder: no folder part, not "." or "..".
bool plainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

std::string nameIn(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A killed run's note, acted on (see FileSystem::Rollback); the note is gone after.
void actOnNote(const std::string& folder, const std::string& noteName, long owner) {
    const std::string prefix = folder.empty() ? std::string() : (folder == "/" ? "/" : folder + "/");
    const std::string note = prefix + noteName;
    std::string text;
    {
        const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            std::size_t(st.st_size) <= kMaxNoteBytes) {
            text.resize(std::size_t(st.st_size));
            if (::read(fd, text.data(), text.size()) != ssize_t(text.size())) text.clear();
        }
        ::close(fd);
    }
    std::vector<std::string> fields;
    for (std::size_t at = 0; at <= text.size() && !text.empty();) {
        const std::size_t end = text.find('\0', at);
        fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // Magic, four names, four signatures of four numbers.
    std::vector<long long> numbers;
    if (fields.size() == 1 + 4 + 16 && fields[0] == kNoteMagic)
        for (std::size_t i = 5; i < fields.size(); ++i) {
            char* end = nullptr;
            errno = 0;
            const long long n = std::strtoll(fields[i].c_str(), &end, 10);
            if (errno != 0 || fields[i].empty() || *end != '\0') break;
            numbers.push_back(n);
        }
    if (numbers.size() != 16) {
        // Not a note this program can read: it is left for the user to look at.
        return;
    }
    auto signatureAt = [&](std::size_t i) {
        return Signature{numbers[i] != 0, numbers[i + 1], numbers[i + 2], numbers[i + 3]};
    };
    const std::string& targetName = fields[1];
    const std::string& copyName = fields[2];
    auto resolve = [&](const std::string& path) { return path.find('/') == std::string::npos ? prefix + path : path; };
    const std::string partner = resolve(fields[3]), stagedPartner = resolve(fields[4]);
    const Signature targetBefore = signatureAt(0), targetPut = signatureAt(4), partnerBefore = signatureAt(8),
                    partnerStaged = signatureAt(12);
    const bool claim = !targetPut.exists;  // the target replaced by an empty file of the writer's
    // Only names beside the note, and a copy of the same run, are ever touched.
    const bool copyOurs = !copyName.empty() && plainName(copyName) && FileSystem::temporaryOwner(copyName) == owner;
    if (plainName(targetName) && (copyName.empty() || copyOurs)) {
        const std::string target = prefix + targetName;
        // Whether the partner was replaced: its staged file still there says
        // no; otherwise its size and time say which file it is.
        const Signature partnerNow = signatureOf(partner);
        std::optional<bool> replaced;
        if (signatureOf(stagedPartner).exists)
            replaced = false;
        else if (partnerStaged == partnerBefore)
            replaced = std::nullopt;
        else if (partnerNow == partnerStaged)
            replaced = true;
        else if (partnerNow == partnerBefore)
            replaced = false;
        if (replaced == false) {
            struct stat st {};
            const bool targetThere = ::lstat(target.c_str(), &st) == 0;
            const Signature targetNow = signatureOf(target);
            const bool ours = claim ? targetThere && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::geteuid()
                                    : targetThere && (targetNow == targetPut || targetNow == targetBefore);
            if (!copyName.empty()) {
                if (ours || !targetThere) ::rename((prefix + copyName).c_str(), target.c_str());
            } else if (ours && !(targetNow == targetBefore)) {
                ::unlink(target.c_str());
            }
        }
        if (copyOurs) ::unlink((prefix + copyName).c_str());
    }
    ::unlink(note.c_str());
}

}  // namespace

Result<std::string> FileSystem::writeRollbackNote(const Rollback& rollback) {
    auto number = [](long long n) { return std::to_string(n); };
    auto signature = [&](const Signature& s) {
        return std::vector<std::string>{number(s.exists), number(s.size), number(s.seconds), number(s.nanoseconds)};
    };
    const std::string folder = parentFolderOf(rollback.target);
    // Names in the note's own folder are kept as names, so that the note
    // still holds when the volume is mounted elsewhere.
    auto kept = [&](const std::string& path) { return parentFolderOf(path) == folder ? nameIn(path) : path; };
    std::vector<std::string> fields = {kNoteMagic, nameIn(rollback.target),
                                       rollback.earlierCopy.empty() ? std::string() : nameIn(rollback.earlierCopy),
                                       kept(rollback.partner), kept(rollback.stagedPartner)};
    const Signature put = rollback.stagedTarget.empty() ? Signature{} : signatureOf(rollback.stagedTarget);
    for (const Signature& s :
         {signatureOf(rollback.target), put, signatureOf(rollback.partner), signatureOf(rollback.stagedPartner)})
        for (auto& field : signature(s)) fields.push_back(std::move(field));
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) text.push_back('\0');
        text += fields[i];
    }
    std::string name = templateBeside(rollback.target, kNoteTag);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return writeError(rollback.target, errno);
    int err = 0;
    if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) err = errno ? errno : EIO;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(name.c_str());
        return writeError(rollback.target, err);
    }
    return name;
}

namespace {

// A process of that id still runs (ours or, after the id came round again,
// another): its files may be under way, and stay.
bool stillRunning(long owner) { return owner == long(::getpid()) || ::kill(pid_t(owner), 0) == 0 || errno != ESRCH; }

}  // namespace

std::size_t FileSystem::removeLeftoverTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    // The notes first: they may put a temporary copy back in place.
    std::vector<std::pair<std::string, long>> notes;
    while (const dirent* entry = ::readdir(dir))
        if (const auto owner = ownerOf(entry->d_name, kNoteTag); owner && !stillRunning(*owner))
            notes.emplace_back(entry->d_name, *owner);
    for (const auto& [name, owner] : notes) actOnNote(folder, name, owner);
    ::rewinddir(dir);
    const int fd = ::dirfd(dir);
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const auto owner = temporaryOwner(name);
        if (!owner || stillRunning(*owner)) continue;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(fd, name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

namespace {

// Each folder is looked through once per process, before its first write.
void removeLeftoversOnce(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        std::lock_guard lock(mutex);
        if (!done.insert(folder).second) return;
    }
    FileSystem::removeLeftoverTemporaries(folder);
}

struct TestingLimits {
    std::mutex mutex;
    bool renameFlags = true;
    bool hardLinks = true;
    std::map<std::string, int> renameFailures;
};
TestingLimits& testingLimits() {
    static TestingLimits limits;
    return limits;
}

// The error a test has the rename onto `path` fail with; 0 for none.
int injectedRenameFailure(const std::string& path) {
    auto& limits = testingLimits();
    std::lock_guard lock(limits.mutex);
    const auto found = limits.renameFailures.find(path);
    return found == limits.renameFailures.end() ? 0 : found->second;
}

// rename(2) without replacing: 0, or the errno (EEXIST for a taken name).
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    bool renameFlags, hardLinks;
    {
        auto& limits = testingLimits();
        std::lock_guard lock(limits.mutex);
        renameFlags = limits.renameFlags;
        hardLinks = limits.hardLinks;
    }
    if (renameFlags) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    }
    // Older file systems: a link fails on a taken name as well.
    if (hardLinks) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return 0;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return errno;
    }
    // Neither (FAT, exFAT on older kernels): the name is claimed by an
    // exclusive create, which only one writer wins, and the finished file
    // renamed over the claim. An empty file under the real name is what a
    // run killed in between would leave, so a note beside it says whose
    // claim it is until the rename is made.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    auto note = FileSystem::writeRollbackNote({to, std::string(), std::string(), to, from});
    if (!note) return EIO;
    int err = 0;
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0) {
        err = errno;
    } else {
        ::close(claim);
        FileSystem::passStep("claimed");
        if (::rename(from.c_str(), to.c_str()) != 0) {
            err = errno;
            ::unlink(to.c_str());
        }
    }
    ::unlink(note->c_str());
    return err;
}

void syncFolderOf(const std::string& path) {
    // The new name itself reaches the disk with the folder.
    if (const int dir = ::open(parentFolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

void FileSystem::setLimitsForTesting(bool renameFlags, bool hardLinks) {
    auto& limits = testingLimits();
    std::lock_guard lock(limits.mutex);
    limits.renameFlags = renameFlags;
    limits.hardLinks = hardLinks;
}

namespace {
std::mutex stepHookMutex;
std::function<void(const std::string&)> stepHook;
}  // namespace

void FileSystem::setStepHookForTesting(std::function<void(const std::string& step)> hook) {
    std::lock_guard lock(stepHookMutex);
    stepHook = std::move(hook);
}

void FileSystem::passStep(const std::string& step) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(stepHookMutex);
        hook = stepHook;
    }
    if (hook) hook(step);
}

void FileSystem::removeLeftoversBeside(const std::string& path) { removeLeftoversOnce(parentFolderOf(path)); }

void FileSystem::setRenameFailureForTesting(const std::string& path, int error) {
    auto& limits = testingLimits();
    std::lock_guard lock(limits.mutex);
    if (error)
        limits.renameFailures[path] = error;
    else
        limits.renameFailures.erase(path);
}

Result<std::string> FileSystem::writeTemporaryBeside(const std::string& path, const void* bytes, std::size_t length,
                                                     Access access) {
    removeLeftoversOnce(parentFolderOf(path));
    std::string tmpl = temporaryTemplateBeside(path);
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return writeError(path, errno);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    int err = 0;
    while (done < length) {
        const ssize_t n = writeSome(fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += std::size_t(n);
    }
    if (err == 0 && access == Access::Document && ::fchmod(fd, documentMode()) != 0) err = errno;
    // Space the file system only allots on the way to the disk fails here.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (err == 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) err = errno;
        else if (std::size_t(st.st_size) != length) err = EIO;
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(tmpl.c_str());
        return writeError(path, err);
    }
    return tmpl;
}

Status FileSystem::replaceWithTemporary(const std::string& temporary, const std::string& path, OnFailure onFailure) {
    int err = injectedRenameFailure(path);
    if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        if (onFailure == OnFailure::RemoveTemporary) ::unlink(temporary.c_str());
        return writeError(path, err);
    }
    syncFolderOf(path);
    return {};
}

Status FileSystem::placeTemporary(const std::string& temporary, const std::string& path) {
    int err = injectedRenameFailure(path);
    if (err == 0) err = renameWithoutReplacing(temporary, path);
    if (err != 0) {
        ::unlink(temporary.c_str());
        if (err == EEXIST)
            return Error(kVXErrorDomain, kErrorFileExists,
                         "Cannot write " + path + ": a file of that name already exists");
        return writeError(path, err);
    }
    syncFolderOf(path);
    return {};
}

Status FileSystem::writeFileAtomically(const std::string& path, const void* bytes, std::size_t length, Access access,
                                       Placement placement) {
    auto temporary = writeTemporaryBeside(path, bytes, length, access);
    if (!temporary) return temporary.error();
    return placement == Placement::Keep ? placeTemporary(*temporary, path) : replaceWithTemporary(*temporary, path);
}

bool FileSystem::isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileSystem::isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileSystem::applicationDataFolder() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && home[0] ? home : "/tmp") / ".local" / "share";
    }
    return (base / "Veltrix Software" / "Quenara").string();
}

}  // namespace vx
