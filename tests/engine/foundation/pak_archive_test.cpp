/*
 * Builds archives in memory with a fixture writer, mounts them, and reads them back through the
 * engine's file functions. A read goes from path to hash pair to directory entry, then to a block
 * with a 16-byte header and a stored or deflated payload. Damage to the directory must refuse the
 * whole archive, while damage to one entry must make just that entry read as missing. The mounted
 * archives are state shared by the whole process, so tests close them between cases. The last
 * tests work on the blocks alone and compare the engine's inflate with zlib's streaming one.
 */
#include "engine/foundation/pak_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <random>

#include <functional>
#include <string>

#include "engine/foundation/file_cache.h"
#include "engine/foundation/files.h"
#include "engine/foundation/param_file.h"
#include "engine/foundation/raw_file_cache.h"
#include "engine/foundation/name_hash.h"
#include "engine/foundation/zcmp.h"
#include "platform/fs/path.h"
#include "tests/fixtures/pak_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

using qimtest::PakImage;
using qimtest::PakWriter;

using qimtest::ScopedChdir;

// Mounted archives outlive the test that mounted them. Closing at both ends keeps one test's
// archives out of another's lookups, even when a test stops early on a failed assertion.
class Pak : public ::testing::Test {
 protected:
  void SetUp() override { ClosePakFiles(); }
  void TearDown() override { ClosePakFiles(); }

  static std::string Read(const char* path) {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
    if (!ReadPackedFile(path, data, size)) return "<none>";
    return std::string(reinterpret_cast<const char*>(data.get()), size);
  }
  // Passes a copy of the bytes, so the caller can go on to patch or reuse the image.
  static bool Mount(const PakImage& img, const char* name = "test.pak") {
    return MountPakImage(name, std::vector<uint8_t>(img.bytes.begin(), img.bytes.end()));
  }
};

TEST(PakHashes, EngineHashesAgreeWithTheFixtureWriter) {
  // The writer has its own hash code. If it disagreed with the engine, lookups in the tests below
  // would miss for a reason unrelated to what they check.
  for (const char* p : {"", "a", "Data\\Textures\\Wall.dds", "data\\meshes\\HERO_v01.msh", "\xE9t\xE9\\x", "/\x0F"}) {
    EXPECT_EQ(HashName(p), qimtest::FixtureHash1(p)) << p;
    uint32_t h1, h2;
    HashPakName(p, h1, h2);
    EXPECT_EQ(h1, qimtest::FixtureHash1(p)) << p;
    EXPECT_EQ(h2, qimtest::FixtureHash2(p)) << p;
  }
}

TEST_F(Pak, ReadsStoredAndDeflatedEntriesOfEveryVersion) {
  for (uint32_t version : {4u, 5u, 6u}) {
    // Clears the previous version's archive first. Otherwise it would still be mounted and could
    // answer the reads with the same contents.
    ClosePakFiles();
    PakWriter w(version);
    std::string big(200000, '\0');
    // Repeats a pattern of 13 letters from a to m, which deflates to a small part of the 200000
    // bytes.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7) % 13 + 'a');
    w.Add("Data\\Meshes\\Hero.msh", big);
    w.Add("Data\\Textures\\Wall.dds", "stored bytes", true);
    w.Add("Data\\Empty.txt", "");
    w.Add("root.txt", "at the root");
    ASSERT_TRUE(Mount(w.Build())) << version;
    EXPECT_EQ(Read("Data\\Meshes\\Hero.msh"), big);
    EXPECT_EQ(Read("Data\\Textures\\Wall.dds"), "stored bytes");
    EXPECT_EQ(Read("Data\\Empty.txt"), "");
    EXPECT_EQ(Read("root.txt"), "at the root");
    EXPECT_EQ(GetPackedFileLength("Data\\Meshes\\Hero.msh"), 200000);
    // Length 0 stands for a missing entry here. Telling an empty file from a missing one takes a
    // read, as for Data\Empty.txt above.
    EXPECT_EQ(GetPackedFileLength("Data\\Missing.msh"), 0);
  }
}

