#include "extension/VXFileEditingHost.h"

#include "platform/Log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Larger records are not ours: an archived edit is a few kilobytes.
constexpr std::uintmax_t kMaxRecordBytes = 16u << 20;

vx::Error fileError(const std::string& what) { return vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, what); }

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

vx::Status VXFileEditingHost::writeFileAtomically(const std::string& path, const vx::Bytes& bytes) {
    const fs::path target(path);
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return fileError("The adjustment data cannot be written to " + path + ".");
    fchmod(fd, 0644);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += std::size_t(n);
    }
    const bool complete = written == bytes.size() && fsync(fd) == 0;
    close(fd);
    std::error_code ec;
    if (complete) fs::rename(pattern, target, ec);
    if (!complete || ec) {
        std::remove(pattern.c_str());
        return fileError("The adjustment data cannot be written to " + path + ".");
    }
    return {};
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
