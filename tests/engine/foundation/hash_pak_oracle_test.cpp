// The name hashes and the archive reader against values worked out independently of the engine.
//
// Every expected hash below was computed by a separate script written from the hash definitions
// (HashName: h = h * 23 + (byte sign-extended, bit 5 cleared); the second pak hash: h = h * 5 +
// (byte sign-extended, A to Z lower-cased); HashBytes: lookup2 with the golden-ratio constant, the
// length added to c before the tail), not from the engine's code nor from the fixture writer. The
// archive is laid out here by hand, with its own choices wherever the format leaves room (tables
// in a different order, folder names with and without a trailing backslash, reserved bits set), so
// a misreading shared by the engine's reader and `tests/fixtures/pak_writer` would show.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/file_list.h"
#include "engine/foundation/files.h"
#include "engine/foundation/name_hash.h"
#include "engine/foundation/pak_archive.h"
#include "engine/foundation/wildcard.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(HashOracle, HashNameAndSecondHashMatchAnIndependentScript) {
  // Bytes 1..255 in one name: every sign extension and every bit-5 fold at once.
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(HashName(all.c_str()), 0x8554b080u);
  EXPECT_EQ(HashPakSecond(all.c_str()), 0xfbe1d840u);
  const char* menu = "Data\\Textures\\Menu\\Background_01.DDS";
  EXPECT_EQ(HashName(menu), 0x6d8fb5bcu);
  EXPECT_EQ(HashPakSecond(menu), 0xdf810c88u);
  EXPECT_EQ(HashName("ERR_NO_CAMERA"), 0x6f5d8539u);
  EXPECT_EQ(HashName("err_no_camera"), 0x6f5d8539u);
  // A single byte: its sign-extended value with bit 5 cleared (0xE9 -> 0xFFFFFFC9).
  EXPECT_EQ(HashName("\xE9"), 0xFFFFFFC9u);
  EXPECT_EQ(HashName("\x80"), 0xFFFFFF80u);
  EXPECT_EQ(HashName("a"), 0x41u);
  EXPECT_EQ(HashPakSecond("\xC9"), 0xFFFFFFC9u);  // not lower-cased: only A to Z are
  EXPECT_EQ(HashPakSecond("Q"), static_cast<uint32_t>('q'));
}

TEST(HashOracle, HashBytesPrefixesOfOneBlock) {
  const unsigned char blob[64] = {0xa5, 0x4d, 0xca, 0x18, 0x25, 0x30, 0xbb, 0x1d, 0x6d, 0x13, 0x2c, 0xde, 0xd6,
                                  0x23, 0x7b, 0x2e, 0xd9, 0x1e, 0x3f, 0x72, 0x1f, 0xcb, 0x19, 0x71, 0x17, 0x44,
                                  0x94, 0xd6, 0x49, 0x3c, 0x9d, 0x5c, 0x34, 0x60, 0xbe, 0x31, 0x20, 0x1e, 0x69,
                                  0xfe, 0xda, 0xa0, 0xee, 0xe8, 0xb9, 0x99, 0x7f, 0x5c, 0x7c, 0x29, 0x99, 0xfd,
                                  0xaf, 0xe5, 0x93, 0x25, 0x3c, 0xd6, 0x54, 0xaf, 0x4d, 0xfa, 0xd7, 0x14};
  const uint32_t want[41] = {0xffffffff, 0x1cc9d56f, 0x427c5952, 0x2fbeea68, 0xce6a4bd5, 0x85df8a84, 0x44caef1d,
                             0x9d4a8545, 0x97fdada1, 0x7ac7a9f9, 0x0a9d5e11, 0x5a046cd6, 0x8420db5a, 0x1ba449e1,
                             0x496585a7, 0x33c908f8, 0x609af817, 0xc074f9ad, 0xf58fd125, 0x5cf7c41c, 0xb897499f,
                             0xba1d4d36, 0x2d45d9cb, 0xf7a1eb50, 0x2c85be67, 0x618798b4, 0x469f0290, 0x47f6d851,
                             0x6c733a49, 0xf469e5e4, 0x0a650a3a, 0xeef759fc, 0xf2e6f494, 0x8ad398ad, 0x42406872,
                             0x5dd5f1a1, 0xc26d6daa, 0xb3cfce26, 0xb872f324, 0x206982fe, 0xf40677aa};
  for (size_t n = 0; n <= 40; ++n) EXPECT_EQ(HashBytes(blob, n), want[n]) << n;
  EXPECT_EQ(HashBytes(blob, 64), 0x6a57f611u);
  // Unaligned start: the words are read byte by byte, little-endian.
  unsigned char shifted[65];
  std::memcpy(shifted + 1, blob, 64);
  EXPECT_EQ(HashBytes(shifted + 1, 64), 0x6a57f611u);
}

