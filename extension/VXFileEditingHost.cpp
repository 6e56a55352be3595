#include "extension/VXFileEditingHost.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Larger records are not ours: an archived edit is a few kilobytes.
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

}  // namespace

vx::Result<VXAdjustmentData> VXFileEditingHost::readAdjustmentData(const std::string& path) {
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

bool VXFileEditingHost::begin(const Request& request) {
    request_ = request;
    VXContentEditingInput input;
    input.fullSizeImageURL = request.photo;
    input.renderedContentURL = request.outputPhoto;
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
    const std::string recordPath = request_.outputAdjustmentData;
    extension_.finishContentEditingWithCompletionHandler(
        [recordPath, handler = std::move(handler)](std::shared_ptr<VXContentEditingOutput> output) {
            if (output->error) return handler(*output->error);
            // A bare output: nothing was edited, and the photo stays as it was.
            if (!output->adjustmentData) return handler(fileError("Nothing was edited; the photo stays as it was."));
            auto bytes = output->adjustmentData->propertyListData();
            if (!bytes) return handler(bytes.error());
            handler(writeFileAtomically(recordPath, *bytes));
        });
}

bool VXFileEditingHost::cancel(const std::function<bool()>& confirm) {
    if (extension_.shouldShowCancelConfirmation() && confirm && !confirm()) return false;
    extension_.cancelContentEditing();
    return true;
}
