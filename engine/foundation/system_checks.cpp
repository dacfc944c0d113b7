/*
 * Finds out the DirectX version, the memory class and how the processors are arranged. The DirectX
 * version comes from the diagnostics query or, when that fails, from the versions of system files,
 * and is packed into one number that DirectXVersionAllowsStart compares. The topology count reads
 * cpuid through a probe; where it must tell threads from cores, it moves the calling thread from
 * processor to processor and then restores its affinity. The memory class is kept once measured,
 * while the topology is counted again on each call.
 */
#include "engine/foundation/system_checks.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/system/system_info.h"

namespace {

struct VersionQueries {
  std::mutex mutex;
  DxDiagQuery dxdiag;
  FileVersionQuery fileVersion;
};

VersionQueries& Queries() {
  static VersionQueries q;
  return q;
}

bool CallDxDiag(uint32_t* major, uint32_t* minor, char* letter) {
  VersionQueries& q = Queries();
  DxDiagQuery f;
  {
    // Only the copy is made under the lock; the query runs outside it, so it may take long or call
    // SetDirectXQueries without a deadlock.
    std::lock_guard<std::mutex> lock(q.mutex);
    f = q.dxdiag;
  }
  return f ? f(major, minor, letter) : qim::sys::QueryDirectXDiagnostics(major, minor, letter);
}

bool CallFileVersion(const char* file, uint32_t* ms, uint32_t* ls) {
  VersionQueries& q = Queries();
  FileVersionQuery f;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    f = q.fileVersion;
  }
  return f ? f(file, ms, ls) : qim::sys::QuerySystemFileVersion(file, ms, ls);
}

constexpr uint32_t Ms(uint32_t major, uint32_t minor) { return (major << 16) | minor; }
constexpr uint32_t Ls(uint32_t build, uint32_t revision) { return (build << 16) | revision; }

// One row of the file-version table: when the file's version is at least the listed one, the
// DirectX version becomes the row's. Rows with a second version are compared with the first
// version for files of major version 4 and with the second for files of major version 5.
struct FileRow {
  const char* file;
  uint32_t v4[2];
  uint32_t v5[2];  // {0, 0}: one version for every file
  uint32_t major, minor;
  char letter;
};

// Rows run from the oldest DirectX version to the newest and the last match wins, so a new row
// belongs at its place in that order.
constexpr FileRow kFileRows[] = {
    {"ddraw.dll", {Ms(4, 2), Ls(0, 95)}, {0, 0}, 1, 0, ' '},
    {"ddraw.dll", {Ms(4, 3), Ls(0, 1096)}, {0, 0}, 2, 0, ' '},
    {"ddraw.dll", {Ms(4, 4), Ls(0, 68)}, {0, 0}, 3, 0, ' '},
    {"d3drg8x.dll", {Ms(4, 4), Ls(0, 70)}, {0, 0}, 3, 0, 'a'},
    {"ddraw.dll", {Ms(4, 5), Ls(0, 155)}, {0, 0}, 5, 0, ' '},
    {"ddraw.dll", {Ms(4, 6), Ls(0, 318)}, {0, 0}, 6, 0, ' '},
    {"ddraw.dll", {Ms(4, 6), Ls(0, 436)}, {0, 0}, 6, 1, ' '},
    {"dplayx.dll", {Ms(4, 6), Ls(3, 518)}, {0, 0}, 6, 1, 'a'},
    {"ddraw.dll", {Ms(4, 7), Ls(0, 700)}, {0, 0}, 7, 0, ' '},
    {"dinput.dll", {Ms(4, 7), Ls(0, 716)}, {0, 0}, 7, 0, 'a'},
    {"ddraw.dll", {Ms(4, 8), Ls(0, 400)}, {Ms(5, 1), Ls(2258, 400)}, 8, 0, ' '},
    {"d3d8.dll", {Ms(4, 8), Ls(1, 881)}, {Ms(5, 1), Ls(2600, 881)}, 8, 1, ' '},
    {"d3d8.dll", {Ms(4, 8), Ls(1, 901)}, {Ms(5, 1), Ls(2600, 901)}, 8, 1, 'a'},
    {"mpg2splt.ax", {Ms(6, 3), Ls(1, 885)}, {0, 0}, 8, 1, 'b'},
    {"dpnet.dll", {Ms(4, 9), Ls(0, 134)}, {Ms(5, 2), Ls(3677, 134)}, 8, 2, ' '},
};