TEST_F(Pak, LookupFormsOfOnePath) {
  PakWriter w;
  w.Add("Data\\Textures\\Wall.dds", "wall");
  ASSERT_TRUE(Mount(w.Build()));
  // Letter case, slash direction and a leading "./" have to be evened out before hashing, since an
  // entry is found by the hashes of its path alone.
  for (const char* p : {"Data\\Textures\\Wall.dds", "data\\textures\\wall.dds", "./Data/Textures/Wall.dds",
                        "DATA/TEXTURES/WALL.DDS", ".\\data\\textures\\WALL.dds"})
    EXPECT_EQ(Read(p), "wall") << p;
  // One changed letter has to miss, and so does a path of 300 characters, without overrunning
  // anything sized for ordinary paths.
  EXPECT_EQ(FindFileEntry("Data\\Textures\\Wall.ddx"), nullptr);
  EXPECT_EQ(FindFileEntry(std::string(300, 'a').c_str()), nullptr);
}

TEST_F(Pak, SmallBucketRangesCompareTheSecondHashToo) {
  // "AZ" and "BC" share their first hash; an archive holding only one must not serve the other.
  ASSERT_EQ(HashName("AZ"), HashName("BC"));
  // With "AZ" alone in the archive, a search that stopped at the first matching first hash would
  // return its entry for "BC".
  PakWriter w;
  w.Add("AZ", "az");
  ASSERT_TRUE(Mount(w.Build()));
  EXPECT_EQ(Read("AZ"), "az");
  EXPECT_EQ(FindFileEntry("BC"), nullptr);
  ClosePakFiles();
  PakWriter both;
  both.Add("AZ", "az");
  both.Add("BC", "bc");
  ASSERT_TRUE(Mount(both.Build()));
  EXPECT_EQ(Read("AZ"), "az");
  EXPECT_EQ(Read("BC"), "bc");
}

TEST_F(Pak, LargeBucketsAreSearchedByBothHashes) {
  PakWriter w;
  // Spread over 256 buckets, 3000 entries come to about 12 in each. Even numbers are stored and
  // odd ones deflated, and the stride of 7 below visits both kinds.
  for (int i = 0; i < 3000; ++i) w.Add("Data\\F" + std::to_string(i) + ".bin", std::to_string(i * 3), i % 2 == 0);
  ASSERT_TRUE(Mount(w.Build()));
  for (int i = 0; i < 3000; i += 7)
    EXPECT_EQ(Read(("data\\f" + std::to_string(i) + ".BIN").c_str()), std::to_string(i * 3));
  // The names run from F0 to F2999, so this is the first number not in the archive.
  EXPECT_EQ(FindFileEntry("Data\\F3000.bin"), nullptr);
}

TEST_F(Pak, SearchOrderByKeyThenNameDescending) {
  struct Arch {
    const char* name;
    int32_t key;
    const char* text;
  };
  struct Case {
    std::vector<Arch> archives;
    const char* winner;
  };
  // A higher key wins whatever the name or mount order. With equal keys the greater name wins, and
  // a name that extends another counts as greater, so "ab.pak" comes before "ab". Keys are signed:
  // -1 loses to 0.
  const Case cases[] = {
      {{{"a.pak", 0, "A"}, {"b.pak", 5, "B"}}, "B"},          {{{"b.pak", 5, "B"}, {"a.pak", 9, "A"}}, "A"},
      {{{"a.pak", 1, "A"}, {"b.pak", 1, "B"}}, "B"},  // equal keys: the later name first
      {{{"ab.pak", 1, "long"}, {"ab", 1, "prefix"}}, "long"}, {{{"x.pak", -1, "neg"}, {"y.pak", 0, "zero"}}, "zero"},
  };
  for (const Case& c : cases) {
    ClosePakFiles();
    for (const Arch& a : c.archives) {
      PakWriter w(6, a.key);
      w.Add("Data\\same.txt", a.text);
      ASSERT_TRUE(Mount(w.Build(), a.name));
    }
    EXPECT_EQ(Read("Data\\same.txt"), c.winner);
  }
  // Version 4 has no key and counts as 0.
  ClosePakFiles();
  // The name z.pak would win a tie, so reading "v4" shows that the missing key ranks above -1.
  PakWriter v4(4), v6neg(6, -1);
  v4.Add("x", "v4");
  v6neg.Add("x", "v6");
  ASSERT_TRUE(Mount(v4.Build(), "a.pak"));
  ASSERT_TRUE(Mount(v6neg.Build(), "z.pak"));
  EXPECT_EQ(Read("x"), "v4");
}

