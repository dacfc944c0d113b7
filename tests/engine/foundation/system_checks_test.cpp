/*
 * Checks the queries about the machine: the DirectX version, the memory class and the processor
 * topology. For the first, FakeVersions installs its answers through SetDirectXQueries for as long
 * as it lives, and these are shared, so one fake must be gone before the next is made. For the
 * topology, a FakeProbe is handed to CountProcessorTopology, which reads CPUID through it and may
 * move it from processor to processor. The last topology tests use the real machine and the
 * calling thread's real affinity, which must be put back for the tests that follow.
 */
#include "engine/foundation/system_checks.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/system_info.h"

namespace {

// The four parts of a file version, most significant first. FakeVersions packs them in pairs into
// two words: 5.1.2258.400 becomes 0x00050001 and 0x08D20190.
struct Version {
  uint32_t a, b, c, d;
};

// Installs a fake diagnostics provider and file-version service for one test.
class FakeVersions {
 public:
  // Both lambdas capture by value, because the constructor's parameters are gone by the time the
  // queries run. With dxdiag false the first query fails, which leaves the file versions to
  // decide.
  FakeVersions(bool dxdiag, uint32_t major, uint32_t minor, char letter, std::map<std::string, Version> files) {
    SetDirectXQueries(
        [=](uint32_t* ma, uint32_t* mi, char* le) {
          if (!dxdiag) return false;
          *ma = major;
          *mi = minor;
          *le = letter;
          return true;
        },
        [files](const char* name, uint32_t* ms, uint32_t* ls) {
          auto it = files.find(name);
          // A file that is not in the map is missing, which differs from a file present with
          // version 0.0.0.0.
          if (it == files.end()) return false;
          *ms = (it->second.a << 16) | it->second.b;
          *ls = (it->second.c << 16) | it->second.d;
          return true;
        });
  }
  // Clears both queries whoever set them, so a second fake alive at the same time would lose its
  // answers here.
  ~FakeVersions() { SetDirectXQueries(nullptr, nullptr); }
};

TEST(DirectXVersion, TheSystemStandInPassesTheStartGate) {
  uint32_t packed = 0;
  char text[16];
  ASSERT_TRUE(GetDirectXVersion(&packed, text, sizeof text));
  EXPECT_EQ(packed, 0x90003u);
  EXPECT_STREQ(text, "9.0c");
  EXPECT_TRUE(DirectXVersionAllowsStart(true, packed));
}

TEST(DirectXVersion, PackedVersionAndText) {
  struct Case {
    uint32_t major, minor;
    char letter;
    uint32_t packed;
    const char* text;
    bool starts;
  };
  // The packed form is major << 16 | minor << 8 | letter, with 'a' as 1: 9.0c is 0x90003 and 10.1
  // is 0xA0100. A space means no letter and adds nothing to the text. The gate opens at 9.0c, so
  // 9.0b and plain 9.0 are refused.
  const Case cases[] = {
      {9, 0, 'c', 0x90003, "9.0c", true},  {9, 0, 'b', 0x90002, "9.0b", false},
      {9, 0, 'C', 0x90003, "9.0c", true},  // the letter is lower-cased
      {9, 0, ' ', 0x90000, "9.0", false},  {10, 1, ' ', 0xA0100, "10.1", true},
      {8, 1, 'a', 0x80101, "8.1a", false},
  };
  for (const Case& c : cases) {
    FakeVersions fake(true, c.major, c.minor, c.letter, {});
    uint32_t packed = 1;
    char text[16];
    ASSERT_TRUE(GetDirectXVersion(&packed, text, sizeof text));
    EXPECT_EQ(packed, c.packed) << c.text;
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(DirectXVersionAllowsStart(true, packed), c.starts) << c.text;
  }
  FakeVersions fake(true, 9, 0, 'c', {});
  char tiny[3];
  ASSERT_TRUE(GetDirectXVersion(nullptr, tiny, sizeof tiny));  // a short buffer is cut, not overrun
  EXPECT_STREQ(tiny, "9.");
  // With false as the first argument even version 0 may start; with true, as the file table below
  // shows, it is refused.
  EXPECT_TRUE(DirectXVersionAllowsStart(false, 0));
}

TEST(DirectXVersion, FileTableWhenTheDiagnosticsFail) {
  struct Case {
    const char* what;
    std::map<std::string, Version> files;
    uint32_t packed;
  };
  const Case cases[] = {
      {"no files at all", {}, 0x00000},
      {"DirectX 1", {{"ddraw.dll", {4, 2, 0, 95}}}, 0x10000},
      {"just below DirectX 1", {{"ddraw.dll", {4, 2, 0, 94}}}, 0x00000},
      {"3.0a from d3drg8x", {{"ddraw.dll", {4, 4, 0, 68}}, {"d3drg8x.dll", {4, 4, 0, 70}}}, 0x30001},
      {"later rows override", {{"ddraw.dll", {4, 7, 0, 700}}, {"d3drg8x.dll", {4, 4, 0, 70}}}, 0x70000},
      {"8.0 on a major-5 ddraw", {{"ddraw.dll", {5, 1, 2258, 400}}}, 0x80000},
      {"a major-5 ddraw below its row", {{"ddraw.dll", {5, 1, 2258, 399}}}, 0x70000},
      {"8.1a on major 4", {{"ddraw.dll", {4, 8, 0, 400}}, {"d3d8.dll", {4, 8, 1, 901}}}, 0x80101},
      {"8.1b", {{"ddraw.dll", {4, 8, 0, 400}}, {"mpg2splt.ax", {6, 3, 1, 885}}}, 0x80102},
      {"8.2", {{"dpnet.dll", {5, 2, 3677, 134}}}, 0x80200},
      {"d3d9 present gives 9.0", {{"dpnet.dll", {5, 2, 3677, 134}}, {"d3d9.dll", {0, 0, 0, 0}}}, 0x90000},
  };
  for (const Case& c : cases) {
    FakeVersions fake(false, 0, 0, 0, c.files);
    // No case expects 1, so the "no files at all" row proves that 0 is really written.
    uint32_t packed = 1;
    ASSERT_TRUE(GetDirectXVersion(&packed, nullptr, 0)) << c.what;
    EXPECT_EQ(packed, c.packed) << c.what;
    EXPECT_FALSE(DirectXVersionAllowsStart(true, packed)) << c.what;  // the files never allow a start
  }
}

TEST(DirectXVersion, DiagnosticsWithoutALetterFallBackToTheFiles) {
  // The provider succeeds but gives letter 0, not the space that stands for a plain release above.
  FakeVersions fake(true, 9, 0, 0, {{"d3d9.dll", {5, 3, 0, 0}}});
  uint32_t packed = 0;
  ASSERT_TRUE(GetDirectXVersion(&packed, nullptr, 0));
  EXPECT_EQ(packed, 0x90000u);
}

TEST(CompareVersions, MostSignificantFirst) {
  // The first word decides before the second is looked at, so c is above b although its second
  // word is 0.
  const uint32_t a[2] = {0x40008, 0x10385}, b[2] = {0x40008, 0x10386}, c[2] = {0x40009, 0};
  EXPECT_EQ(CompareVersions(a, a), 0);
  EXPECT_EQ(CompareVersions(a, b), -1);
  EXPECT_EQ(CompareVersions(b, a), 1);
  EXPECT_EQ(CompareVersions(c, b), 1);
}

TEST(MemoryClass, Thresholds) {
  struct Case {
    uint64_t total;
    int cls;
  };
  // The bounds are 384 MiB and 768 MiB, and each belongs to the lower class; one byte more moves
  // up. The low 32 bits of 64 GiB are all zero, so a total cut to 32 bits would land in class 0.
  const Case cases[] = {
      {0, 0},          {0x18000000, 0},    {0x18000001, 1},  {0x30000000, 1},
      {0x30000001, 2}, {0xFFFFFFFFull, 2}, {64ull << 30, 2},  // no 32-bit saturation
  };
  for (const Case& c : cases) EXPECT_EQ(MemoryClassForTotal(c.total), c.cls) << c.total;
  const int cls = GetMemoryClass();
  EXPECT_EQ(cls, MemoryClassForTotal(qim::sys::TotalPhysicalMemory()));
  EXPECT_EQ(GetMemoryClass(), cls);
}

// A processor model: vendor, identification leaf 1, leaf 4 and the initial APIC id of each
// processor, with the thread's allowed processors.
class FakeProbe : public CProcessorProbe {
 public:
  // Must hold at least 12 characters, since leaf 0 copies that many without checking.
  std::string vendor = "GenuineIntel";
  bool hasCpuid = true;
  uint32_t maxLeaf = 4;
  uint32_t family = 6, extFamily = 0;
  bool htBit = false;
  uint32_t logicalPerPackage = 1;
  uint32_t coresPerPackage = 1;
  std::vector<int> system{0, 1};
  std::vector<int> allowed{0, 1};
  std::map<int, uint32_t> apic{{0, 0}, {1, 2}};