bool RowMatches(const FileRow& row, const uint32_t version[2]) {
  if (row.v5[0] == 0) return CompareVersions(version, row.v4) >= 0;
  // A 5.x file would pass any 4.x limit by number alone, so each major version has its own limit:
  // d3d8.dll 5.1.2600.881 meets the 8.1 row through v5. Other major versions do not match such a
  // row.
  const uint32_t major = version[0] >> 16;
  if (major == 4) return CompareVersions(version, row.v4) >= 0;
  if (major == 5) return CompareVersions(version, row.v5) >= 0;
  return false;
}

std::atomic<int> g_memoryClass{-1};

// The real machine: cpuid, the online processors and the calling thread's affinity.
class CSystemProcessorProbe : public CProcessorProbe {
 public:
  bool Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) override {
    return qim::sys::Cpuid(leaf, subleaf, regs);
  }
  std::vector<int> SystemProcessors() override { return qim::sys::OnlineProcessors(); }
  std::vector<int> AllowedProcessors() override {
    // Saved before RunOn narrows the affinity, so later calls and Restore still use the original
    // set.
    if (m_Saved.empty()) m_Saved = qim::sys::ThreadProcessors();
    return m_Saved;
  }
  void RunOn(int processor) override {
    if (m_Saved.empty()) m_Saved = qim::sys::ThreadProcessors();
    qim::sys::SetThreadProcessors({processor});
    qim::sys::YieldProcessor();
  }
  void Restore() override {
    if (!m_Saved.empty()) qim::sys::SetThreadProcessors(m_Saved);
  }

 private:
  std::vector<int> m_Saved;
};

// The smallest w with 2^w >= n: 1 gives 0, 2 gives 1, 6 gives 3. The limit of 31 keeps the shift
// within 32 bits.
int SmallestPowerWidth(uint32_t n) {
  int w = 0;
  while (w < 31 && (1u << w) < n) ++w;
  return w;
}

}  // namespace

void SetDirectXQueries(DxDiagQuery dxdiag, FileVersionQuery fileVersion) {
  VersionQueries& q = Queries();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.dxdiag = std::move(dxdiag);
  q.fileVersion = std::move(fileVersion);
}

bool GetDirectXVersionDxDiag(uint32_t* major, uint32_t* minor, char* letter) {
  uint32_t ma = 0, mi = 0;
  char le = 0;
  if (!CallDxDiag(&ma, &mi, &le) || le == 0) return false;  // all three values must be there
  if (major) *major = ma;
  if (minor) *minor = mi;
  if (letter) *letter = le;
  return true;
}

bool GetFileVersionNumbers(const char* fileName, uint32_t versionPair[2]) {
  versionPair[0] = versionPair[1] = 0;
  if (!fileName) return false;
  return CallFileVersion(fileName, &versionPair[0], &versionPair[1]);
}

int CompareVersions(const uint32_t a[2], const uint32_t b[2]) {
  if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
  if (a[1] != b[1]) return a[1] < b[1] ? -1 : 1;
  return 0;
}

