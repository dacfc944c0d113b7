// System checks, each asked once at start: the DirectX version, the memory class, whether the
// processor offers a second hardware thread, and whether the system is of the 9x family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Packed DirectX version: (major << 16) | (minor << 8) | letter, with a = 1, b = 2, c = 3 ... and 0
// without a letter; DirectX 9.0c is 0x90003. The text is "%d.%d", or "%d.%d%c" with the letter in
// lower case. False when neither the diagnostics provider nor the file versions answer.
bool GetDirectXVersion(uint32_t* packed, char* text, size_t textSize);
// The version reported by the DirectX diagnostics provider; letter ' ' when it has none.
bool GetDirectXVersionDxDiag(uint32_t* major, uint32_t* minor, char* letter);
// The version guessed from the file versions of the DirectX system libraries; always succeeds,
// with 0.0 when no library is found.
bool GetDirectXVersionFromFiles(uint32_t* major, uint32_t* minor, char* letter);
// The fixed version of a system library as (most, least) significant halves; false when absent.
bool GetFileVersionNumbers(const char* fileName, uint32_t versionPair[2]);
// -1, 0 or 1 comparing two (most, least) significant version pairs, most significant first.
int CompareVersions(const uint32_t a[2], const uint32_t b[2]);

// The start-up rule: the program may run when the version is unknown or above DirectX 9.0b.
bool DirectXVersionAllowsStart(bool known, uint32_t packed);

// The services behind the two version queries, replaceable by tests. An empty function restores
// the system's own.
using DxDiagQuery = std::function<bool(uint32_t* major, uint32_t* minor, char* letter)>;
using FileVersionQuery = std::function<bool(const char* fileName, uint32_t* ms, uint32_t* ls)>;
void SetDirectXQueries(DxDiagQuery dxdiag, FileVersionQuery fileVersion);

// 0 (384 MiB or less), 1 (more than 384 MiB), 2 (more than 768 MiB); computed once and kept.
int GetMemoryClass();
int MemoryClassForTotal(uint64_t totalBytes);

// Result codes of CountProcessorTopology.
enum : int {
  kTopologyOneCoreHtEnabled = 1,
  kTopologyOneCoreHtDisabled = 2,
  kTopologyOneCoreNoHt = 4,
  kTopologyCoresNoHt = 5,
  kTopologyCoresHtEnabled = 6,
  kTopologyCoresHtDisabled = 7,
  kTopologyHtRestricted = 8,
  kTopologyNoHtRestricted = 9,
};

// True when the topology check gives 1, 5, 6 or 7: the posing worker thread may be started.
bool HasSecondHardwareThread();
// Counts logical processors, cores and packages through the processors' initial APIC ids; any
// output may be null. Pins the calling thread to each processor in turn and restores it after.
int CountProcessorTopology(int* logical, int* cores, int* packages);

// What the topology count asks of the machine, replaceable by tests.
class CProcessorProbe {
 public:
  virtual ~CProcessorProbe() = default;
  // cpuid on the processor the thread runs on; false when the leaf is not offered.
  virtual bool Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) = 0;
  // The system's processors and those the thread may run on, ascending.
  virtual std::vector<int> SystemProcessors() = 0;
  virtual std::vector<int> AllowedProcessors() = 0;
  // Pins the thread to one processor and yields, so the next cpuid runs there.
  virtual void RunOn(int processor) = 0;
  // Gives the thread back the processors it had before the first RunOn.
  virtual void Restore() = 0;
};
int CountProcessorTopology(CProcessorProbe& probe, int* logical, int* cores, int* packages);

// Always false here: the capture follows the order of the NT family.
bool IsWindows9x();
