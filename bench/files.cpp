// File access benchmarks.
//   UnpackZcmp*: MB/s of output of the engine's block unpacking (libdeflate, zlib for what it does not
//   take whole) for generated blocks of 50 KB to 2 MB, text-like and float-like; InflateLibdeflate*:
//   libdeflate called directly on the same streams, the peer figure.
//   PakLookup / MapLookup: hits and misses over a 10,000-entry archive, and a hash map as a peer.
//   Open*: opening 5,000 files by exact names, by mixed-case names (warm and cold folder cache),
//   and plain open(2) as the floor.
//   ScanTree / DirectoryIterator: listing a 10,000-file tree, beside the standard library's
//   recursive iterator with a sort.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/file_list.h"
#include "engine/foundation/pak_archive.h"
#include "engine/foundation/zcmp.h"
#include "platform/fs/path.h"
#include "tests/fixtures/pak_writer.h"

#ifdef QIM_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

// Times block decompression, archive name lookup, file opening and folder listing, with library or
// system-call versions of the same work beside them. Generated data and queries draw on the one
// generator state below, which is not reset between benchmarks, so their exact content depends on
// what ran earlier in the process. The file trees are built under /tmp on first use, shared by the
// benchmarks that need them, and removed when the process exits normally.
uint32_t g_seed = 12345;
// Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
uint32_t Next() {
  g_seed = g_seed * 1664525u + 1013904223u;
  return g_seed;
}

// Text-like: words from a small vocabulary. Float-like: slowly varying vertex positions.
std::string MakeData(size_t size, bool floats) {
  std::string s;
  // The loops below append whole items and can run past size, by at most 11 bytes for a 12-byte
  // vertex. The spare 16 bytes avoid a reallocation, and the final resize cuts the excess off.
  s.reserve(size + 16);
  if (floats) {
    float x = 0;
    while (s.size() < size) {
      // Steps run from 0 to 0.00999, so neighbouring vertices differ little, as the points of a
      // smooth surface do.
      x += static_cast<float>(Next() % 1000) / 100000.0f;
      float v[3] = {std::sin(x), std::cos(x * 0.5f), x};
      s.append(reinterpret_cast<const char*>(v), sizeof v);
    }
  } else {
    static const char* words[] = {"mesh ", "bone ", "Presenter ", "frame ", "0.125 ", "anim_v01 ", "\r\n", "texture "};
    while (s.size() < size) s += words[Next() % 8];
  }
  s.resize(size);
  return s;
}