// One damage per directory check: each archive must be refused whole, without a crash.
TEST_F(Pak, DamagedDirectoriesAreRefused) {
  PakWriter w;
  w.Add("Data\\a.txt", "a");
  w.Add("Data\\Sub\\b.txt", "b");
  const PakImage good = w.Build();
  // The undamaged image has to mount first. Otherwise the refusals below would prove nothing about
  // the damage.
  ASSERT_TRUE(Mount(good));
  ClosePakFiles();
  const uint32_t entries = good.entryTable, buckets = good.bucketTable;
  struct Case {
    const char* what;
    std::function<void(PakImage&)> damage;
  };
  // The lambdas patch little header fields by byte offset: 0 is the version, 4 the directory size,
  // 12 the entry count, 16 the bucket count, 24 the size of the names, 40 and 44 the table
  // offsets. The overflowing count 0x4924925 times 56 is 2^32 + 24, so in 32 bits the table would
  // seem to need just 24 bytes. A bucket is a pair of first and end index, and with two entries an
  // end of 3 is out of range.
  const Case cases[] = {
      {"version 3", [](PakImage& p) { p.PutU32(0, 3); }},
      {"version 7", [](PakImage& p) { p.PutU32(0, 7); }},
      {"51 bytes", [](PakImage& p) { p.bytes.resize(51); }},
      {"directory past the file", [](PakImage& p) { p.PutU32(4, static_cast<uint32_t>(p.bytes.size()) + 1); }},
      {"directory smaller than the header", [](PakImage& p) { p.PutU32(4, 40); }},
      {"entry table past the directory", [](PakImage& p) { p.PutU32(40, p.directorySize); }},
      {"bucket table past the directory", [](PakImage& p) { p.PutU32(44, p.directorySize - 100); }},
      {"names past the directory", [](PakImage& p) { p.PutU32(24, p.namesSize + 1); }},
      {"fewer than 256 buckets", [](PakImage& p) { p.PutU32(16, 255); }},
      {"entry count overflowing", [](PakImage& p) { p.PutU32(12, 0x4924925u); }},  // x 56 wraps 32 bits
      {"bucket past the entries", [=](PakImage& p) { p.PutU32(buckets + 255 * 8 + 4, 3); }},
      {"bucket reversed",
       [=](PakImage& p) {
         // Looks for the first bucket that holds something and moves its start to one past its
         // end. An empty bucket has no such range to turn round, so it is passed over.
         for (uint32_t b = 0; b < 256; ++b)
           if (p.U32(buckets + b * 8 + 4) > p.U32(buckets + b * 8)) {
             p.PutU32(buckets + b * 8, p.U32(buckets + b * 8 + 4) + 1);
             break;
           }
       }},
      {"folder offset past the names", [=](PakImage& p) { p.PutU32(entries + 20, p.namesSize << 1); }},
      {"names not terminated", [](PakImage& p) { p.bytes[p.namesBlock + p.namesSize - 1] = 'x'; }},
      {"name field not terminated", [=](PakImage& p) { std::fill_n(p.bytes.begin() + entries + 24, 32, 'n'); }},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, so that one kind of damage is present at a time.
    PakImage bad = good;
    c.damage(bad);
    EXPECT_FALSE(Mount(bad)) << c.what;
    EXPECT_FALSE(PakFilesActive()) << c.what;
    // Should a damaged image have been mounted after all, this keeps it from affecting the next
    // case.
    ClosePakFiles();
  }
}

