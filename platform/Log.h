#pragma once
// Diagnostic log lines on standard error, printf-style like the lines the
// program has always written ("OCLError: %s: err: %d"). Debug lines (the
// libraries' own messages, the RAW road's diagnostics) reach standard error
// only with QUENARA_LOG=debug in the environment; a sink gets every line.
// Notice lines tell the user of something left out of a result that was
// still made (a metadata block too large for the file): they are warnings a
// quiet sink still passes to the terminal, each said once for the photo it
// concerns however many times the photo's file is opened and its blocks
// looked at (by the decoder helper, whose lines the program relays, and by
// the writer). A notice said on a thread that works on a photo whose file is
// named (LoggedPhoto) names that file first, so the lines of several photos
// at once can be told apart: "IMG_0001.JPG: the photo's EXIF block is left
// out: ...".

#include <string>

namespace vx {

enum class LogLevel { Debug, Info, Warning, Error, Notice };

void logf(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A new photo: the notices said so far may be said again for it.
void beginNoticeSubject();

// The file named by the notices said on this thread (empty: none), and a
// new one in its place; LoggedPhoto sets and restores it.
const std::string& loggedPhotoName();
void setLoggedPhotoName(std::string name);

// Tests capture log lines through a sink; null restores standard error.
using LogSink = void (*)(LogLevel level, const char* line);
void setLogSink(LogSink sink);

}  // namespace vx

#define VX_LOG_ERROR(...) ::vx::logf(::vx::LogLevel::Error, __VA_ARGS__)
#define VX_LOG_WARNING(...) ::vx::logf(::vx::LogLevel::Warning, __VA_ARGS__)
#define VX_LOG_NOTICE(...) ::vx::logf(::vx::LogLevel::Notice, __VA_ARGS__)
#define VX_LOG_INFO(...) ::vx::logf(::vx::LogLevel::Info, __VA_ARGS__)
#define VX_LOG_DEBUG(...) ::vx::logf(::vx::LogLevel::Debug, __VA_ARGS__)