// The argument is the unpacked size. Data is generated and packed before the loop, so only
// unpacking and the freeing of its result are timed.
void Inflate(benchmark::State& state, bool floats) {
  const std::string data = MakeData(static_cast<size_t>(state.range(0)), floats);
  const std::string block = qimtest::ZcmpBlock(data);
  for (auto _ : state) {
    auto out = UnpackZcmpBlock(block.data(), block.size());
    benchmark::DoNotOptimize(out.get());
  }
  // Counts output bytes, not packed ones, so the rates for text and floats compare although they
  // pack differently.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_UnpackZcmpText(benchmark::State& s) { Inflate(s, false); }
void BM_UnpackZcmpFloats(benchmark::State& s) { Inflate(s, true); }
BENCHMARK(BM_UnpackZcmpText)->Arg(50 << 10)->Arg(400 << 10)->Arg(2 << 20);
BENCHMARK(BM_UnpackZcmpFloats)->Arg(50 << 10)->Arg(400 << 10)->Arg(2 << 20);

#ifdef QIM_BENCH_LIBDEFLATE
// Mirrors Inflate on the same kind of block, but calls the library directly. One decompressor
// serves the whole loop, so its allocation is not timed.
void InflateLibdeflate(benchmark::State& state, bool floats) {
  const std::string data = MakeData(static_cast<size_t>(state.range(0)), floats);
  const std::string block = qimtest::ZcmpBlock(data);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    // The trailing parentheses zero the buffer, so allocating and clearing it count towards the
    // time along with the decompression.
    std::unique_ptr<uint8_t[]> out(new uint8_t[data.size()]());
    size_t got = 0;
    // The zlib stream starts after the block's first 16 bytes, so both the pointer and the length
    // are moved by 16.
    libdeflate_result r =
        libdeflate_zlib_decompress(d, block.data() + 16, block.size() - 16, out.get(), data.size(), &got);
    if (r != LIBDEFLATE_SUCCESS) state.SkipWithError("libdeflate failed");
    benchmark::DoNotOptimize(out.get());
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_InflateLibdeflateText(benchmark::State& s) { InflateLibdeflate(s, false); }
void BM_InflateLibdeflateFloats(benchmark::State& s) { InflateLibdeflate(s, true); }
BENCHMARK(BM_InflateLibdeflateText)->Arg(50 << 10)->Arg(400 << 10)->Arg(2 << 20);
BENCHMARK(BM_InflateLibdeflateFloats)->Arg(50 << 10)->Arg(400 << 10)->Arg(2 << 20);
#endif

// Queries draws its indexes below this count, so the archive and the map must both be filled up to
// it for the intended hits to be found.
constexpr int kEntries = 10000;

// The same index gives the same path each time, which lets Queries name existing entries without a
// stored list. Index 123 gives folder 3, as 123 % 40 = 3, and the name Item_123.msh.
std::string EntryPath(int i) {
  return "Data\\Meshes\\Folder" + std::to_string(i % 40) + "\\Item_" + std::to_string(i) + ".msh";
}

// Every other query misses (a name the archive does not hold), in mixed case as callers write them.
std::vector<std::string> Queries() {
  // The count of 4096 is a power of two, so callers can cycle through the list with a mask of
  // 4095. The two must change together.
  std::vector<std::string> q;
  for (int i = 0; i < 4096; ++i) {
    int k = static_cast<int>(Next() % kEntries);
    // Odd positions are hits. Even ones get an extra x after .msh, a name that EntryPath never
    // makes.
    std::string p = (i % 2) ? EntryPath(k) : EntryPath(k) + "x";
    // Every third query is in capitals. As 3 and 2 share no factor, these fall on hits (3, 9) and
    // misses (0, 6) alike.
    if (i % 3 == 0)
      for (char& c : p) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    q.push_back(p);
  }
  return q;
}

void BM_PakLookup(benchmark::State& state) {
  // Starts with no archives left from earlier work, so that lookups go to the image mounted below.
  ClosePakFiles();
  qimtest::PakWriter w;
  // Entries have empty contents, since only their names are looked up.
  for (int i = 0; i < kEntries; ++i) w.Add(EntryPath(i), "", true);
  const std::string img = w.Build().bytes;
  MountPakImage("bench.pak", std::vector<uint8_t>(img.begin(), img.end()));
  const std::vector<std::string> q = Queries();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindFileEntry(q[i++ & 4095].c_str()));
  }
  ClosePakFiles();
}
BENCHMARK(BM_PakLookup);

void BM_MapLookup(benchmark::State& state) {
  std::unordered_map<std::string, int> map;
  for (int i = 0; i < kEntries; ++i) {
    std::string p = EntryPath(i);
    // Keys are folded with the same ASCII rule as the queries in the loop. If the two differed,
    // hits would turn into misses.
    for (char& c : p) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    map[p] = i;
  }
  const std::vector<std::string> q = Queries();
  size_t i = 0;
  for (auto _ : state) {
    // The same work a case-insensitive key needs: fold a copy, then look it up.
    std::string k = q[i++ & 4095];
    for (char& c : k) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    benchmark::DoNotOptimize(map.find(k));
  }
}
BENCHMARK(BM_MapLookup);

// 5,000 files in 50 folders of a temporary tree.
struct Tree {
  std::string root;
  std::vector<std::string> exact, mixed;
  // Fills both lists in the same order, so mixed[i] names the same file as exact[i] in another
  // case.
  Tree() {
    // mkdtemp writes the generated name into this buffer, so it must be a modifiable array and not
    // a pointer to a literal.
    char templ[] = "/tmp/qim-bench-XXXXXX";
    root = mkdtemp(templ);
    for (int f = 0; f < 50; ++f) {
      std::string folder = root + "/Data/Folder" + std::to_string(f);
      std::filesystem::create_directories(folder);
      for (int i = 0; i < 100; ++i) {
        std::string name = "/File_" + std::to_string(i) + ".Bin";
        std::FILE* out = std::fopen((folder + name).c_str(), "wb");
        std::fputs("x", out);
        std::fclose(out);
        exact.push_back(folder + name);
        // Case changes only below root: /Data/Folder3/File_7.Bin is asked for as
        // /DATA/folder3/file_7.BIN.
        std::string m = root + "/DATA/folder" + std::to_string(f) + "/file_" + std::to_string(i) + ".BIN";
        mixed.push_back(m);
      }
    }
  }
  ~Tree() { std::filesystem::remove_all(root); }
};