// One damage per entry check: the entry reads as missing, its neighbours still read.
TEST_F(Pak, DamagedEntriesReadAsMissing) {
  const std::string text(5000, 'q');
  struct Case {
    const char* what;
    std::function<void(PakImage&, size_t entry)> damage;
  };
  // In an entry, offset 8 holds the data position, 12 the stored size and 16 the unpacked size. In
  // the block, 4 holds the unpacked size, 8 the payload size, and the payload starts at 16. A
  // payload size equal to the stored size is therefore 16 too large, because the stored size
  // includes the header. An offset of 0xFFFFFFF0 plus a stored size above 16 wraps to a small
  // number in 32 bits.
  const Case cases[] = {
      {"data past the file",
       [](PakImage& p, size_t e) { p.PutU32(e + 8, static_cast<uint32_t>(p.bytes.size()) - 10); }},
      {"offset wraps", [](PakImage& p, size_t e) { p.PutU32(e + 8, 0xFFFFFFF0u); }},
      {"stored size below 16", [](PakImage& p, size_t e) { p.PutU32(e + 12, 15); }},
      {"payload larger than stored", [](PakImage& p, size_t e) { p.PutU32(p.U32(e + 8) + 8, p.U32(e + 12)); }},
      {"entry and block sizes differ", [](PakImage& p, size_t e) { p.PutU32(e + 16, 4999); }},
      {"unpacked size implausible",
       [](PakImage& p, size_t e) {
         // Entry and block get the same value, so the check that they agree passes and the size
         // itself has to be refused.
         p.PutU32(e + 16, 0xFFFFFFF0u);
         p.PutU32(p.U32(e + 8) + 4, 0xFFFFFFF0u);
       }},
      {"stream corrupt", [](PakImage& p, size_t e) { p.bytes[p.U32(e + 8) + 16] = 0; }},
      {"stream truncated", [](PakImage& p, size_t e) { p.PutU32(p.U32(e + 8) + 8, 6); }},
      {"inflates to less",
       [](PakImage& p, size_t e) {
         // Both sizes say 5001 while the stream yields 5000 bytes, so the shortfall shows up after
         // inflating.
         p.PutU32(e + 16, 5001);
         p.PutU32(p.U32(e + 8) + 4, 5001);
       }},
  };
  for (const Case& c : cases) {
    ClosePakFiles();
    PakWriter w;
    w.Add("Data\\victim.txt", text);
    w.Add("Data\\other.txt", "still here");
    PakImage img = w.Build();
    // The position is looked up by name, since the order in the table need not be the order of the
    // Add calls.
    c.damage(img, img.EntryAt(static_cast<size_t>(img.IndexOf("Data\\victim.txt"))));
    // The mount has to succeed: these faults concern one entry and come to light when that entry
    // is read.
    ASSERT_TRUE(Mount(img)) << c.what;
    EXPECT_EQ(Read("Data\\victim.txt"), "<none>") << c.what;
    char buf[16];
    EXPECT_EQ(ReadFromPaks("Data\\victim.txt", buf, sizeof buf), 0) << c.what;
    EXPECT_EQ(Read("Data\\other.txt"), "still here") << c.what;
  }
}

// An entry's claimed size is checked against what its block can hold before anyone allocates
// it: a 64-byte stored block claiming 2 GB, or a 100-byte stream claiming more than deflate's
// ratio allows, is reported as no file by the size query and the readers built on it.
TEST_F(Pak, ClaimedSizesBeyondWhatTheBlockCanHoldAreNotBelieved) {
  std::string stored = qimtest::ZcmpBlock(std::string(48, 's'), true);
  // 48 payload bytes plus the 16-byte header.
  ASSERT_EQ(stored.size(), 64u);
  // Bytes 4 to 7 hold the unpacked size, lowest byte first, so this writes 0x7FF0F0F0. The entry
  // is given the same number below, which leaves the block's capacity as the thing that
  // contradicts it.
  stored[4] = stored[5] = stored[6] = static_cast<char>(0xF0);
  stored[7] = 0x7F;  // about 2 GB
  std::string deflated = qimtest::ZcmpBlock(std::string(40000, 'd'));
  ASSERT_LT(deflated.size(), 200u);
  // Deflate expands by at most about 1032 to 1. For a payload of 60 bytes this claims 60 * 1032 +
  // 1025 = 62945, beyond what such a stream can produce.
  const uint32_t tooMuch = static_cast<uint32_t>((deflated.size() - 16) * 1032 + 1025);
  for (int k = 0; k < 4; ++k) deflated[4 + k] = static_cast<char>(tooMuch >> (8 * k));
  PakWriter w;
  w.AddRaw("Data\\Parameters\\big.txt", stored, 0x7FF0F0F0u);
  w.AddRaw("Data\\Parameters\\ratio.txt", deflated, tooMuch);
  w.Add("Data\\Parameters\\fine.txt", "KEY 5");
  ASSERT_TRUE(Mount(w.Build()));
  for (const char* name : {"big.txt", "ratio.txt"}) {
    const std::string path = std::string("Data\\Parameters\\") + name;
    EXPECT_EQ(GetFileLength(path.c_str()), 0) << name;
    EXPECT_EQ(GetPackedFileLength(path.c_str()), 0) << name;
    int32_t size = 0;
    EXPECT_FALSE(FileExists(path.c_str(), &size)) << name;
    EXPECT_EQ(Read(path.c_str()), "<none>") << name;
    // CParamFile takes the bare name and finds it under Data\Parameters. With the file refused,
    // GetInt falls back to its last argument, -1.
    RZ::CParamFile p(name);
    EXPECT_EQ(p.GetInt("KEY", 0, -1), -1) << name;
    EXPECT_EQ(GetFileData(path.c_str(), &size), nullptr) << name;
    char buf[8];
    EXPECT_EQ(ReadCachedFile(path.c_str(), buf, sizeof buf), 0) << name;
  }
  // The intact neighbour is the control: "KEY 5" is 5 bytes long and its value parses as 5.
  EXPECT_EQ(GetFileLength("Data\\Parameters\\fine.txt"), 5);
  EXPECT_EQ(RZ::CParamFile("fine.txt").GetInt("KEY", 0, -1), 5);
}

