// Prints what the processor check finds for this process and whether that is what the process's
// real affinity calls for, so the tests pass on any runner: with every online processor allowed
// (and more than one) a second hardware thread must be found; with fewer allowed (taskset, a
// container's CPU set) the check must answer "restricted" and find none.
//   topology_probe            as the process was started
//   topology_probe --first    first narrowed to the first processor it may run on
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/foundation/system_checks.h"
#include "platform/system/system_info.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--first") == 0) {
    const std::vector<int> allowed = qim::sys::ThreadProcessors();
    if (allowed.empty() || !qim::sys::SetThreadProcessors({allowed.front()})) {
      std::printf("cannot narrow the affinity\n");
      return 1;
    }
  }
  const std::vector<int> online = qim::sys::OnlineProcessors();
  std::vector<int> allowed = qim::sys::ThreadProcessors();
  if (allowed.empty()) allowed = online;
  const bool restricted = allowed != online;
  int logical = 0, cores = 0, packages = 0;
  const int code = CountProcessorTopology(&logical, &cores, &packages);
  const bool second = HasSecondHardwareThread();
  bool met = false;
  const char* expect = "";
  if (restricted) {
    expect = "restricted";
    met = (code == kTopologyHtRestricted || code == kTopologyNoHtRestricted) && !second;
  } else if (online.size() < 2) {
    expect = "single-processor";
    met = !second;
  } else {
    expect = "second";
    met = second;
  }
  std::printf("code=%d logical=%d cores=%d packages=%d second=%d online=%zu allowed=%zu expect=%s verdict=%s\n", code,
              logical, cores, packages, second ? 1 : 0, online.size(), allowed.size(), expect, met ? "met" : "not-met");
  return met ? 0 : 1;
}
