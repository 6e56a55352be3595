#pragma once
// A file opened for reading now and read later, from any thread: what it
// holds stays readable when its name is removed, renamed or replaced
// meanwhile. Made by FileSystem::openForReading, which refuses anything but
// an ordinary file before opening it.

#include <string>

#include "platform/Error.h"
#include "platform/Value.h"

namespace vx {

class OpenedFile {
public:
    OpenedFile(int fd, std::string path);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    const std::string& path() const { return path_; }
    // The whole file from its first byte (positioned reads: several threads
    // may read at once). Refused above FileSystem::kMaxReadBytes.
    Result<Bytes> readAll() const;

private:
    int fd_;
    std::string path_;
};

}  // namespace vx