// The hash index answers exactly as the bucket search does, for hits, misses, entries sharing a
// first hash and two entries of the same path (the first in table order wins).
TEST_F(Pak, IndexedLookupAgreesWithTheBucketSearch) {
  ASSERT_EQ(HashName("AZ"), HashName("BC"));
  PakWriter w;
  for (int i = 0; i < 3000; ++i) w.Add("Data\\F" + std::to_string(i) + ".bin", std::to_string(i));
  w.Add("AZ", "az");
  w.Add("BC", "bc");
  w.Add("Data\\Twice.txt", "first");
  w.Add("Data\\Twice.txt", "second");
  ASSERT_TRUE(Mount(w.Build()));
  // One archive is mounted, so the front of the search order is the one just built.
  const RZ::CPakFile& pak = *GetPakSearchOrder().front();
  std::vector<std::string> paths = {"AZ", "BC", "CD", "data\\twice.TXT", "Data\\F3000.bin", ""};
  // Numbers from 3000 upwards are not in the archive, so the list mixes hits and misses.
  for (int i = 0; i < 3100; i += 3) paths.push_back("data\\f" + std::to_string(i) + ".BIN");
  for (const std::string& p : paths) {
    uint32_t h1 = 0, h2 = 0;
    HashPakName(p.c_str(), h1, h2);
    // Compares entry pointers, so for the duplicate path both searches have to choose the same one
    // of the two entries.
    EXPECT_EQ(pak.Find(h1, h2), pak.FindInBucket(h1, h2)) << p;
  }
  uint32_t h1 = 0, h2 = 0;
  HashPakName("Data\\Twice.txt", h1, h2);
  const RZ::PakEntry* e = pak.Find(h1, h2);
  ASSERT_NE(e, nullptr);
  // Walks the table from the start and stops at the first entry with both hashes, which has to be
  // the one Find returned.
  for (const RZ::PakEntry& other : pak.entries)
    if (other.hash1 == h1 && other.hash2 == h2) {
      EXPECT_EQ(&other, e) << "not the first of the two in table order";
      break;
    }
  // Entries out of order (a damaged table) are searched as they stand, without the index.
  PakImage img = w.Build();
  // Swaps the first two 56-byte entries and leaves the bucket ranges as they were. Some paths may
  // no longer be found, but both searches have to agree on which.
  const size_t a = img.EntryAt(0), b = img.EntryAt(1);
  std::string first = img.bytes.substr(a, 56);
  img.bytes.replace(a, 56, img.bytes.substr(b, 56));
  img.bytes.replace(b, 56, first);
  ClosePakFiles();
  ASSERT_TRUE(Mount(img));
  // The earlier reference belongs to the archive that was closed, so the new one is fetched again.
  const RZ::CPakFile& damaged = *GetPakSearchOrder().front();
  for (const std::string& p : paths) {
    HashPakName(p.c_str(), h1, h2);
    EXPECT_EQ(damaged.Find(h1, h2), damaged.FindInBucket(h1, h2)) << p;
  }
}

