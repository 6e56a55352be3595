/*
 * Formats printf-style lines and hands each to the installed sink, or to standard error when there
 * is none. A notice first gets the photo name of its thread and is then looked up among the lines
 * already said, so the same text about two named photos counts as two notices. The name is per
 * thread, the set of said lines is shared by all threads.
 */
#include "platform/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>

namespace vx {

namespace {
std::atomic<LogSink> g_sink{nullptr};
thread_local std::string t_photoName;

// "The photo's EXIF block ..." said of a named photo: "IMG_0001.JPG: the photo's EXIF block ...".
std::string named(const std::string& line) {
    std::string out = t_photoName + ": " + line;
    // Index of the line's first character after the name and ": ", for example 12 + 2 = 14 for
    // IMG_0001.JPG.
    const std::size_t first = t_photoName.size() + 2;
    if (line.rfind("The ", 0) == 0) out[first] = 't';
    return out;
}

struct Said {
    std::mutex mutex;
    std::unordered_set<std::string> lines;
};
Said& said() {
    static Said s;
    return s;
}

// Whether the notice is new for the current photo.
bool firstTime(const std::string& line) {
    Said& s = said();
    std::lock_guard lock(s.mutex);
    // Bounds the memory used; after the clear an earlier notice can appear again.
    if (s.lines.size() > 4096) s.lines.clear();
    return s.lines.insert(line).second;
}

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning:
    case LogLevel::Notice: return "warning";
    case LogLevel::Error: return "error";
    }
    return "";
}
bool debugShown() {
    static const bool shown = [] {
        const char* v = std::getenv("QUENARA_LOG");
        return v && std::string(v) == "debug";
    }();
    return shown;
}
}  // namespace

const std::string& loggedPhotoName() { return t_photoName; }

void setLoggedPhotoName(std::string name) { t_photoName = std::move(name); }

void setLogSink(LogSink sink) {
    g_sink.store(sink);
    beginNoticeSubject();
}

void beginNoticeSubject() {
    Said& s = said();
    std::lock_guard lock(s.mutex);
    s.lines.clear();
}

void logf(LogLevel level, const char* format, ...) {
    char stack[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(copy, args);
    int n = std::vsnprintf(stack, sizeof stack, format, args);
    va_end(args);
    std::string line;
    // n excludes the terminator: 511 characters fit, 512 do not. The line is sized one larger for
    // the terminator, then trimmed.
    if (n >= int(sizeof stack)) {
        line.resize(std::size_t(n) + 1);
        std::vsnprintf(line.data(), line.size(), format, copy);
        line.resize(std::size_t(n));
    } else {
        line = n > 0 ? std::string(stack, std::size_t(n)) : std::string();
    }
    va_end(copy);
    if (level == LogLevel::Notice && !t_photoName.empty()) line = named(line);
    if (level == LogLevel::Notice && !firstTime(line)) return;

    if (LogSink sink = g_sink.load()) {
        sink(level, line.c_str());
        return;
    }
    if (level == LogLevel::Debug && !debugShown()) return;
    std::fprintf(stderr, "quenara %s: %s\n", levelName(level), line.c_str());
}

}  // namespace vx