// Unlike HashName, HashBytes does not sign-extend: it is lookup2, which reads unsigned bytes. For
// ASCII blocks the values agree with another lookup2 implementation ("a" 0x29eec818, "abc"
// 0x251e4793, "Four score and" 0xae5040f5); one that reads signed chars would give other values
// for bytes above 0x7F (0x0e0180f4 for "\x80", 0xacee11fb for "\xFF\x01").
TEST(HashOracle, HashBytesReadsItsBytesUnsigned) {
  EXPECT_EQ(HashBytes("a", 1), 0x29eec818u);
  EXPECT_EQ(HashBytes("abc", 3), 0x251e4793u);
  EXPECT_EQ(HashBytes("Four score and", 14), 0xae5040f5u);
  EXPECT_EQ(HashBytes("\x80", 1), 0xea28b4c0u);
  EXPECT_EQ(HashBytes("\xFF\x01", 2), 0x1d5f36e8u);
  EXPECT_EQ(HashBytes("0123456789a\xE9", 12), 0x2b5cae02u);  // the same either way: top byte of a word
}

// ---- An archive laid out by hand ----

void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Block(const std::string& data, bool stored) {
  std::string payload = data;
  if (!stored) {
    uLongf cap = compressBound(static_cast<uLong>(data.size()));
    payload.assign(cap, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(payload.data()), &cap, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), 9),
              Z_OK);
    payload.resize(cap);
  }
  std::string b(16, '\0');
  Put32(b, 0, 0xDEADBEEFu);                                                   // reserved, not read
  Put32(b, 4, static_cast<uint32_t>(data.size()));                            // unpacked size
  Put32(b, 8, stored ? 0xFFFFFFFFu : static_cast<uint32_t>(payload.size()));  // unused when stored
  b[12] = stored ? 1 : 0;
  b[13] = 'r', b[14] = 's', b[15] = 'v';  // reserved
  return b + payload;
}

struct Row {
  const char* path;  // as the program asks for it
  const char* name;  // the 32-byte name field
  const char* folder;
  uint32_t h1, h2;  // from the script
  std::string data;
  bool stored;
};

// Version 5 (or 4): header, then the names block, the buckets and the entries, then the blocks.
std::string BuildArchive(const std::vector<Row>& rows, uint32_t version, int32_t key) {
  const uint32_t header = version == 4 ? 40 : 52;
  std::string names;
  std::vector<uint32_t> folderAt;
  for (const Row& r : rows) {
    size_t at = names.find(std::string(r.folder) + '\0');
    if (at == std::string::npos || (at > 0 && names[at - 1] != '\0')) {
      at = names.size();
      names += r.folder;
      names += '\0';
    }
    folderAt.push_back(static_cast<uint32_t>(at));
  }
  while (names.size() % 4) names += '\0';
  const uint32_t namesOff = header, bucketOff = namesOff + static_cast<uint32_t>(names.size());
  const uint32_t entryOff = bucketOff + 256 * 8;
  const uint32_t dirSize = entryOff + static_cast<uint32_t>(rows.size()) * 56;
  std::string out(dirSize, '\0');
  Put32(out, 0, version);
  Put32(out, 4, dirSize);
  Put32(out, 8, 0x11111111u);
  Put32(out, 12, static_cast<uint32_t>(rows.size()));
  Put32(out, 16, 256);
  Put32(out, 20, 0x22222222u);
  Put32(out, 24, static_cast<uint32_t>(names.size()));
  if (version == 4) {
    Put32(out, 28, entryOff);
    Put32(out, 32, bucketOff);
    Put32(out, 36, namesOff);
  } else {
    Put32(out, 28, static_cast<uint32_t>(key));
    Put32(out, 32, 0x33333333u);
    Put32(out, 36, 0x44444444u);
    Put32(out, 40, entryOff);
    Put32(out, 44, bucketOff);
    Put32(out, 48, namesOff);
  }
  out.replace(namesOff, names.size(), names);
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t first = 0;
    while (first < rows.size() && (rows[first].h1 & 0xFF) < b) ++first;
    uint32_t end = first;
    while (end < rows.size() && (rows[end].h1 & 0xFF) == b) ++end;
    Put32(out, bucketOff + b * 8, first);
    Put32(out, bucketOff + b * 8 + 4, end);
  }
  std::string blocks;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const std::string block = Block(r.data, r.stored);
    const size_t at = entryOff + i * 56;
    Put32(out, at, r.h1);
    Put32(out, at + 4, r.h2);
    Put32(out, at + 8, dirSize + static_cast<uint32_t>(blocks.size()));
    Put32(out, at + 12, static_cast<uint32_t>(block.size()));
    Put32(out, at + 16, static_cast<uint32_t>(r.data.size()));
    // bit 0 and bits 27-31 reserved (set here), bits 15-26 a stale id that the mount replaces
    Put32(out, at + 20, 0xF8000001u | (0xABCu << 15) | (folderAt[i] << 1));
    std::memcpy(&out[at + 24], r.name, std::strlen(r.name));
    blocks += block;
  }
  return out + blocks;
}

