// Prints what the processor check finds for this process, for the tests that run it with and
// without a processor restriction (taskset).
#include <cstdio>

#include "engine/foundation/system_checks.h"
#include "platform/system/system_info.h"

int main() {
  int logical = 0, cores = 0, packages = 0;
  const int code = CountProcessorTopology(&logical, &cores, &packages);
  const bool single = qim::sys::OnlineProcessors().size() < 2;
  std::printf("code=%d logical=%d cores=%d packages=%d second=%d%s\n", code, logical, cores, packages,
              HasSecondHardwareThread() ? 1 : 0, single ? " single-processor" : "");
  return 0;
}