// Builds the tree on the first call. Callers fetch it before their timed loop, so making 5,000
// files is not measured.
Tree& GetTree() {
  static Tree tree;
  return tree;
}

void OpenAll(benchmark::State& state, const std::vector<std::string>& paths, bool cold) {
  for (auto _ : state) {
    // Clears once per pass over the list, not before each file, so later opens in a pass can
    // profit from folders read by earlier ones. The clearing itself is timed.
    if (cold) qim::fs::ClearFolderCache();
    for (const std::string& p : paths) {
      std::FILE* f = qim::fs::OpenForRead(p);
      if (!f) {
        state.SkipWithError("open failed");
        return;
      }
      std::fclose(f);
    }
  }
  // Each path counts as one item, which gives a rate in files per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(paths.size()));
}
void BM_OpenExact(benchmark::State& s) { OpenAll(s, GetTree().exact, false); }
void BM_OpenMixedWarm(benchmark::State& s) { OpenAll(s, GetTree().mixed, false); }
void BM_OpenMixedCold(benchmark::State& s) { OpenAll(s, GetTree().mixed, true); }
void BM_OpenPosixFloor(benchmark::State& state) {
  // Uses the exact names because plain open does no case folding of its own; on a case-sensitive
  // file system the mixed names would not be found.
  const auto& paths = GetTree().exact;
  for (auto _ : state)
    for (const std::string& p : paths) close(open(p.c_str(), O_RDONLY | O_CLOEXEC));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_OpenPosixFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMixedWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMixedCold)->Unit(benchmark::kMillisecond);

// 10,000 files in 100 folders, a tenth of them not matching the pattern.
struct ListTree {
  std::string root;
  ListTree() {
    char templ[] = "/tmp/qim-bench-XXXXXX";
    root = mkdtemp(templ);
    for (int f = 0; f < 100; ++f) {
      std::string folder = root + "/Anims/Set" + std::to_string(f);
      std::filesystem::create_directories(folder);
      for (int i = 0; i < 100; ++i) {
        // Numbers run on across folders, so no two files share a bare name: folder 3, file 7 is
        // aa_307_v00.anm. That matters to BM_DirectoryIterator, which drops duplicate names. Every
        // tenth file is a .txt.
        std::string name = folder + "/aa_" + std::to_string(f * 100 + i) + (i % 10 ? "_v00.anm" : ".txt");
        std::fclose(std::fopen(name.c_str(), "wb"));
      }
    }
  }
  ~ListTree() { std::filesystem::remove_all(root); }
};

ListTree& GetListTree() {
  static ListTree tree;
  return tree;
}

void BM_ScanTree(benchmark::State& state) {
  const std::string root = GetListTree().root + "/Anims";
  for (auto _ : state) {
    RZ::CFileList list;
    list.Scan(".anm", root.c_str(), false);
    // 100 folders with 90 matching files each make 9000. Changing ListTree means changing this
    // number.
    if (list.GetCount() != 9000) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(list.GetCount());
  }
}
BENCHMARK(BM_ScanTree)->Unit(benchmark::kMillisecond);

void BM_DirectoryIterator(benchmark::State& state) {
  const std::string root = GetListTree().root + "/Anims";
  for (auto _ : state) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      std::string n = e.path().filename().string();
      // The length test comes first because size() - 4 would wrap round for a shorter name. It
      // also leaves out a file called just .anm.
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".anm") == 0) {
        for (char& c : n) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        names.push_back(std::move(n));
      }
    }
    // unique removes only neighbouring duplicates, so the names must be sorted before it. Sorting
    // also gives an order that does not depend on the file system.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    benchmark::DoNotOptimize(names.size());
  }
}
BENCHMARK(BM_DirectoryIterator)->Unit(benchmark::kMillisecond);

}  // namespace
