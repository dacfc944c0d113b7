/*
 * Formats each message into a fixed buffer and passes it to the installed sink, or to stderr when
 * there is none.
 */
#include "engine/foundation/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace RZ {
namespace {

std::atomic<LogSink> g_Sink{nullptr};
std::mutex g_LogMutex;

}  // namespace

void LogLineV(const char* channel, const char* format, va_list args) {
  char message[1024];
  // Text beyond 1023 characters is cut; the terminator always fits.
  std::vsnprintf(message, sizeof(message), format, args);
  // Loaded once, so the test and the call use the same pointer even if another thread swaps the
  // sink.
  if (LogSink sink = g_Sink.load()) {
    sink(channel, message);
    return;
  }
  // Guards only the stderr path; a sink is called without the lock and may run on several threads
  // at once.
  std::lock_guard<std::mutex> lock(g_LogMutex);
  std::fprintf(stderr, "%s: %s\n", channel, message);
}

void LogLine(const char* channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLineV(channel, format, args);
  va_end(args);
}

void AssertFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "assertion failed: %s (%s:%d)\n", condition, file, line);
  std::fflush(stderr);
  std::abort();
}

namespace testing {
void SetLogSink(LogSink sink) { g_Sink.store(sink); }
}  // namespace testing

}  // namespace RZ