TEST_F(Pak, MountsAFolderWithMixedCaseNames) {
  qimtest::TempDir t;
  // The second number is the search key. The archives meant to be skipped carry 9, the highest, so
  // if one were mounted, Shared.txt would read "cpak" instead of "high".
  PakWriter low(6, 1), high(6, 2), skipped(6, 9);
  low.Add("Data\\Shared.txt", "low");
  low.Add("Data\\OnlyLow.txt", "only low");
  high.Add("Data\\Shared.txt", "high");
  skipped.Add("Data\\Shared.txt", "cpak");
  t.WriteFile("Data/PAK/Base.pak", low.Build().bytes);
  t.WriteFile("Data/PAK/Sub/Patch.pak", high.Build().bytes);
  // The pattern "*.*pak" is case-sensitive, as every listing pattern is.
  t.WriteFile("Data/PAK/Upper.PAK", skipped.Build().bytes);
  t.WriteFile("Data/PAK/old.cpak", skipped.Build().bytes);
  t.WriteFile("Data/PAK/short.pak", std::string(51, '\x06'));
  t.WriteFile("Data/PAK/notes.txt", "not an archive");
  // InitPakFiles takes no path, so the archives are found from the current directory. cd is
  // declared after t and is therefore destroyed before the temporary folder is.
  ScopedChdir cd(t.path());
  ASSERT_TRUE(InitPakFiles());
  EXPECT_TRUE(InitPakFiles());  // mounted already
  ASSERT_EQ(GetPakSearchOrder().size(), 2u);
  // The stored name is in lower case and without its folder. Patch.pak lies in a subfolder, so the
  // scan has to go below Data/PAK.
  EXPECT_EQ(GetPakSearchOrder()[0]->fileName, "patch.pak");
  EXPECT_EQ(Read("Data\\Shared.txt"), "high");
  EXPECT_EQ(Read("data\\onlylow.txt"), "only low");
  ClosePakFiles();
  EXPECT_FALSE(PakFilesActive());
  EXPECT_EQ(FindFileEntry("Data\\Shared.txt"), nullptr);
}

TEST_F(Pak, DamagedArchivesOnDiskAreSkippedAndTheRestMount) {
  qimtest::TempDir t;
  PakWriter w;
  w.Add("Data\\a.txt", "a");
  w.Add("Data\\Sub\\b.txt", "b");
  const PakImage good = w.Build();
  // The same image serves for the eight faults, so an archive accepted by mistake would show up in
  // the count of mounted archives below.
  std::vector<PakImage> bad(8, good);
  bad[0].PutU32(0, 3);
  bad[1].bytes.resize(51);
  bad[2].PutU32(4, static_cast<uint32_t>(good.bytes.size()) + 1);
  bad[3].PutU32(good.bucketTable + 255 * 8 + 4, 3);
  bad[4].bytes[good.namesBlock + good.namesSize - 1] = 'x';
  std::fill_n(bad[5].bytes.begin() + good.entryTable + 24, 32, 'n');
  bad[6].PutU32(12, 0x4924925u);
  // The header still gives the full directory size, but the file ends one byte before that.
  bad[7].bytes.resize(good.directorySize - 1);  // cut inside the directory
  for (size_t i = 0; i < bad.size(); ++i) t.WriteFile("Data/Pak/bad" + std::to_string(i) + ".pak", bad[i].bytes);
  t.WriteFile("Data/Pak/good.pak", good.bytes);
  ScopedChdir cd(t.path());
  ASSERT_TRUE(InitPakFiles());
  ASSERT_EQ(GetPakSearchOrder().size(), 1u);
  EXPECT_EQ(GetPakSearchOrder()[0]->fileName, "good.pak");
  EXPECT_EQ(Read("data\\sub\\B.TXT"), "b");
}

TEST_F(Pak, NoArchivesLeaveThemInactive) {
  qimtest::TempDir t;
  // With this filling the version field reads 0x07070707, far outside 4 to 6, so the folder holds
  // a .pak file and still nothing mounts.
  t.WriteFile("data/pak/bad.pak", std::string(60, '\x07'));
  ScopedChdir cd(t.path());
  EXPECT_FALSE(InitPakFiles());
  EXPECT_FALSE(PakFilesActive());
  EXPECT_EQ(GetFileLength("Data\\anything"), 0);
}

