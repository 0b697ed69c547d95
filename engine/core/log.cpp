/*
 * Formats each message into a stack buffer through FormatLogLine and prints it from PrintLine as
 * one line, to stdout for information and to stderr for errors. LogFatal also calls the handler
 * stored by SetFatalErrorHandler. CheckedAlloc wraps malloc and reports a failure through
 * LogOutOfMemory.
 */
#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Qel {
namespace {

FatalErrorHandler fatalErrorHandler = nullptr;

// Writes one whole line with a single fprintf.
void PrintLine(std::FILE* stream, const char* prefix, const char* format, va_list args) {
  char line[kLogLineBufferSize];
  FormatLogLine(line, prefix, format, args);
  // The newline is added here rather than in the buffer, so a message cut to fit still ends its
  // line.
  std::fprintf(stream, "%s\n", line);
}

}  // namespace

void FormatLogLine(char* line, const char* prefix, const char* format, va_list args) {
  // vsnprintf never writes past the given size.
  const int prefixLength = std::snprintf(line, kLogLineBufferSize, "%s", prefix);
  // snprintf returns the prefix length, so the message starts right after the prefix and gets the
  // rest of the buffer.
  std::vsnprintf(line + prefixLength, kLogLineBufferSize - prefixLength, format, args);
}

void SetFatalErrorHandler(FatalErrorHandler handler) { fatalErrorHandler = handler; }

void LogInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine(stdout, "Info: ", format, args);
  va_end(args);
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine(stderr, "Error: ", format, args);
  va_end(args);
}

void LogFatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine(stderr, "Fatal Error: ", format, args);
  va_end(args);
  // The message is printed whether or not a handler is set; with none, LogFatal returns like
  // LogError.
  if (fatalErrorHandler != nullptr) fatalErrorHandler();
}

void LogOutOfMemory(long long byteCount) {
  std::fprintf(stderr, "Error: Out of Memory. Could not allocate %lld byte.\n", byteCount);
}

void* CheckedAlloc(std::size_t size) {
  void* block = std::malloc(size);
  // The size requested is reported, and the null block is still returned to the caller.
  if (block == nullptr) LogOutOfMemory(static_cast<long long>(size));
  return block;
}

}  // namespace Qel