  // Until RunOn is called, leaf 1 answers as processor 0.
  int current = -1;
  std::vector<int> visited;
  bool restored = false;

  bool Cpuid(uint32_t leaf, uint32_t, uint32_t r[4]) override {
    r[0] = r[1] = r[2] = r[3] = 0;
    // A leaf above maxLeaf fails with the registers already zeroed; leaves 2 and 3, when in range,
    // succeed with zeros.
    if (!hasCpuid || leaf > maxLeaf) return false;
    if (leaf == 0) {
      r[0] = maxLeaf;
      std::memcpy(&r[1], vendor.data(), 4);
      // CPUID returns the vendor text in EBX, EDX, ECX order, hence index 3 before index 2.
      std::memcpy(&r[3], vendor.data() + 4, 4);
      std::memcpy(&r[2], vendor.data() + 8, 4);
    } else if (leaf == 1) {
      r[0] = (family << 8) | (extFamily << 20);
      // A processor without an entry in apic gets id 0, so a setup whose processors are visited
      // has to list them all.
      uint32_t id = current >= 0 ? apic[current] : apic[0];
      // The APIC id is in the top byte and the logical processor count in bits 16 to 23; bit 28 of
      // EDX is the hyper-threading flag.
      r[1] = (id << 24) | (logicalPerPackage << 16);
      r[3] = htBit ? (1u << 28) : 0;
    } else if (leaf == 4) {
      // Bits 26 and up hold the core count less one, so two cores are stored as 1.
      r[0] = (coresPerPackage - 1) << 26;
    }
    return true;
  }
  std::vector<int> SystemProcessors() override { return system; }
  std::vector<int> AllowedProcessors() override { return allowed; }
  void RunOn(int p) override {
    current = p;
    visited.push_back(p);
  }
  void Restore() override { restored = true; }

