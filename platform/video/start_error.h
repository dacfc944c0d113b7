// How the first error of a starting capture stream is read: a busy device or a stream that
// cannot reach 24-bit BGR means "the camera is taken"; a missing or unreadable device, or any
// other failure, means "no camera".
#pragma once

#include <cstdint>

namespace qim::video {

enum class StartOutcome {
  kRunning,  // frames flow (or at least nothing failed within the wait)
  kTaken,    // the stream could not be connected: device in use, or no path to BGR
  kFailed,   // the device could not be opened or run
};

// The error families GStreamer reports, without its headers.
enum class ErrorDomain { kCore, kLibrary, kResource, kStream, kOther };

// GStreamer's numeric codes within each family (stable across 1.x).
inline constexpr int32_t kCoreErrorNegotiation = 7;
inline constexpr int32_t kCoreErrorCaps = 10;
inline constexpr int32_t kResourceErrorFailed = 1;
inline constexpr int32_t kResourceErrorNotFound = 3;
inline constexpr int32_t kResourceErrorBusy = 4;
inline constexpr int32_t kResourceErrorOpenRead = 5;
inline constexpr int32_t kResourceErrorOpenWrite = 6;
inline constexpr int32_t kResourceErrorOpenReadWrite = 7;
inline constexpr int32_t kResourceErrorSettings = 13;
inline constexpr int32_t kResourceErrorNotAuthorized = 15;

// The outcome of a start whose first error had this domain and code.
StartOutcome ClassifyStartError(ErrorDomain domain, int32_t code);

}  // namespace qim::video