// In table order: bucket by bucket (low byte of the first hash), first hash ascending; the three
// paths of equal first hash are not in second-hash order.
std::vector<Row> Rows(const std::string& tag) {
  return {
      {"Data\\AZ", "AZ", "Data", 0x7264e923u, 0x001dcd85u, "small range AZ" + tag, true},
      {"Data\\BC", "BC", "Data", 0x7264e923u, 0x001dcd73u, "small range BC" + tag, false},
      {"Data\\Meshes\\D5.msh", "D5.msh", "data\\meshes", 0xafa6613cu, 0x96902e72u, "mesh D5" + tag, false},
      {"Data\\Meshes\\AZ.msh", "AZ.msh", "data\\meshes", 0xafa6613cu, 0x9690b248u, "mesh AZ" + tag, false},
      {"Data\\Meshes\\BC.msh", "BC.msh", "data\\meshes", 0xafa6613cu, 0x96908656u, "mesh BC" + tag, true},
      {"Data\\Textures\\Caf\xE9.dds", "Caf\xE9.dds", "Data\\Textures\\", 0xc37274a0u, 0xb8c7f60eu,
       std::string(70000, 'c') + tag, false},
      {"root.bin", "root.bin", "", 0xda259bcbu, 0x00a8e5a3u, "at the root" + tag, false},
      {"Data\\Parameters\\system.txt", "system.txt", "DATA\\PARAMETERS", 0x437556e1u, 0xc202a981u,
       "COUNT_LANGUAGE 2" + tag, true},
  };
}

std::string ReadPak(const char* path) {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  if (!ReadPackedFile(path, data, size)) return "<none>";
  return std::string(reinterpret_cast<const char*>(data.get()), size);
}

class PakOracle : public ::testing::Test {
 protected:
  void SetUp() override { ClosePakFiles(); }
  void TearDown() override { ClosePakFiles(); }
};

TEST_F(PakOracle, TheEngineHashesMatchTheScriptForEveryStoredPath) {
  for (const Row& r : Rows("")) {
    uint32_t h1 = 0, h2 = 0;
    HashPakName(r.path, h1, h2);
    EXPECT_EQ(h1, r.h1) << r.path;
    EXPECT_EQ(h2, r.h2) << r.path;
  }
}

TEST_F(PakOracle, AHandLaidArchiveReadsUnderEveryFormOfItsPaths) {
  const std::string image = BuildArchive(Rows(""), 5, 7);
  ASSERT_TRUE(MountPakImage("hand.pak", std::vector<uint8_t>(image.begin(), image.end())));
  for (const Row& r : Rows("")) {
    EXPECT_EQ(ReadPak(r.path), r.data) << r.path;
    std::string slashed = std::string("./") + r.path, upper = r.path;
    for (char& c : slashed)
      if (c == '\\') c = '/';
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    EXPECT_EQ(ReadPak(slashed.c_str()), r.data) << slashed;
    EXPECT_EQ(ReadPak(upper.c_str()), r.data) << upper;
    EXPECT_EQ(GetPackedFileLength(r.path), static_cast<int32_t>(r.data.size())) << r.path;
    const RZ::PakEntry* e = FindFileEntry(r.path);
    ASSERT_NE(e, nullptr) << r.path;
    EXPECT_EQ(e->ArchiveId(), 0u) << r.path;  // the stale id is replaced
    EXPECT_STREQ(e->name, r.name);
  }
  // Same first hash, no such second hash; the case of a byte above 0x7F is not folded by the
  // second hash even though the first hash folds it.
  EXPECT_EQ(FindFileEntry("Data\\Meshes\\AZ.MSX"), nullptr);
  EXPECT_EQ(FindFileEntry("Data\\Meshes\\D5.msh\\x"), nullptr);
  EXPECT_EQ(FindFileEntry("Data\\Textures\\Caf\xC9.dds"), nullptr);
  EXPECT_EQ(FindFileEntry("Data\\D5"), nullptr);  // first hash of AZ and BC, a range of two
  char small[8];
  EXPECT_EQ(ReadFromPaks("Data\\Textures\\Caf\xE9.dds", small, sizeof small), 8);
  EXPECT_EQ(std::string(small, 8), "cccccccc");
}

