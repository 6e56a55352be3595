#pragma once
// The file operations that documents, presets, settings and image files share:
// whole-file reads, atomic writes and the user's data folder. An atomic write
// goes to a temporary file created exclusively (mode 0600, never through a
// link) beside the target, is checked to the last byte, synced and renamed
// over the target; on any failure the target is as it was and no temporary
// file is left. Failures come back as vx::Error in kVXErrorDomain naming the
// file and the reason in words ("the disk is full"). A read refuses anything
// but an ordinary file before opening it: opening a pipe waits for a writer.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/OpenedFile.h"
#include "platform/Value.h"

namespace vx {

class FileSystem {
public:
    // Files larger than this are refused by readFile (no user file we read is near it).
    static constexpr std::size_t kMaxReadBytes = std::size_t(1) << 30;

    // Who may read a written file: Private keeps it to the user (0600), as
    // working copies and settings must be; Document follows the user's umask,
    // as any document the user saves does.
    enum class Access { Private, Document };
    // Whether a write may replace a file already at the target: Replace
    // (saving, exporting) or Keep, where the write fails with
    // kErrorFileExists and the file there stays. Keep is decided by one
    // rename that refuses an existing target, so of two writers racing for
    // one name exactly one writes it.
    enum class Placement { Replace, Keep };

    static Result<Bytes> readFile(const std::string& path);
    // The file opened now, to be read later (OpenedFile), with readFile's refusals.
    static Result<std::shared_ptr<OpenedFile>> openForReading(const std::string& path);
    static Status writeFileAtomically(const std::string& path, const void* bytes, std::size_t length,
                                      Access access = Access::Private, Placement placement = Placement::Replace);
    static Status writeFileAtomically(const std::string& path, const Bytes& bytes, Access access = Access::Private,
                                      Placement placement = Placement::Replace) {
        return writeFileAtomically(path, bytes.data(), bytes.size(), access, placement);
    }

    // The two halves of an atomic write, for files that must change together:
    // the bytes in a temporary file beside `path` (checked and synced; the
    // answer is its name), then that file renamed over `path`. A failure of
    // either removes the temporary file and names `path`.
    static Result<std::string> writeTemporaryBeside(const std::string& path, const void* bytes, std::size_t length,
                                                    Access access = Access::Private);
    // With KeepTemporary the temporary file stays when the rename fails, for a
    // writer that must undo something else first.
    enum class OnFailure { RemoveTemporary, KeepTemporary };
    static Status replaceWithTemporary(const std::string& temporary, const std::string& path,
                                       OnFailure onFailure = OnFailure::RemoveTemporary);
    // The same without replacing: where a file (or anything else) already has
    // the name, kErrorFileExists, and the temporary file is removed. Where
    // the file system cannot refuse in its rename, the temporary file is
    // linked under the name and unlinked (a link fails on a taken name), and
    // where it has no links either, the name is claimed by an exclusive
    // create before the rename, under a rollback note (below), so that the
    // claim of a run killed before its rename goes with the leftovers.
    static Status placeTemporary(const std::string& temporary, const std::string& path);
    // A template for mkstemp beside `path`: hidden, after the target's name,
    // with this process's id, ending in "XXXXXX":
    // ".<name>.vx<pid>.XXXXXX". A target name near the folder's limit on
    // names is shortened in it, so that the temporary name always fits.
    static std::string temporaryTemplateBeside(const std::string& path);
    // Whether a file name has the form of such a temporary file; the id of the
    // process that made it when it does.
    static std::optional<long> temporaryOwner(const std::string& name);
    // Removes the temporary files of ours in `folder` that a run killed
    // between its write and its rename left behind: names of the form above,
    // regular files of this user, whose process no longer runs. Answers how
    // many were removed. Writes beside a target do this once per folder and
    // process, before their first temporary file there.
    // A killed run's rollback notes (below) in `folder` are acted on first.
    static std::size_t removeLeftoverTemporaries(const std::string& folder);
    // removeLeftoverTemporaries for the folder of `path`, once per folder and
    // process, as writes do; for a check of a name before anything is written there.
    static void removeLeftoversBeside(const std::string& path);

    // A replacement that must be undone when a killed run never made the one
    // that goes with it. Written before `target` is replaced by the
    // temporary file `stagedTarget` (empty: by an empty file the writer
    // creates), with the earlier file of `target` kept as the temporary file
    // `earlierCopy` beside it (empty: there was none), while the other
    // replacement is `stagedPartner` renamed over `partner`. The note is a
    // hidden file beside `target` (".<name>.vn<pid>.XXXXXX"); the writer
    // removes it once both replacements are made or undone. A killed run's
    // note is read by the leftover clean-up of its folder: while `partner` is
    // shown not to be replaced (`stagedPartner` still there, or `partner`
    // still the file it was, by size and modification time), `target` gets
    // its earlier file back, or is removed when there was none, provided it is
    // still a file this note knows; otherwise the copy is dropped.
    struct Rollback {
        std::string target;
        std::string stagedTarget;
        std::string earlierCopy;
        std::string partner;
        std::string stagedPartner;
    };
    static Result<std::string> writeRollbackNote(const Rollback& rollback);

    // An errno value in words, for a message about a file ("the disk is full").
    static std::string describeError(int error);
    // Why a file named as input cannot be read ("there is no file of this
    // name", "it is a folder, not a file", "it cannot be read: permission
    // denied"); nothing when it can be opened for reading.
    static std::optional<std::string> problemReading(const std::string& path);
    // The permission bits a new document gets under the process's umask.
    static unsigned documentMode();

    // Tests stand in for a full disk where they cannot mount a small one:
    // atomic writes fail with ENOSPC once this many more bytes have been
    // written; nothing restores the normal behaviour.
    static void setFreeSpaceForTesting(std::optional<std::size_t> bytes);
    // Tests stand in for file systems they cannot mount (exFAT, FAT, old
    // network shares): without rename flags (no exchange, no refusing an
    // existing target) and without hard links. Both true is the normal
    // behaviour.
    static void setLimitsForTesting(bool renameFlags, bool hardLinks);
    // Tests make the rename of a finished temporary file onto `path` fail
    // with `error` (0: no longer), as a folder in the way or a sticky folder
    // would on a volume the test cannot make.
    static void setRenameFailureForTesting(const std::string& path, int error);
    // Writes that must survive a kill between two steps pass the step's name
    // here; tests stop there (a child process killed at the step stands in
    // for a crash). Without a hook, nothing happens.
    static void setStepHookForTesting(std::function<void(const std::string& step)> hook);
    static void passStep(const std::string& step);

    // Following symbolic links, as existence checks before a write must.
    static bool isRegularFile(const std::string& path);
    static bool isDirectory(const std::string& path);

    // "$XDG_DATA_HOME/Veltrix Software/Quenara" ($HOME/.local/share when unset
    // or not absolute); created on demand by whoever writes there.
    static std::string applicationDataFolder();
};

}  // namespace vx