bool GetDirectXVersionFromFiles(uint32_t* major, uint32_t* minor, char* letter) {
  uint32_t ma = 0, mi = 0;
  char le = ' ';
  for (const FileRow& row : kFileRows) {
    uint32_t v[2];
    if (GetFileVersionNumbers(row.file, v) && RowMatches(row, v)) {
      ma = row.major;
      mi = row.minor;
      le = row.letter;
    }
  }
  uint32_t v[2];
  // A readable version alone means 9.0, whatever its numbers, and overrides the table; the letter
  // stays blank.
  if (GetFileVersionNumbers("d3d9.dll", v)) {
    ma = 9;
    mi = 0;
    le = ' ';
  }
  if (major) *major = ma;
  if (minor) *minor = mi;
  if (letter) *letter = le;
  return true;
}

bool GetDirectXVersion(uint32_t* packed, char* text, size_t textSize) {
  if (packed) *packed = 0;
  if (text && textSize) text[0] = 0;
  uint32_t major = 0, minor = 0;
  char letter = ' ';
  if (!GetDirectXVersionDxDiag(&major, &minor, &letter) && !GetDirectXVersionFromFiles(&major, &minor, &letter))
    return false;
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter + 32);
  // 9.0c packs to 0x90003 and 8.1b to 0x80102; without a letter the low byte stays 0.
  uint32_t value = ((major & 0xFFFFu) << 16) | ((minor & 0xFFu) << 8);
  const bool hasLetter = letter >= 'a' && letter <= 'z';
  if (hasLetter) value += static_cast<uint32_t>(letter - 96);
  if (packed) *packed = value;
  if (text && textSize) {
    if (hasLetter)
      std::snprintf(text, textSize, "%u.%u%c", major, minor, letter);
    else
      std::snprintf(text, textSize, "%u.%u", major, minor);
  }
  return true;
}

// 9.0b is 0x90002 and is refused, 9.0c is 0x90003 and passes; an unknown version does not block
// the start.
bool DirectXVersionAllowsStart(bool known, uint32_t packed) { return !known || packed > 0x90002; }

int MemoryClassForTotal(uint64_t totalBytes) {
  // The limits are 768 MiB and 384 MiB, both exclusive: exactly 768 MiB is class 1.
  if (totalBytes > 0x30000000ull) return 2;
  if (totalBytes > 0x18000000ull) return 1;
  return 0;
}

int GetMemoryClass() {
  int c = g_memoryClass.load();
  if (c < 0) {
    c = MemoryClassForTotal(qim::sys::TotalPhysicalMemory());
    g_memoryClass.store(c);
  }
  return c;
}

