#pragma once
// Plays the photo library's part for quenara-extension, with files: the photo
// to edit, the adjustment data kept beside it (a property list, see
// VXAdjustmentData), and where the edited photo and its new adjustment data go.
//
// begin() reads the kept record (outside input: a record that cannot be read
// is reported and the photo is edited afresh, as the library would), asks the
// extension whether it can handle it and starts the edit. The extension renders
// into a hidden file beside the edited photo, as into the library's own
// location; done() writes the new record beside its target the same way and
// only then puts both in place, the record first, so the edited photo and its
// record change together or not at all, on any file system (FAT and exFAT
// volumes included, which have neither links nor a rename-exchange).
// cancel() asks the user first while an edit is under way.

#include "extension/VXContentEditingController.h"
#include "platform/Error.h"

#include <functional>
#include <optional>
#include <string>

class VXFileEditingHost {
public:
    struct Request {
        std::string photo;
        std::string outputPhoto;                // the edited photo (TIFF)
        std::string outputAdjustmentData;       // its adjustment data (property list)
        std::optional<std::string> adjustmentData;  // the record kept for the photo
    };

    explicit VXFileEditingHost(VXContentEditingController& extension) : extension_(extension) {}
    ~VXFileEditingHost();
    VXFileEditingHost(const VXFileEditingHost&) = delete;
    VXFileEditingHost& operator=(const VXFileEditingHost&) = delete;

    // Whether the kept record was handed over (false: none, unreadable or declined).
    bool begin(const Request& request);
    // Finishes the edit; the handler (on the thread the extension answers on)
    // gets the outcome: success once both files are written. On failure
    // neither file has changed and the message names the one that failed.
    void done(std::function<void(vx::Status)> handler);
    // True when the edit was cancelled (after the user confirmed, if asked).
    bool cancel(const std::function<bool()>& confirm);

    // Why the request's files cannot all be used as given: two of them name
    // one file (through a link too), so a write would replace the photo, the
    // kept record or the other output. The kept record may be the one
    // replaced by the new record. Nothing when they are all apart.
    static std::optional<std::string> pathClash(const Request& request);

    static vx::Result<VXAdjustmentData> readAdjustmentData(const std::string& path);
    static vx::Status writeFileAtomically(const std::string& path, const vx::Bytes& bytes);

    // The rendered photo in `stagedPhoto` and the record's bytes go in place
    // of `photo` and `record` together; on failure neither has changed, the
    // staged file is gone and the message names the file that failed. The
    // earlier photo is never moved or removed: the one rename that puts the
    // new photo in place replaces it, after the record was put in place; when
    // that rename fails, a copy of the earlier record is put back. Killed
    // between the two renames, the run leaves the copy under a rollback note
    // (FileSystem::Rollback), and the next write into the record's folder, or
    // the next begin(), puts it back while the photo was not replaced.
    static vx::Status commitBoth(const std::string& stagedPhoto, const std::string& photo, const std::string& record,
                                 const vx::Bytes& recordBytes);

private:
    void removeStagedPhoto();

    VXContentEditingController& extension_;
    Request request_;
    // Where the extension renders, beside the edited photo; empty when none is kept.
    std::string stagedPhoto_;
};
