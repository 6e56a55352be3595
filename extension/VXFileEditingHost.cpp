#include "extension/VXFileEditingHost.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A record is a few bytes to a few kilobytes; one this large is not read.
constexpr std::uintmax_t kMaxRecordBytes = 16u << 20;

vx::Error fileError(const std::string& what) { return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, what); }

// One file under both names: the same file when both exist (hard and symbolic
// links included), else the same path once the links of its folders are resolved.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

// The extension's write names the hidden file it rendered into; the user
// knows the file as the edited photo.
vx::Error naming(const vx::Error& error, const std::string& staged, const std::string& target) {
    std::string text = error.localizedDescription();
    if (staged.empty()) return error;
    for (auto at = text.find(staged); at != std::string::npos; at = text.find(staged, at + target.size()))
        text.replace(at, staged.size(), target);
    return vx::Error(error.domain(), error.code(), text);
}

}  // namespace

vx::Result<VXAdjustmentData> VXFileEditingHost::readAdjustmentData(const std::string& path) {
    // Looked at before it is opened: a pipe would hold the edit up until something wrote to it.
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return vx::Error(vx::kVXErrorDomain, vx::kErrorReadFailed,
                         "The adjustment data cannot be read: " + *vx::FileSystem::problemReading(path));
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return vx::Error(vx::kVXErrorDomain, vx::kErrorFileNotFound, "The adjustment data cannot be read: " + ec.message());
    if (size > kMaxRecordBytes) return vx::Error(vx::kVXErrorDomain, vx::kErrorTooLarge, "The adjustment data is too large.");
    std::ifstream in(path, std::ios::binary);
    vx::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return vx::Error(vx::kVXErrorDomain, vx::kErrorReadFailed, "The adjustment data cannot be read.");
    return VXAdjustmentData::fromPropertyListData(bytes);
}

std::optional<std::string> VXFileEditingHost::pathClash(const Request& request) {
    struct Named {
        const char* role;
        std::string path;
        bool written;
    };
    std::vector<Named> files = {{"the photo", request.photo, false},
                                {"the edited photo", request.outputPhoto, true},
                                {"the adjustment data", request.outputAdjustmentData, true}};
    if (request.adjustmentData) files.push_back({"the kept adjustment data", *request.adjustmentData, false});
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            // Updating the kept record in place is what a library does.
            if (files[i].role == std::string("the adjustment data") && j == 3) continue;
            if (sameFile(files[i].path, files[j].path))
                return std::string(files[i].role) + " and " + files[j].role + " are the same file (" + files[j].path + ")";
        }
    return std::nullopt;
}

vx::Status VXFileEditingHost::writeFileAtomically(const std::string& path, const vx::Bytes& bytes) {
    return vx::FileSystem::writeFileAtomically(path, bytes, vx::FileSystem::Access::Document);
}