TEST_F(Pak, ListsByFolderAndPattern) {
  PakWriter a(6, 1), b(6, 0);
  a.Add("Data\\Fonts\\Big.fnt", "");
  a.Add("Data\\Fonts\\small.FNT", "");
  a.Add("Data\\Fonts\\Extra\\deep.fnt", "");
  a.Add("Data\\Other\\x.fnt", "");
  b.Add("data\\fonts\\Big.fnt", "");
  b.Add("DATA\\FONTS\\more.fnt", "");
  ASSERT_TRUE(Mount(a.Build(), "a.pak"));
  ASSERT_TRUE(Mount(b.Build(), "b.pak"));
  std::set<std::string> names;
  // Without recursion Extra\deep.fnt stays out, and small.FNT fails the pattern. Big.fnt lies in
  // both archives and appears once because the names go into a set.
  ListPakFiles("data\\fonts\\", "*.fnt", names, false);
  EXPECT_EQ(names, (std::set<std::string>{"Big.fnt", "more.fnt"}));  // the pattern is case-sensitive
  names.clear();
  // The folder is given with forward slashes and no closing separator, and must select the same
  // entries. The set was cleared first so that the result shows this call alone.
  ListPakFiles("Data/Fonts", "*.fnt", names, true);
  EXPECT_EQ(names, (std::set<std::string>{"Big.fnt", "deep.fnt", "more.fnt"}));
}

TEST(Zcmp, BlocksAndTheirFailures) {
  const std::string data = "Hello, hello, hello, blocks!";
  struct Case {
    const char* what;
    std::string block;
    // Number of bytes taken off the end of the block before it is unpacked.
    size_t cut;
    bool ok;
  };
  std::string trailing = qimtest::ZcmpBlock(data) + "garbage after the stream";
  std::string badSum = qimtest::ZcmpBlock(data);
  // Still accepted: by the time the checksum is compared, the expected bytes are already complete.
  badSum.back() ^= 1;  // the Adler-32 checksum after the full output
  std::string dict = qimtest::ZcmpBlock(data);
  dict[16] = 0x78;
  // 0x78BB is 31 * 997, so the zlib header check passes, and bit 0x20 of 0xBB announces the
  // dictionary. The failure then comes from the dictionary and not from a malformed header.
  dict[17] = static_cast<char>(0xBB);  // 0x78BB: valid header check with a preset dictionary
  std::string more = qimtest::ZcmpBlock(data);
  // The text has 28 characters, so the block claims 24. One byte is enough to patch because the
  // size is below 256.
  more[4] = static_cast<char>(data.size() - 4);  // claims less than the stream holds
  const Case cases[] = {
      {"deflated", qimtest::ZcmpBlock(data), 0, true},
      {"stored", qimtest::ZcmpBlock(data, true), 0, true},
      {"trailing bytes", trailing, 0, true},
      {"bad checksum after full output", badSum, 0, true},
      {"output full before the end", more, 0, true},
      {"needs a dictionary", dict, 0, false},
      {"header only", qimtest::ZcmpBlock(data).substr(0, 16), 0, false},
      {"short header", qimtest::ZcmpBlock(data).substr(0, 15), 0, false},
      {"truncated payload", qimtest::ZcmpBlock(data), 5, false},
      {"stored truncated", qimtest::ZcmpBlock(data, true), 1, false},
  };
  for (const Case& c : cases) {
    std::string b = c.block.substr(0, c.block.size() - c.cut);
    uint32_t size = 0;
    auto out = UnpackZcmpBlock(b.data(), b.size(), &size);
    EXPECT_EQ(out != nullptr, c.ok) << c.what;
  }
  // The temporary block lives until the end of the full expression, so its data stays valid for
  // the whole call.
  auto out = UnpackZcmpBlock(qimtest::ZcmpBlock(data).data(), qimtest::ZcmpBlock(data).size());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.get()), data.size()), data);
  EXPECT_EQ(UnpackZcmpBlock(nullptr, 100), nullptr);
  std::string file = qimtest::ZcmpFile(data);
  EXPECT_TRUE(HasZcmpMagic(file.data(), file.size()));
  EXPECT_FALSE(HasZcmpMagic("zcm", 3));
}

// zlib's streaming inflate under the block rules: one call with the finishing flush into a
// zero-filled buffer; a preset dictionary or running out of input fails; exactly `unpacked`
// bytes must come out.
bool ReferenceInflate(const std::string& in, uint32_t unpacked, std::string& out) {
  out.assign(unpacked, '\0');
  z_stream zs{};
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = unpacked;
  if (inflateInit(&zs) != Z_OK) return false;
  const int ret = inflate(&zs, Z_FINISH);
  // Z_BUF_ERROR with input left over means the output was full, which is no failure. Data errors,
  // such as a wrong checksum, are not listed either: the byte count below decides those.
  const bool failed = ret == Z_NEED_DICT || (ret == Z_BUF_ERROR && zs.avail_in == 0);
  const uLong total = zs.total_out;
  // inflateEnd stands first in the condition so that it runs, and frees the stream state, even
  // when inflating failed.
  return inflateEnd(&zs) == Z_OK && !failed && total == unpacked;
}

