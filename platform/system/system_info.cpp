/*
 * Answers the program's questions about the machine, mostly through Linux calls. The DirectX and
 * file-version queries return fixed answers, while memory, cpuid and processor queries ask the
 * system each time and keep nothing between calls. OnlineProcessors reads the kernel's list
 * through ParseCpuList, and the affinity functions share CpuSet, which owns a processor mask sized
 * at run time.
 */
#include "platform/system/system_info.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QIM_HAS_CPUID 1
#endif

namespace qim::sys {

bool QueryDirectXDiagnostics(uint32_t* major, uint32_t* minor, char* letter) {
  if (major) *major = 9;
  if (minor) *minor = 0;
  if (letter) *letter = 'c';
  return true;
}

bool QuerySystemFileVersion(const char*, uint32_t* mostSignificant, uint32_t* leastSignificant) {
  if (mostSignificant) *mostSignificant = 0;
  if (leastSignificant) *leastSignificant = 0;
  return false;
}

uint64_t TotalPhysicalMemory() {
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes, so 2097152 units of 4096 make 8 GiB. Widening before
  // the product avoids overflow where the field is 32 bits.
  return static_cast<uint64_t>(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
}

bool Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
  // Cleared first, so the caller reads zeros when the result is false.
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#ifdef QIM_HAS_CPUID
  unsigned a, b, c, d;
  if (!__get_cpuid_count(leaf, subleaf, &a, &b, &c, &d)) return false;
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return true;
#else
  (void)leaf;
  (void)subleaf;
  return false;
#endif
}

std::vector<int> ParseCpuList(const char* text, size_t length) {
  std::vector<int> out;
  const char* p = text;
  const char* end = text + length;
  while (end > p && (end[-1] == '\n' || end[-1] == ' ')) --end;
  // Bounds what a range can expand to, so a damaged list such as "0-2000000000" is refused instead
  // of filling memory.
  constexpr int kMaxCpu = 1 << 20;
  while (p < end) {
    int first = 0, last = 0;
    auto r = std::from_chars(p, end, first);
    if (r.ec != std::errc() || first < 0 || first > kMaxCpu) return {};
    p = r.ptr;
    last = first;
    if (p < end && *p == '-') {
      // "0-3,8" gives 0, 1, 2, 3, 8; a backward range such as "3-1" rejects the whole text.
      r = std::from_chars(p + 1, end, last);
      if (r.ec != std::errc() || last < first || last > kMaxCpu) return {};
      p = r.ptr;
    }
    for (int c = first; c <= last; ++c) out.push_back(c);
    if (p < end) {
      if (*p != ',') return {};
      ++p;
    }
  }
  // The text may list numbers out of order or twice: "3,1-3" ends as 1, 2, 3.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<int> OnlineProcessors() {
  int fd = open("/sys/devices/system/cpu/online", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n > 0) {
      std::vector<int> cpus = ParseCpuList(buf, static_cast<size_t>(n));
      if (!cpus.empty()) return cpus;
    }
  }
  // Without a usable list, processors are numbered from 0 up to the count, and at least processor
  // 0 is returned.
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  std::vector<int> cpus;
  for (long i = 0; i < (count > 0 ? count : 1); ++i) cpus.push_back(static_cast<int>(i));
  return cpus;
}

namespace {

// A CPU set large enough for any processor number the kernel knows; freed by the owner.
struct CpuSet {
  explicit CpuSet(int cpus) : count(cpus), set(CPU_ALLOC(cpus)), size(CPU_ALLOC_SIZE(cpus)) {
    if (set) CPU_ZERO_S(size, set);
  }
  ~CpuSet() {
    if (set) CPU_FREE(set);
  }
  // A copy would free the same mask twice.
  CpuSet(const CpuSet&) = delete;
  CpuSet& operator=(const CpuSet&) = delete;
  int count;
  cpu_set_t* set;
  size_t size;
};

}  // namespace

std::vector<int> ThreadProcessors() {
  // The kernel answers EINVAL when the mask is smaller than its own, so the size grows from 1024
  // by fours up to 1048576. Other errors end the search.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 4) {
    CpuSet s(cpus);
    if (!s.set) return {};
    if (sched_getaffinity(0, s.size, s.set) == 0) {
      std::vector<int> out;
      for (int c = 0; c < cpus; ++c)
        if (CPU_ISSET_S(c, s.size, s.set)) out.push_back(c);
      return out;
    }
    if (errno != EINVAL) return {};
  }
  return {};
}

bool SetThreadProcessors(const std::vector<int>& processors) {
  if (processors.empty()) return false;
  int highest = *std::max_element(processors.begin(), processors.end());
  if (highest < 0) return false;
  // Sized by the highest number: {-1, 2} makes a set for three processors and, with negatives
  // skipped, marks only 2.
  CpuSet s(highest + 1);
  if (!s.set) return false;
  for (int c : processors)
    if (c >= 0) CPU_SET_S(c, s.size, s.set);
  // Process id 0 means the calling thread.
  return sched_setaffinity(0, s.size, s.set) == 0;
}

void YieldProcessor() { sched_yield(); }

}  // namespace qim::sys