namespace {

// A copy of the earlier record beside it, under a hidden temporary name, to
// be put back if the photo cannot follow the new record: the record is a few
// kilobytes, so copying it costs nothing and needs neither links nor a
// rename-exchange, which FAT and exFAT volumes lack. Nothing when there is no
// earlier record, or a folder in the record's way (its rename fails first).
vx::Result<std::optional<std::string>> keepEarlierRecord(const std::string& record) {
    struct stat st {};
    if (::lstat(record.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return fileError("Cannot write " + record + ": " + vx::FileSystem::describeError(errno));
    }
    if (S_ISDIR(st.st_mode)) return std::optional<std::string>();
    if (S_ISLNK(st.st_mode)) {
        // A link is kept as a link, not as the file it leads to.
        std::string target(std::size_t(PATH_MAX), '\0');
        const ssize_t length = ::readlink(record.c_str(), target.data(), target.size());
        if (length < 0 || std::size_t(length) >= target.size())
            return fileError("Cannot write " + record + ": the earlier adjustment data cannot be kept");
        target.resize(std::size_t(length));
        // A name of our own beside it (made unique as a file), then the link under it.
        std::string name = vx::FileSystem::temporaryTemplateBeside(record);
        if (const int fd = ::mkostemp(name.data(), O_CLOEXEC); fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
            if (::symlink(target.c_str(), name.c_str()) == 0) return std::optional<std::string>(name);
        }
        return fileError("Cannot write " + record +
                         ": the earlier adjustment data cannot be kept: " + vx::FileSystem::describeError(errno));
    }
    if (!S_ISREG(st.st_mode)) return fileError("Cannot write " + record + ": it is not an ordinary file");
    auto earlier = vx::FileSystem::readFile(record);
    if (!earlier)
        return fileError("Cannot write " + record + ": the earlier adjustment data cannot be kept (" +
                         earlier.error().localizedDescription() + ")");
    auto copy = vx::FileSystem::writeTemporaryBeside(record, earlier->data(), earlier->size());
    if (!copy) return copy.error();
    ::chmod(copy->c_str(), st.st_mode & 07777);
    return std::optional<std::string>(std::move(*copy));
}

}  // namespace

vx::Status VXFileEditingHost::commitBoth(const std::string& stagedPhoto, const std::string& photo,
                                         const std::string& record, const vx::Bytes& recordBytes) {
    // The record goes in place first and the photo follows. The earlier
    // photo is only ever replaced by the one rename that puts the new photo
    // in place, never moved or removed, so it is there whatever fails; the
    // earlier record is kept as a copy until the photo is in place, and comes
    // back when the photo cannot follow. A note beside the record names the
    // copy and the photo, so that a run killed between the two renames has the
    // earlier record put back by the next run that writes there.
    auto stagedRecord = vx::FileSystem::writeTemporaryBeside(record, recordBytes.data(), recordBytes.size(),
                                                             vx::FileSystem::Access::Document);
    if (!stagedRecord) {
        ::unlink(stagedPhoto.c_str());
        return stagedRecord.error();
    }
    auto kept = keepEarlierRecord(record);
    if (!kept) {
        ::unlink(stagedRecord->c_str());
        ::unlink(stagedPhoto.c_str());
        return kept.error();
    }
    const std::optional<std::string> earlierRecord = *kept;
    auto note = vx::FileSystem::writeRollbackNote(
        {record, *stagedRecord, earlierRecord.value_or(std::string()), photo, stagedPhoto});
    auto dropKept = [&] {
        if (earlierRecord) ::unlink(earlierRecord->c_str());
        if (note) ::unlink(note->c_str());
    };
    if (!note) {
        ::unlink(stagedRecord->c_str());
        ::unlink(stagedPhoto.c_str());
        dropKept();
        return note.error();
    }
    if (auto placed = vx::FileSystem::replaceWithTemporary(*stagedRecord, record); !placed) {
        ::unlink(stagedPhoto.c_str());
        dropKept();
        return placed.error();
    }
    vx::FileSystem::passStep("record placed");
    if (auto placed =
            vx::FileSystem::replaceWithTemporary(stagedPhoto, photo, vx::FileSystem::OnFailure::KeepTemporary);
        !placed) {
        // The record as it was: the earlier one back, or none where there was
        // none; the staged photo goes only then, as it tells the note's reader
        // that the photo was not replaced.
        const int back = earlierRecord ? ::rename(earlierRecord->c_str(), record.c_str()) : ::unlink(record.c_str());
        const int err = back != 0 ? errno : 0;
        ::unlink(stagedPhoto.c_str());
        if (back != 0) {
            // The copy and the note stay: the next run that writes there puts the record back.
            return fileError(placed.error().localizedDescription() + "; the adjustment data " + record +
                             " was written and could not be put back: " + vx::FileSystem::describeError(err));
        }
        dropKept();
        return placed.error();
    }
    vx::FileSystem::passStep("photo placed");
    // The earlier record, no longer needed.
    dropKept();
    return {};
}

VXFileEditingHost::~VXFileEditingHost() { removeStagedPhoto(); }

void VXFileEditingHost::removeStagedPhoto() {
    if (!stagedPhoto_.empty()) ::unlink(stagedPhoto_.c_str());
    stagedPhoto_.clear();
}

bool VXFileEditingHost::begin(const Request& request) {
    request_ = request;
    removeStagedPhoto();
    // A Done killed on the way is settled before anything is read or written here.
    vx::FileSystem::removeLeftoversBeside(request.outputAdjustmentData);
    vx::FileSystem::removeLeftoversBeside(request.outputPhoto);
    // The name is taken now, so that no other file can be given it meanwhile.
    std::string staged = vx::FileSystem::temporaryTemplateBeside(request.outputPhoto);
    if (const int fd = ::mkostemp(staged.data(), O_CLOEXEC); fd >= 0) {
        ::close(fd);
        stagedPhoto_ = staged;
    }
    VXContentEditingInput input;
    input.fullSizeImageURL = request.photo;
    // A folder where nothing can be made: the render fails there, and says so.
    input.renderedContentURL = stagedPhoto_.empty() ? request.outputPhoto + ".partial" : stagedPhoto_;
    if (request.adjustmentData) {
        auto record = readAdjustmentData(*request.adjustmentData);
        if (!record)
            VX_LOG_ERROR("%s", record.error().localizedDescription().c_str());
        else if (extension_.canHandleAdjustmentData(*record))
            input.adjustmentData = std::move(*record);
    }
    const bool handedOver = input.adjustmentData.has_value();
    extension_.startContentEditingWithInput(input);
    return handedOver;
}

void VXFileEditingHost::done(std::function<void(vx::Status)> handler) {
    const std::string recordPath = request_.outputAdjustmentData, photoPath = request_.outputPhoto;
    // The staged render is this call's from now on: it is put in place or removed.
    const std::string staged = std::exchange(stagedPhoto_, std::string());
    const std::string rendered = staged.empty() ? photoPath + ".partial" : staged;
    extension_.finishContentEditingWithCompletionHandler(
        [recordPath, photoPath, staged, rendered, handler = std::move(handler)](std::shared_ptr<VXContentEditingOutput> output) {
            auto fail = [&](const vx::Error& error) {
                if (!staged.empty()) ::unlink(staged.c_str());
                handler(naming(error, rendered, photoPath));
            };
            if (output->error) return fail(*output->error);
            // A bare output: nothing was edited, and the photo stays as it was.
            if (!output->adjustmentData) return fail(fileError("Nothing was edited; the photo stays as it was."));
            auto bytes = output->adjustmentData->propertyListData();
            if (!bytes) return fail(bytes.error());
            if (staged.empty() || !vx::FileSystem::isRegularFile(staged))
                return fail(fileError("Cannot write " + photoPath + ": the edited photo was not rendered"));
            handler(commitBoth(staged, photoPath, recordPath, *bytes));
        });
}

bool VXFileEditingHost::cancel(const std::function<bool()>& confirm) {
    if (extension_.shouldShowCancelConfirmation() && confirm && !confirm()) return false;
    extension_.cancelContentEditing();
    removeStagedPhoto();
    return true;
}