  void HyperThreading() {
    family = 0xF;
    htBit = true;
    maxLeaf = 2;  // leaf 4 absent: one core per package
  }
};

TEST(ProcessorTopology, Table) {
  struct Case {
    const char* what;
    void (*setup)(FakeProbe&);
    int code, logical, cores, packages;
    bool second;
  };
  const Case cases[] = {
      {"dual core, no hyper-threading", [](FakeProbe&) {}, 5, 2, 2, 1, true},
      {"single core, no hyper-threading", [](FakeProbe& p) { p.system = p.allowed = {0}; }, 4, 1, 1, 1, false},
      {"another vendor, four cores",
       [](FakeProbe& p) {
         p.vendor = "AuthenticAMD";
         p.system = p.allowed = {0, 1, 2, 3};
       },
       5, 4, 4, 1, true},
      {"no cpuid at all", [](FakeProbe& p) { p.hasCpuid = false; }, 5, 2, 2, 1, true},
      {"one core, hyper-threading enabled",
       [](FakeProbe& p) {
         p.HyperThreading();
         p.logicalPerPackage = 2;
         p.apic = {{0, 0}, {1, 1}};
       },
       1, 2, 1, 1, true},
      {"one core, hyper-threading disabled",
       [](FakeProbe& p) {
         p.HyperThreading();
         p.logicalPerPackage = 2;
         p.system = p.allowed = {0};
         p.apic = {{0, 0}};
       },
       2, 1, 1, 1, false},
      {"two packages of one hyper-threaded core",
       [](FakeProbe& p) {
         p.HyperThreading();
         p.logicalPerPackage = 2;
         p.system = p.allowed = {0, 1, 2, 3};
         // Two logical processors per package take one id bit, so ids 0 and 1 are package 0, and 2
         // and 3 package 1. Logical and core counts are per package: 2 and 1, not 4 and 2.
         p.apic = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
       },
       1, 2, 1, 2, true},
      {"dual core with hyper-threading (extended family)",
       [](FakeProbe& p) {
         p.family = 6;
         p.extFamily = 1;
         p.htBit = true;
         p.logicalPerPackage = 4;
         p.coresPerPackage = 2;
         p.system = p.allowed = {0, 1, 2, 3};
         // Four logical processors over two cores make two threads per core: the lowest id bit is
         // the thread, the next one the core. Ids 0 to 3 give 4 threads on 2 cores in one package.
         p.apic = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
       },
       6, 4, 2, 1, true},
      {"dual core, hyper-threading disabled",
       [](FakeProbe& p) {
         p.extFamily = 1;
         p.htBit = true;
         p.logicalPerPackage = 4;
         p.coresPerPackage = 2;
         p.system = p.allowed = {0, 1};
         // Ids 0 and 2 differ only in the core bit, so each core shows a single thread although
         // the package could hold four.
         p.apic = {{0, 0}, {1, 2}};
       },
       7, 2, 2, 1, true},
      {"restricted, not capable", [](FakeProbe& p) { p.allowed = {0}; }, 9, 1, 1, 255, false},
      {"restricted, capable",
       [](FakeProbe& p) {
         p.HyperThreading();
         p.logicalPerPackage = 2;
         // The thread may not run on processor 0, so the packages cannot be counted and 255 is
         // reported.
         p.allowed = {1};
       },
       8, 1, 1, 255, false},
  };
  for (const Case& c : cases) {
    FakeProbe probe;
    c.setup(probe);
    int logical = -1, cores = -1, packages = -1;
    const int code = CountProcessorTopology(probe, &logical, &cores, &packages);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(logical, c.logical) << c.what;
    EXPECT_EQ(cores, c.cores) << c.what;
    EXPECT_EQ(packages, c.packages) << c.what;
    // In the table these are the codes with more than one logical processor.
    const bool second = code == 1 || code == 5 || code == 6 || code == 7;
    EXPECT_EQ(second, c.second) << c.what;
    // These results rest on APIC ids, which CPUID gives only for the processor it runs on, so the
    // probe must visit them all.
    if (code == 1 || code == 2 || code == 6 || code == 7) {
      EXPECT_EQ(probe.visited, probe.allowed) << c.what;  // each processor in turn, lowest first
      EXPECT_TRUE(probe.restored) << c.what;
    }
  }
}

TEST(ProcessorTopology, ThisMachineUnrestricted) {
  const std::vector<int> online = qim::sys::OnlineProcessors();
  // A thread held to fewer processors would be reported as restricted, without a second hardware
  // thread.
  if (online.size() < 2 || qim::sys::ThreadProcessors() != online)
    GTEST_SKIP() << "needs two processors and an unrestricted thread";
  EXPECT_TRUE(HasSecondHardwareThread());
}

TEST(ProcessorTopology, PinnedToOneProcessorThereIsNoSecondThread) {
  const std::vector<int> before = qim::sys::ThreadProcessors();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(qim::sys::SetThreadProcessors({before.front()}));
  int logical = 0, cores = 0, packages = 0;
  const int code = CountProcessorTopology(&logical, &cores, &packages);
  const bool second = HasSecondHardwareThread();
  // Read before the old mask is restored, to show that counting left the pinned mask in place.
  const std::vector<int> during = qim::sys::ThreadProcessors();
  // Must come before the skip below, which returns from the test and would leave the thread
  // pinned.
  qim::sys::SetThreadProcessors(before);
  if (qim::sys::OnlineProcessors().size() < 2) GTEST_SKIP() << "a single-processor machine";
  EXPECT_TRUE(code == 8 || code == 9) << code;
  EXPECT_EQ(packages, 255);
  EXPECT_FALSE(second);
  EXPECT_EQ(during, std::vector<int>{before.front()});
}

TEST(ProcessorTopology, OnlyTheCallingThreadIsPinnedAndItsMaskComesBack) {
  std::atomic<bool> stop{false};
  // The thread spins so that it is still alive, and its handle valid, for both readings of its
  // mask.
  std::thread other([&] {
    while (!stop.load()) std::this_thread::yield();
  });
  auto maskOf = [](pthread_t t) {
    cpu_set_t set;
    CPU_ZERO(&set);
    pthread_getaffinity_np(t, sizeof set, &set);
    return set;
  };
  const cpu_set_t otherBefore = maskOf(other.native_handle());
  const std::vector<int> before = qim::sys::ThreadProcessors();
  CountProcessorTopology(nullptr, nullptr, nullptr);
  const cpu_set_t otherAfter = maskOf(other.native_handle());
  stop = true;
  other.join();
  EXPECT_TRUE(CPU_EQUAL(&otherBefore, &otherAfter));
  EXPECT_EQ(qim::sys::ThreadProcessors(), before);
}

TEST(SystemChecks, NeverThe9xFamily) { EXPECT_FALSE(IsWindows9x()); }

}  // namespace
