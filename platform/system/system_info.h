// What the system checks ask of the machine: the DirectX diagnostics and file-version services
// (stand-ins here), the physical memory, and the processors with their affinity.
//
// The program's device layer is its own Direct3D 9, so the diagnostics stand-in reports the
// version that layer implements, 9.0c. There are no DirectX system libraries, so the file-version
// service finds none. Processor pinning applies to the calling thread only: other threads of the
// process (the camera's streaming threads) keep running wherever they were allowed to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qim::sys {

// The DirectX diagnostics provider: major, minor and letter of the installed version.
bool QueryDirectXDiagnostics(uint32_t* major, uint32_t* minor, char* letter);

// The fixed version of a system library ("ddraw.dll", "d3d9.dll", ...): most significant half
// major << 16 | minor, least significant build << 16 | revision. False when there is no such file
// (always, on this system).
bool QuerySystemFileVersion(const char* fileName, uint32_t* mostSignificant, uint32_t* leastSignificant);

// Total physical memory in bytes (64-bit); 0 when the system does not say.
uint64_t TotalPhysicalMemory();

// The cpuid instruction: eax, ebx, ecx, edx of a leaf and sub-leaf. False on processors without it
// and for leaves above the highest one offered.
bool Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);

// The processors the system has online, ascending.
std::vector<int> OnlineProcessors();
// The processors the calling thread may run on, ascending; empty when the system does not say.
std::vector<int> ThreadProcessors();
// Lets the calling thread run only on the given processors; false on failure.
bool SetThreadProcessors(const std::vector<int>& processors);
// Gives up the rest of the calling thread's time slice (so a pinned thread moves at once).
void YieldProcessor();

// Parses a kernel CPU list such as "0-3,8,10-11" (as in /sys/devices/system/cpu/online) into
// ascending numbers; empty for text that does not parse.
std::vector<int> ParseCpuList(const char* text, size_t length);

}  // namespace qim::sys