// The whole-buffer inflate takes exactly the streams the streaming reference takes, with the
// same bytes: valid streams of every level, damaged ones (bit flips, cuts, wrong sizes) and a
// stream that declares a smaller window than its distances use.
TEST(Zcmp, WholeBufferInflateDecidesAsTheStreamingReference) {
  std::mt19937 rng(4242);
  int taken = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::string data;
    const size_t n = 1 + rng() % 5000;
    while (data.size() < n) data += (rng() % 3 == 0) ? std::string(1, static_cast<char>(rng())) : "frame bone ";
    data.resize(n);
    // Dropping 16 bytes removes the block header and leaves the bare zlib stream. Levels repeat
    // every 9 rounds and kinds of damage every 5, so 45 rounds cover each pairing.
    std::string stream = qimtest::ZcmpBlock(data, false, 1 + round % 9).substr(16);
    uint32_t unpacked = static_cast<uint32_t>(n);
    switch (round % 5) {
      case 1:
        stream[rng() % stream.size()] ^= static_cast<char>(1 << (rng() % 8));
        break;
      case 2:
        stream.resize(rng() % stream.size());
        break;
      case 3:
        // Gives a size from 0 to n + 19. A smaller size fills the output before the stream ends
        // and may be accepted; one above n cannot be reached.
        unpacked = static_cast<uint32_t>(rng() % (n + 20));
        break;
      case 4:
        stream[stream.size() - 1 - rng() % 4] ^= 0x10;  // the checksum
        break;
    }
    std::string ref;
    const bool refOk = ReferenceInflate(stream, unpacked, ref);
    auto got = InflateToBuffer(stream.data(), stream.size(), unpacked);
    ASSERT_EQ(got != nullptr, refOk) << "round " << round;
    if (got) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(got.get()), unpacked), ref) << "round " << round;
    }
    (refOk ? taken : refused) += 1;
  }
  // Guards against a run in which nearly everything falls on one side. The 80 undamaged rounds and
  // the 80 with a changed checksum alone give 160 accepted streams.
  EXPECT_GT(taken, 150);
  EXPECT_GT(refused, 50);
  // A 256-byte window declared while the stream reaches 3000 bytes back: decided as the
  // reference decides it.
  std::string far(3000, '\0');
  // Random bytes hardly compress by themselves, so the repeated half is coded as copies from 3000
  // bytes back.
  for (char& c : far) c = static_cast<char>(rng());
  far += far;
  std::string stream = qimtest::ZcmpBlock(far).substr(16);
  // Keeps the top three bits of the second header byte and clears the five check bits, which no
  // longer fit once the first byte changes.
  const uint8_t flg = static_cast<uint8_t>(stream[1]) & 0xE0;
  stream[0] = 0x08;
  // The two header bytes, read as one number, must be divisible by 31. With flg 0x80, 0x0880 is
  // 2176, which leaves 6, so 25 is added and 0x0899 is 2201, or 71 * 31.
  stream[1] = static_cast<char>(flg + (31 - (0x0800 + flg) % 31) % 31);
  std::string ref;
  const bool refOk = ReferenceInflate(stream, static_cast<uint32_t>(far.size()), ref);
  auto got = InflateToBuffer(stream.data(), stream.size(), static_cast<uint32_t>(far.size()));
  ASSERT_EQ(got != nullptr, refOk);
  if (got) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got.get()), far.size()), ref);
  }
}

TEST(Zcmp, ImplausibleSizesAllocateNothing) {
  std::string block = qimtest::ZcmpBlock("tiny");
  block[4] = block[5] = block[6] = static_cast<char>(0xFF);
  block[7] = 0x7F;  // about 2 GiB from a few bytes
  EXPECT_EQ(UnpackZcmpBlock(block.data(), block.size()), nullptr);
  // Skips the block header and asks for 300 MiB directly, so InflateToBuffer has to weigh the size
  // against its input by itself.
  EXPECT_EQ(InflateToBuffer(block.data() + 16, block.size() - 16, 300u << 20), nullptr);
}

}  // namespace
