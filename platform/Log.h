#pragma once
// Diagnostic log lines on standard error, printf-style like the lines the
// program has always written ("OCLError: %s: err: %d"). Debug lines (the
// libraries' own messages, the RAW road's diagnostics) reach standard error
// only with QUENARA_LOG=debug in the environment; a sink gets every line.

namespace vx {

enum class LogLevel { Debug, Info, Warning, Error };

void logf(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests capture log lines through a sink; null restores standard error.
using LogSink = void (*)(LogLevel level, const char* line);
void setLogSink(LogSink sink);

}  // namespace vx

#define VX_LOG_ERROR(...) ::vx::logf(::vx::LogLevel::Error, __VA_ARGS__)
#define VX_LOG_WARNING(...) ::vx::logf(::vx::LogLevel::Warning, __VA_ARGS__)
#define VX_LOG_INFO(...) ::vx::logf(::vx::LogLevel::Info, __VA_ARGS__)
#define VX_LOG_DEBUG(...) ::vx::logf(::vx::LogLevel::Debug, __VA_ARGS__)
