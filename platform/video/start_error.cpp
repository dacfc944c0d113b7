#include "platform/video/start_error.h"

namespace qim::video {

StartOutcome ClassifyStartError(ErrorDomain domain, int32_t code) {
  switch (domain) {
    case ErrorDomain::kStream:
      // Not negotiated, not linked, wrong format: the picture cannot reach the renderer.
      return StartOutcome::kTaken;
    case ErrorDomain::kCore:
      if (code == kCoreErrorNegotiation || code == kCoreErrorCaps) return StartOutcome::kTaken;
      return StartOutcome::kFailed;
    case ErrorDomain::kResource:
      // A busy device is in use by another program; a device that refuses every size we can
      // convert cannot be connected either. Everything else means the device is not usable.
      if (code == kResourceErrorBusy || code == kResourceErrorSettings) return StartOutcome::kTaken;
      return StartOutcome::kFailed;
    case ErrorDomain::kLibrary:
    case ErrorDomain::kOther:
      break;
  }
  return StartOutcome::kFailed;
}

}  // namespace qim::video
