#pragma once
// Logging, assertions and the fail-and-return family.
//
// QIM_LOG(channel, fmt, ...) prints one line "channel: message" on stderr (printf formatting).
// Channels are short lower-case words naming the subsystem ("pak", "scene", "mesh", ...).
// QIM_ASSERT(cond) stops a debug build with the condition's text, file and line; in other
// builds it is not evaluated. It is for the program's own invariants, never for file contents:
// bad input is answered with QIM_FAIL_IF / QIM_FAIL_UNLESS, which log and return a value.

#include <cstdarg>

namespace RZ {

// Writes "channel: message\n" to stderr. Thread-safe per line.
void LogLine(const char* channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogLineV(const char* channel, const char* format, va_list args);

// Test seam: the sink every log line goes to (null restores stderr).
using LogSink = void (*)(const char* channel, const char* message);
namespace testing {
void SetLogSink(LogSink sink);
}  // namespace testing

[[noreturn]] void AssertFailed(const char* condition, const char* file, int line);

}  // namespace RZ

#define QIM_LOG(channel, ...) ::RZ::LogLine(channel, __VA_ARGS__)

#if defined(QIM_DEBUG)
#define QIM_ASSERT(cond) ((cond) ? static_cast<void>(0) : ::RZ::AssertFailed(#cond, __FILE__, __LINE__))
#else
#define QIM_ASSERT(cond) static_cast<void>(0)
#endif

// Logs on `channel` and returns `result` (nothing for void functions: pass no result) when
// `cond` holds. The message is printf-formatted.
#define QIM_FAIL_IF(cond, channel, result, ...) \
  do {                                          \
    if (cond) {                                 \
      QIM_LOG(channel, __VA_ARGS__);            \
      return result;                            \
    }                                           \
  } while (0)
#define QIM_FAIL_UNLESS(cond, channel, result, ...) QIM_FAIL_IF(!(cond), channel, result, __VA_ARGS__)
// Returns `result` without a message when `cond` holds (expected, quiet failures).
#define QIM_RETURN_IF(cond, result) \
  do {                              \
    if (cond) return result;        \
  } while (0)