TEST_F(PakOracle, ListingsFindFoldersWrittenWithOrWithoutATrailingBackslash) {
  const std::string image = BuildArchive(Rows(""), 5, 7);
  ASSERT_TRUE(MountPakImage("hand.pak", std::vector<uint8_t>(image.begin(), image.end())));
  std::set<std::string> names;
  ListPakFiles("Data\\Meshes\\", "*.msh", names, false);
  EXPECT_EQ(names, (std::set<std::string>{"AZ.msh", "BC.msh", "D5.msh"}));
  names.clear();
  ListPakFiles("data/textures", "*", names, false);
  EXPECT_EQ(names, (std::set<std::string>{"Caf\xE9.dds"}));
  names.clear();
  ListPakFiles("Data\\Parameters\\", "*.txt", names, false);
  EXPECT_EQ(names, (std::set<std::string>{"system.txt"}));
  names.clear();
  ListPakFiles("DATA", "*", names, true);
  EXPECT_EQ(names.size(), 7u);  // everything but the root file
  EXPECT_EQ(names.count("root.bin"), 0u);
}

TEST_F(PakOracle, FromDiskTheVersion5KeyBeatsAVersion4ArchiveThatSortsLater) {
  qimtest::TempDir t;
  t.WriteFile("data/Pak/a_keyed.pak", BuildArchive(Rows(" v5"), 5, 7));
  t.WriteFile("data/Pak/z_plain.pak", BuildArchive(Rows(" v4"), 4, 0));
  qimtest::ScopedChdir cd(t.path());
  ASSERT_TRUE(InitPakFiles());
  ASSERT_EQ(GetPakSearchOrder().size(), 2u);
  EXPECT_EQ(GetPakSearchOrder()[0]->fileName, "a_keyed.pak");
  for (const Row& r : Rows(" v5")) {
    EXPECT_EQ(ReadPak(r.path), r.data) << r.path;
    std::vector<char> buf(r.data.size() + 4, '\0');
    EXPECT_EQ(ReadWholeFile(r.path, buf.data(), static_cast<int32_t>(buf.size())), static_cast<int32_t>(r.data.size()));
    EXPECT_EQ(std::string(buf.data(), r.data.size()), r.data) << r.path;
  }
  RZ::CFileList list;
  list.Scan("*.msh", "Data\\Meshes", true);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_STREQ(list.GetPath(0), "az.msh");
  EXPECT_STREQ(list.GetPath(2), "d5.msh");
}

// Equal keys: descending *byte* order of the file names, bytes above 0x7F counting as large.
TEST_F(PakOracle, EqualKeysPutANameWithAHighByteBeforeAnAsciiName) {
  std::vector<Row> rows = {Rows("")[6]};
  rows[0].data = "z";
  const std::string z = BuildArchive(rows, 6, 3);
  rows[0].data = "e-acute";
  const std::string e = BuildArchive(rows, 6, 3);
  ASSERT_TRUE(MountPakImage("z.pak", std::vector<uint8_t>(z.begin(), z.end())));
  ASSERT_TRUE(MountPakImage("\xE9.pak", std::vector<uint8_t>(e.begin(), e.end())));
  EXPECT_EQ(ReadPak("root.bin"), "e-acute");
  EXPECT_EQ(FindFileEntry("root.bin")->ArchiveId(), 1u);  // ids in order of mounting
}

// The wildcard matcher against plain recursive glob matching, over every short pattern and name
// built from a few letters.
bool GlobReference(const char* p, const char* n) {
  if (!*p) return !*n;
  if (*p == '*') return GlobReference(p + 1, n) || (*n && GlobReference(p, n + 1));
  if (!*n) return false;
  return (*p == '?' || *p == *n) && GlobReference(p + 1, n + 1);
}

TEST(WildcardOracle, AgreesWithPlainGlobMatching) {
  const char patternChars[] = {'a', 'b', '*', '?'};
  const char nameChars[] = {'a', 'b'};
  std::vector<std::string> patterns{""}, names{""};
  for (size_t len = 1; len <= 5; ++len) {
    std::vector<std::string> grown;
    for (const std::string& s : patterns)
      if (s.size() == len - 1)
        for (char c : patternChars) grown.push_back(s + c);
    patterns.insert(patterns.end(), grown.begin(), grown.end());
  }
  for (size_t len = 1; len <= 6; ++len) {
    std::vector<std::string> grown;
    for (const std::string& s : names)
      if (s.size() == len - 1)
        for (char c : nameChars) grown.push_back(s + c);
    names.insert(names.end(), grown.begin(), grown.end());
  }
  int checked = 0;
  for (const std::string& p : patterns)
    for (const std::string& n : names) {
      ASSERT_EQ(MatchWildcard(p.c_str(), n.c_str()), GlobReference(p.c_str(), n.c_str())) << p << " / " << n;
      ++checked;
    }
  EXPECT_GT(checked, 100000);
}

}  // namespace
