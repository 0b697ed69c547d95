#pragma once
// Console diagnostics: one line per message.
//   LogInfo   -> stdout  "Info: <message>"
//   LogError  -> stderr  "Error: <message>"
//   LogFatal  -> stderr  "Fatal Error: <message>", then calls the fatal
//                        error handler (the window's: leave the main loop);
//                        it never exits the process.
// Each printer formats into its own 6144-byte stack buffer; an overlong
// message is cut to fit, never written past the buffer. The OpenGL error
// printer lives beside them in gl_error_log.h, which needs OpenGL.
#include <cstdarg>
#include <cstddef>

namespace Qel {

inline constexpr std::size_t kLogLineBufferSize = 6144;

void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What LogFatal does after printing; none until the window installs one.
using FatalErrorHandler = void (*)();
void SetFatalErrorHandler(FatalErrorHandler handler);

// Formats prefix + message into `line` (kLogLineBufferSize bytes), cutting
// the message when it does not fit.
void FormatLogLine(char* line, const char* prefix, const char* format, va_list args);

// malloc that reports "Error: Out of Memory. Could not allocate %d byte." on
// stderr when it fails. Returns the block or null; the caller decides what
// a null result means.
void* CheckedAlloc(std::size_t size);

// Writes the out-of-memory line for a byte count (used where the reported
// count differs from the allocated one).
void LogOutOfMemory(long long byteCount);

}  // namespace Qel