int CountProcessorTopology(CProcessorProbe& probe, int* logicalOut, int* coresOut, int* packagesOut) {
  const std::vector<int> system = probe.SystemProcessors();
  int packages = static_cast<int>(system.size());
  int logical = 1, cores = 1;
  auto finish = [&](int code) {
    if (logicalOut) *logicalOut = logical;
    if (coresOut) *coresOut = cores;
    if (packagesOut) *packagesOut = packages;
    return code;
  };

  uint32_t r0[4] = {}, r1[4] = {};
  const bool hasLeaf0 = probe.Cpuid(0, 0, r0);
  const uint32_t maxLeaf = hasLeaf0 ? r0[0] : 0;
  char vendor[13] = {};
  // cpuid leaf 0 spells the vendor in EBX, EDX, ECX order, while the array holds EAX, EBX, ECX,
  // EDX; hence 1, 3, 2.
  std::memcpy(vendor, &r0[1], 4);
  std::memcpy(vendor + 4, &r0[3], 4);
  std::memcpy(vendor + 8, &r0[2], 4);
  const bool intel = hasLeaf0 && std::strcmp(vendor, "GenuineIntel") == 0;
  const bool hasLeaf1 = maxLeaf >= 1 && probe.Cpuid(1, 0, r1);
  const uint32_t family = (r1[0] >> 8) & 0xF, extFamily = (r1[0] >> 20) & 0xFF;
  // Bit 28 of EDX is the hyper-threading flag; it counts here only for Intel family 15 or a
  // non-zero extended family.
  const bool capable = intel && hasLeaf1 && (family == 0xF || extFamily != 0) && (r1[3] & (1u << 28));

  uint32_t coresPerPackage = 1;
  uint32_t r4[4] = {};
  // The top six bits hold the package's highest core count minus one: 3 means 4 cores.
  if (intel && maxLeaf >= 4 && probe.Cpuid(4, 0, r4)) coresPerPackage = 1 + (r4[0] >> 26);

  uint32_t logicalPerPackage = 1;
  int smtWidth = 0, coreWidth = 0;
  if (capable) {
    logicalPerPackage = (r1[1] >> 16) & 0xFF;
    if (logicalPerPackage == 0) logicalPerPackage = 1;
    uint32_t logicalPerCore = logicalPerPackage / coresPerPackage;
    if (logicalPerCore == 0) logicalPerCore = 1;
    smtWidth = SmallestPowerWidth(logicalPerCore);
    coreWidth = SmallestPowerWidth(coresPerPackage);
  }

  std::vector<int> allowed = probe.AllowedProcessors();
  if (allowed.empty()) allowed = system;
  // Processors outside the allowed set could not be visited, so counting stops here with 255 for
  // packages and 1 for the other two. Vector comparison includes order, so a probe must list both
  // sets in the same order.
  if (allowed != system) {
    packages = 255;
    return finish(capable ? kTopologyHtRestricted : kTopologyNoHtRestricted);
  }

  if (!capable) {
    // Every processor reads the same id, so each one of the mask is a core of its own.
    cores = static_cast<int>(allowed.size());
    logical = cores;
    // Returning here also keeps an empty processor list, with 0 cores, from reaching the division
    // below.
    if (cores < 2) return finish(kTopologyOneCoreNoHt);
    packages /= cores;
    return finish(kTopologyCoresNoHt);
  }

  const uint32_t coreMask = (1u << coreWidth) - 1;
  uint32_t refPackage = 0, refCore = 0;
  int counted = 0, threadsOnRefCore = 0;
  for (int cpu : allowed) {
    // cpuid reports the id of the processor it runs on, so the thread has to move there first.
    probe.RunOn(cpu);
    uint32_t r[4] = {};
    const uint32_t apic = probe.Cpuid(1, 0, r) ? (r[1] >> 24) : 0xFF;
    // With 8 logical processors and 4 cores per package the widths are 1 and 2, so id 13 (binary
    // 1101) is package 1, core 2.
    const uint32_t package = apic >> (smtWidth + coreWidth);
    const uint32_t core = (apic >> smtWidth) & coreMask;
    if (counted == 0) {
      refPackage = package;
      refCore = core;
      counted = threadsOnRefCore = 1;
    } else if (package == refPackage) {
      ++counted;
      if (core == refCore) ++threadsOnRefCore;
    }
  }
  // Without this the thread would stay bound to the last processor visited.
  probe.Restore();

  logical = counted;
  // 8 processors counted with 2 on the reference core give 4 cores; every core is taken to have as
  // many threads as the first.
  cores = threadsOnRefCore > 0 ? logical / threadsOnRefCore : logical;
  if (cores < logical) {
    packages /= static_cast<int>(logicalPerPackage);
    return finish(cores < 2 ? kTopologyOneCoreHtEnabled : kTopologyCoresHtEnabled);
  }
  if (cores < 2) return finish(kTopologyOneCoreHtDisabled);
  packages /= cores;
  return finish(kTopologyCoresHtDisabled);
}

int CountProcessorTopology(int* logical, int* cores, int* packages) {
  CSystemProcessorProbe probe;
  return CountProcessorTopology(probe, logical, cores, packages);
}

bool HasSecondHardwareThread() {
  // A restricted affinity gives a code outside this list, so the answer is then false however many
  // cores the machine has.
  const int code = CountProcessorTopology(nullptr, nullptr, nullptr);
  return code == kTopologyOneCoreHtEnabled || code == kTopologyCoresNoHt || code == kTopologyCoresHtEnabled ||
         code == kTopologyCoresHtDisabled;
}

bool IsWindows9x() { return false; }
