// The generated sample data folder, checked through the engine's own readers: every file the game
// opens is there (and in the manifest, with its size), every file of the manifest loads, the text
// table holds every key in both languages and the fonts draw every character of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture/motion_mask.h"
#include "engine/foundation/disk_file.h"
#include "engine/foundation/param_file.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/foundation/text/text_table.h"
#include "engine/objects/animation.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/msh_file.h"
#include "engine/objects/skeleton.h"
#include "engine/render/text/font_file.h"
#include "engine/render/text/font_setup.h"
#include "platform/audio/audio_backend.h"
#include "platform/audio/sdl_mixer_backend.h"
#include "platform/audio/vorbis_stream.h"
#include "platform/d3dx/dds_reader.h"
#include "platform/fs/access_recorder.h"
#include "platform/fs/path.h"
#include "tools/sample_data/catalogue.h"

namespace {

using qimdata::FileKind;

// The manifest's second and third tab-separated fields for one file; the first, its path, is the
// key in s_manifest. size is in bytes and is compared with what the file system reports.
struct ManifestEntry {
  uint64_t size = 0;
  std::string user;
};

// Reads in 64 KB pieces until fread returns 0. A file that cannot be opened gives the same empty
// vector as a file of no bytes, so callers need a single emptiness test for both.
std::vector<uint8_t> ReadAll(const std::string& enginePath) {
  std::vector<uint8_t> bytes;
  FILE* f = qim::fs::OpenForRead(enginePath);
  if (f == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// For readers that take a path of the host system instead of an engine path with backslashes; here
// that is the Vorbis stream. A name that does not resolve gives an empty string.
std::string HostPath(const std::string& enginePath) {
  std::string host;
  return qim::fs::ResolveExisting(enginePath, host) ? host : std::string();
}

// The catalogue is asked before the extension because some kinds cannot be told from the name:
// masks, levels and mirror maps come out of this function only through the required list. A new
// file of one of those kinds that is missing from the list would be treated as a parameter file
// and skip its format check.
FileKind KindOf(const std::string& path) {
  for (const qimdata::RequiredFile& r : qimdata::RequiredFiles())
    if (r.path == path) return r.kind;
  // With no dot in the path, rfind gives npos and adding 1 wraps to 0, so the whole path is taken
  // as the extension, matches nothing below and ends as kParameters.
  const std::string ext = path.substr(path.rfind('.') + 1);
  if (ext == "dds") return FileKind::kTexture;
  if (ext == "wav") return FileKind::kSound;
  if (ext == "ogg") return FileKind::kMusic;
  if (ext == "fnt") return FileKind::kFont;
  if (ext == "html") return FileKind::kHtml;
  if (ext == "msh") return FileKind::kMesh;
  if (ext == "anm") return FileKind::kAnimation;
  return FileKind::kParameters;  // other text files: present and not empty is all they need
}

class SampleData : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The engine paths are relative, so the process
  // moves into the sample folder for all the tests, and the old folder is kept for the way back.
  // The folder cache is cleared after the move so that lookups start from the new folder.
  static void SetUpTestSuite() {
    ASSERT_NE(getcwd(s_old, sizeof s_old), nullptr);
    ASSERT_EQ(chdir(QIM_SAMPLE_DATA_DIR), 0) << "no sample data folder at " << QIM_SAMPLE_DATA_DIR;
    qim::fs::ClearFolderCache();
    std::ifstream f("Data/MANIFEST.txt");
    std::string line;
    // Each line is path, tab, size, tab, user; the user field runs to the end of the line and may
    // hold further tabs. Blank lines and lines starting with # are skipped. A size that does not
    // start with a number makes stoull throw, and a path listed twice keeps its last line.
    while (std::getline(f, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream in(line);
      std::string path, size, user;
      std::getline(in, path, '\t');
      std::getline(in, size, '\t');
      std::getline(in, user);
      s_manifest[path] = {std::stoull(size), user};
    }
  }
  static void TearDownTestSuite() {
    // The working folder belongs to the whole process, so it is put back for suites that run
    // later, and the cache is emptied again for the same reason as in the set-up.
    ASSERT_EQ(chdir(s_old), 0);
    qim::fs::ClearFolderCache();
  }

  // Loads one file through the reader of its kind; empty when it loaded, else what went wrong.
  static std::string Load(const std::string& path, FileKind kind);

  // Static because googletest builds a new fixture object for each test, while the folder and the
  // manifest are set up once and shared by all of them.
  static char s_old[4096];
  static std::map<std::string, ManifestEntry> s_manifest;
};

char SampleData::s_old[4096];
std::map<std::string, ManifestEntry> SampleData::s_manifest;

// The bytes are read up front for every kind, so a missing or empty file fails before the switch.
// Fonts, masks and music are then opened a second time by their own readers, which take a name
// instead of a buffer. Returning text lets the caller compare with an empty string and print the
// reason on failure.
std::string SampleData::Load(const std::string& path, FileKind kind) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  if (bytes.empty()) return "cannot be read";
  switch (kind) {
    case FileKind::kTexture: {
      qim::d3dx::DdsImage image;
      const qim::d3dx::DdsError e = qim::d3dx::ParseDds(bytes.data(), bytes.size(), image);
      if (e != qim::d3dx::DdsError::kNone) return "DDS error " + std::to_string(static_cast<int>(e));
      // A parse without error is not enough: the number of levels read must also match the number
      // the header declares.
      if (image.levels.size() != image.declaredLevels) return "mip levels missing";
      return "";
    }
    case FileKind::kFont: {
      RZ::CFontFile font;
      if (!font.Load(path.c_str())) return "not a font";
      if (font.GlyphCount() < 95 || font.FindGlyph(u'?') < 0) return "too few glyphs";
      // The height limit holds for raw fonts only: a raw font of size 41 passes and one of 42
      // fails, while other fonts may be taller.
      if (font.IsRaw() && font.Size() > 41) return "taller than a glyph band";
      std::vector<uint8_t> pixels;
      if (!font.ReadGlyphPixels(font.FindGlyph(u'Q'), pixels)) return "glyph data unreadable";
      return "";
    }
    case FileKind::kMask: {
      // The mask's side is the digit just before the four characters of ".raw". In "sphere_7.raw",
      // 12 characters long, index 12 - 5 = 7 holds '7', so n is 7. This works for one-digit sizes
      // only. Names with "exclusion" get 0, which selects the 42 by 32 mask. The size must be
      // allocated before Load, which checks the file against it.
      const int n = path.find("exclusion") != std::string::npos ? 0 : path[path.size() - 5] - '0';
      RZ::CMotionMask mask;
      if (n == 0)
        mask.Alloc(42, 32);
      else
        mask.Alloc(n, n);
      // The mask reader adds the folder itself, so the leading "Data\Mask\" is cut off and only
      // the bare file name is passed.
      return mask.Load(path.substr(std::string("Data\\Mask\\").size())) ? "" : "wrong size for its mask";
    }
    case FileKind::kLevel: {
      if (bytes.size() % 17 != 0) return "not whole rows of 17";
      std::set<uint8_t> values(bytes.begin(), bytes.end());
      // The set is ordered, so its last element is the largest cell value, and it exists because
      // empty files were turned away above. Values 0 and 1 must both occur; 2 is allowed but not
      // required.
      if (*values.rbegin() > 2 || !values.count(0) || !values.count(1)) return "cells other than red, blue, empty";
      return "";
    }
    case FileKind::kMirrorMap:
      return bytes.size() == 40000 ? "" : "not 200 x 200 bytes";
    case FileKind::kMusic: {
      qim::audio::OutputFormat format;
      auto stream = qim::audio::VorbisStream::Open(HostPath(path), format);
      if (stream == nullptr) return "not Ogg Vorbis";
      stream->SetLoop(false);
      // Room for 441,000 samples, which is five seconds of stereo at 44.1 kHz. Read counts in
      // bytes, hence the size times 2 in the call.
      std::vector<int16_t> pcm(44100 * 2 * 5);
      stream->Read(reinterpret_cast<uint8_t*>(pcm.data()), static_cast<int>(pcm.size() * 2));
      int peak = 0;
      // Each sample is widened to int before abs, so -32768 becomes 32768, which would not fit in
      // 16 bits. Looking for the peak instead of the first samples lets a piece start with a quiet
      // lead-in.
      for (int16_t s : pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
      return peak > 3000 ? "" : "silent";
    }
    case FileKind::kHtml: {
      const std::string text(bytes.begin(), bytes.end());
      return text.find("<html") != std::string::npos && text.find("camtool") != std::string::npos ? "" : "no page";
    }
    case FileKind::kMesh: {
      const std::string base = path.substr(path.rfind('\\') + 1);
      // The record is named after the file without folder and extension: "Data\Meshes\hero.msh"
      // gives "hero".
      RZ::TRef<RZ::CMeshRecord> mesh = RZ::CMeshRecord::Create(base.substr(0, base.size() - 4).c_str());
      if (!RZ::BuildMeshFromBytes(*mesh, bytes.data(), bytes.size(), false, true)) return "not a mesh";
      if (mesh->CountDrawGroups() == 0 || mesh->TotalVertexCount() == 0) return "no geometry";
      // The texture names come from inside the mesh file, so this is what ties a mesh to the
      // texture folder; the first missing name is reported and ends the check.
      for (int32_t i = 0; i < mesh->TextureCount(); ++i)
        if (qim::fs::Stat(std::string("Data\\Textures\\") + mesh->TextureName(i)).kind != qim::fs::Kind::kFile)
          return std::string("texture missing: ") + mesh->TextureName(i);
      return "";
    }
    case FileKind::kAnimation: {
      const char* error = nullptr;
      RZ::CAnimation* anim = RZ::ParseAnimation(bytes.data(), bytes.size(), path.c_str(), &error);
      // The parser may leave error null, and building a std::string from a null pointer is
      // undefined, so an empty text stands in for it.
      if (anim == nullptr) return std::string("not an animation: ") + (error ? error : "");
      // The result is worked out before Release because the part is reached through the animation
      // and must not be touched afterwards. PartCount is tested first so that GetPart(0) is asked
      // for only when there is a part.
      const bool ok = anim->PartCount() >= 1 && anim->GetPart(0)->FrameCount() >= 1;
      anim->Release();
      return ok ? "" : "no frames";
    }
    default:
      return "";  // text files are checked by their own tests below; sounds by the mixer test
  }
}

TEST_F(SampleData, EveryFileTheGameOpensIsInTheFolderAndTheManifest) {
  ASSERT_FALSE(s_manifest.empty());
  for (const qimdata::RequiredFile& r : qimdata::RequiredFiles()) {
    SCOPED_TRACE(r.path);
    const qim::fs::Status st = qim::fs::Stat(r.path);
    ASSERT_EQ(st.kind, qim::fs::Kind::kFile);
    // This has to stop the test when the path is absent: operator[] in the next lines would
    // otherwise add an empty entry to the manifest that later tests share.
    ASSERT_TRUE(s_manifest.count(r.path));
    EXPECT_EQ(s_manifest[r.path].size, st.size);
    EXPECT_FALSE(s_manifest[r.path].user.empty());
  }
}

TEST_F(SampleData, EveryManifestFileLoadsThroughItsReader) {
  for (const auto& [path, entry] : s_manifest) {
    SCOPED_TRACE(path);
    EXPECT_EQ(qim::fs::Stat(path).size, entry.size);
    EXPECT_EQ(Load(path, KindOf(path)), "");
  }
}

TEST_F(SampleData, EverySoundLoadsIntoTheMixer) {
  auto backend = qim::audio::CreateSdlMixerBackend();
  // A machine without an audio device cannot load sounds through the mixer, so the test is skipped
  // there instead of failing.
  if (!backend->Start(32)) GTEST_SKIP() << "no audio output";
  for (const auto& [path, entry] : s_manifest) {
    if (KindOf(path) != FileKind::kSound && KindOf(path) != FileKind::kMusic) continue;
    SCOPED_TRACE(path);
    const qim::audio::SoundId id =
        KindOf(path) == FileKind::kSound ? backend->CreateSound(path.c_str()) : backend->CreateStream(path.c_str());
    EXPECT_NE(id, qim::audio::kNoSound);
    backend->ReleaseSound(id);
  }
  backend->Stop();
}

TEST_F(SampleData, StartUpParametersNameTwoLanguagesTheTableAndTheDefaultFont) {
  // The settings are global to the process. They are reset first so that the values checked come
  // from system.txt and not from an earlier test, and reset at the end so that they do not carry
  // over to the next.
  ResetSystemSettings();
  RZ::CParamFile file("system.txt");
  ASSERT_GT(file.GetLength(), 0u);
  ApplySystemSettings(file);
  EXPECT_EQ(GetLanguageCount(), qimdata::kLanguageCount);
  EXPECT_EQ(GetDefaultLanguage(), 0);
  EXPECT_STREQ(GetTextTableName().Text(), "text_system");
  EXPECT_STREQ(GetDefaultFontName().Text(), "default");
  EXPECT_FALSE(IsBrandSplashFirst());
  ResetSystemSettings();
}

TEST_F(SampleData, FontSetupNamesDefaultFirstAndEveryFaceHasItsFile) {
  const std::vector<uint8_t> bytes = ReadAll("Data\\Fonts\\FontSetup.txt");
  ASSERT_FALSE(bytes.empty());
  RZ::FontSetup global;
  std::vector<RZ::FontSetup> entries;
  // The parser fills two results: the settings that apply to all fonts, and one entry per face in
  // file order, which is why entries[0] can be checked as the first face.
  RZ::ParseFontSetup(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &global, &entries);
  ASSERT_GE(entries.size(), 1u);
  EXPECT_STREQ(entries[0].face.Text(), "default");
  EXPECT_GT(global.bigPages, 0);
  std::set<std::string> faces;
  for (const RZ::FontSetup& e : entries) {
    faces.insert(e.face.Text());
    EXPECT_GT(e.bigPages, 0) << e.face.Text();
    EXPECT_EQ(qim::fs::Stat(std::string("Data\\Fonts\\") + e.face.Text() + ".fnt").kind, qim::fs::Kind::kFile)
        << e.face.Text();
  }
  // The faces the text styles ask for by name.
  for (const char* face : {"default", "small", "default_bold"}) EXPECT_TRUE(faces.count(face)) << face;
}

TEST_F(SampleData, TextTableHoldsEveryKeyInBothLanguagesAndTheFontsDrawThem) {
  const std::vector<uint8_t> bytes = ReadAll("Data\\TextSystem\\text_system.txt");
  ASSERT_GE(bytes.size(), 2u);
  RZ::CFontFile fonts[3];
  ASSERT_TRUE(fonts[0].Load("Data\\Fonts\\default.fnt"));
  ASSERT_TRUE(fonts[1].Load("Data\\Fonts\\small.fnt"));
  ASSERT_TRUE(fonts[2].Load("Data\\Fonts\\default_bold.fnt"));
  for (int language = 0; language < qimdata::kLanguageCount; ++language) {
    SCOPED_TRACE(language);
    std::vector<CTextEntry> entries;
    ASSERT_TRUE(ParseTextTable(bytes.data(), bytes.size(), language, &entries));
    std::map<std::string, std::u16string> texts;
    for (const CTextEntry& e : entries) {
      // Looked up before the assignment below, since the map would silently let the second text
      // replace the first and hide the duplicate.
      EXPECT_FALSE(texts.count(e.key.Text())) << "key twice: " << e.key.Text();
      texts[e.key.Text()] = std::u16string(e.text.Text(), e.text.Length());
    }
    for (const std::string& key : qimdata::RequiredTextKeys()) {
      ASSERT_TRUE(texts.count(key)) << key;
      EXPECT_FALSE(texts[key].empty()) << key;
    }
    // Values go where the formats put them.
    for (const char* key : {"OPT_LANGUAGE", "OPT_VOLUME", "OPT_SCREEN_RES", "WOF_SCORE"})
      EXPECT_NE(texts[key].find(u"%1"), std::u16string::npos) << key;
    // Value keys meant to show as themselves are not in the table.
    for (const char* key : {"4/5", "640x480x32"}) EXPECT_FALSE(texts.count(key)) << key;
    // Every character of every text is looked up in all three fonts, not just the one a style
    // would choose, so a new accented letter must be added to each font file.
    for (const auto& [key, text] : texts)
      for (char16_t c : text)
        for (RZ::CFontFile& font : fonts)
          EXPECT_GE(font.FindGlyph(c), 0) << key << " needs U+" << std::hex << static_cast<int>(c);
  }
  // The two languages really differ, and each names itself.
  std::vector<CTextEntry> english, french;
  ASSERT_TRUE(ParseTextTable(bytes.data(), bytes.size(), 0, &english));
  ASSERT_TRUE(ParseTextTable(bytes.data(), bytes.size(), 1, &french));
  // The loop below pairs the two lists by index and tests only the English key, so it relies on
  // both parses giving the same keys in the same order.
  ASSERT_EQ(english.size(), french.size());
  for (size_t i = 0; i < english.size(); ++i) {
    // Wrapped in a std::string so that the characters are compared, not the addresses of two C
    // strings.
    if (std::string(english[i].key.Text()) != "LANGUAGE") continue;
    EXPECT_EQ(std::u16string(english[i].text.Text(), english[i].text.Length()), u"English");
    EXPECT_EQ(std::u16string(french[i].text.Text(), french[i].text.Length()), u"Français");
  }
}

TEST_F(SampleData, MotionKeyMasksAreFilledDiscs) {
  for (int n = 1; n <= 9; ++n) {
    RZ::CMotionMask mask;
    mask.Alloc(n, n);
    ASSERT_TRUE(mask.Load("sphere_" + std::to_string(n) + ".raw")) << n;
    const int mid = n / 2;
    EXPECT_TRUE(mask.At(mid, mid)) << n;  // the centre is in
    // The middle of each of the four edges must be set, so the disc touches all sides. For n = 1,
    // mid is 0 and all four are the same single cell.
    EXPECT_TRUE(mask.At(0, mid) && mask.At(n - 1, mid) && mask.At(mid, 0) && mask.At(mid, n - 1)) << n;
    // Smaller masks are left out because their corners are part of the disc: for n = 2, mid is 1,
    // and the cell (1, 1) that the centre check requires is also a corner.
    if (n >= 3) {
      EXPECT_FALSE(mask.At(0, 0) || mask.At(n - 1, n - 1)) << n;  // the corners are out
    }
  }
}

TEST_F(SampleData, EveryMirrorMapWarpsThePicture) {
  // No map is the plain mirror (M[r][c] = 255 c / 198).
  for (const qimdata::RequiredFile& r : qimdata::RequiredFiles()) {
    if (r.kind != FileKind::kMirrorMap) continue;
    SCOPED_TRACE(r.path);
    const std::vector<uint8_t> m = ReadAll(r.path);
    ASSERT_EQ(m.size(), 40000u);
    int differs = 0;
    // The rows are 200 bytes wide, but only 199 by 199 cells are compared, so col / 198 runs from
    // 0 to 1. Column 99 of the plain mirror is 255 * 99 / 198 + 0.5 = 128. Differences up to 3
    // count as equal, and more than 1000 of the 39,601 cells must differ.
    for (int row = 0; row < 199; ++row)
      for (int col = 0; col < 199; ++col)
        if (std::abs(m[static_cast<size_t>(row) * 200 + col] - static_cast<int>(255.0 * col / 198 + 0.5)) > 3)
          ++differs;
    EXPECT_GT(differs, 1000);
  }
}

TEST_F(SampleData, RecorderCollectsTheNamesTheReadersOpen) {
  // Everything between start and stop is recorded under its full engine name, even when the reader
  // was given a bare one: "system.txt" and "sphere_7.raw" are looked for below with their folders.
  // The open after the stop proves that recording really ends.
  qim::fs::StartAccessRecording();
  RZ::CFontFile font;
  ASSERT_TRUE(font.Load("Data\\Fonts\\default.fnt"));
  RZ::CParamFile file("system.txt");
  RZ::CMotionMask mask;
  mask.Alloc(7, 7);
  ASSERT_TRUE(mask.Load("sphere_7.raw"));
  FILE* missing = qim::fs::OpenForRead("Data\\Textures\\no_such_picture.dds");
  EXPECT_EQ(missing, nullptr);
  qim::fs::StopAccessRecording();
  FILE* after = qim::fs::OpenForRead("Data\\Fonts\\small.fnt");
  ASSERT_NE(after, nullptr);
  std::fclose(after);

  const std::vector<std::string> seen = qim::fs::RecordedAccesses();
  const std::set<std::string> names(seen.begin(), seen.end());
  // The set drops repeats, so equal sizes mean the recorded list had none.
  EXPECT_EQ(names.size(), seen.size()) << "each name once";
  EXPECT_TRUE(names.count("Data\\Fonts\\default.fnt"));
  EXPECT_TRUE(names.count("Data\\Parameters\\system.txt"));
  EXPECT_TRUE(names.count("Data\\Mask\\sphere_7.raw"));
  EXPECT_TRUE(names.count("Data\\Textures\\no_such_picture.dds"));  // asked for, though missing
  EXPECT_FALSE(names.count("Data\\Fonts\\small.fnt"));              // opened after the stop
  // Every data name the readers asked for, except the one made up above, is in the folder.
  for (const std::string& name : seen) {
    if (name == "Data\\Textures\\no_such_picture.dds") continue;
    EXPECT_TRUE(s_manifest.count(name)) << name;
  }
}

}  // namespace

namespace {

// Builds the mesh with the same flags as SampleData::Load. The result of the build is not passed
// on, so a test has to assert the skeleton or geometry it depends on.
RZ::TRef<RZ::CMeshRecord> LoadSampleMesh(const char* name) {
  const std::vector<uint8_t> bytes = ReadAll(std::string("Data\\Meshes\\") + name + ".msh");
  RZ::TRef<RZ::CMeshRecord> mesh = RZ::CMeshRecord::Create(name);
  RZ::BuildMeshFromBytes(*mesh, bytes.data(), bytes.size(), false, true);
  return mesh;
}

// Model-space bone matrices of a sampled pose, chained through the part's parent map.
std::vector<RZ::CMatrix43> ChainedPose(RZ::CAnimPart& part, int a, int b, float f) {
  std::vector<RZ::CMatrix43> out(part.TrackCount());
  part.SampleFrames(a, b, f, out.data());
  // SampleFrames gives each bone relative to its parent. Going up by index, the parent's matrix is
  // already in model space when a child is multiplied by it, which holds only if parents come
  // before children. A parent of 255 marks a root, which stays as sampled.
  for (uint32_t i = 0; i < part.TrackCount(); ++i)
    if (part.Parent(i) != 255) out[i].Multiply(out[part.Parent(i)]);
  return out;
}

float Distance(const CVector3& a, const CVector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

TEST_F(SampleData, PresenterIsAThirtyBoneCharacterWithTheHeadFrameTheHatSitsOn) {
  RZ::TRef<RZ::CMeshRecord> hero = LoadSampleMesh("hero");
  ASSERT_TRUE(hero->m_Skeleton);
  const RZ::CSkeleton& sk = *hero->m_Skeleton;
  EXPECT_TRUE(sk.Has30Bones());
  // Parents before children is the order ChainedPose needs. A root's negative parent passes too.
  for (const RZ::CBone& b : sk.m_Bones) EXPECT_LT(b.m_Parent, b.m_Index) << b.m_Name.Text();
  // Rows 0 to 2 are the head's axes and row 3 its position. The first axis points up along z and
  // the second towards -x, so a face looking against the second axis looks towards +x, the way the
  // runner heads.
  const RZ::CMatrix43& head = sk.m_Bones[29].m_Bind;
  const float rows[4][3] = {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0.0363f, 0, 1.6381f}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(head.m[r][c], rows[r][c], 1e-6f) << r << "," << c;
  // Legs hang from the pelvis: hip, knee, ankle, foot, each below or in front of the last.
  for (int leg : {21, 25}) {
    EXPECT_EQ(sk.m_Bones[leg + 1].m_Parent, leg);
    EXPECT_GT(sk.m_Bones[leg].m_Bind.m[3][2], sk.m_Bones[leg + 1].m_Bind.m[3][2]);
    EXPECT_GT(sk.m_Bones[leg + 1].m_Bind.m[3][2], sk.m_Bones[leg + 2].m_Bind.m[3][2]);
  }
  // About 1.75 tall with the hat, standing on z = 0, every vertex skinned to a bone it has.
  float zMin = 1e9f, zMax = -1e9f;
  for (int32_t g = 0; g < hero->CountDrawGroups(); ++g) {
    const RZ::CMeshPart* part = hero->GetDrawGroup(g);
    ASSERT_TRUE(part->IsSkinned());
    for (int32_t v = 0; v < part->m_VertexCount; ++v) {
      zMin = std::min(zMin, part->Vertices()[v].z);
      zMax = std::max(zMax, part->Vertices()[v].z);
      for (int k = 0; k < 4; ++k) {
        // Only slots that carry weight are checked; the bone number in an unused slot has no
        // effect on the vertex.
        if (part->SkinRecords()[v].weight[k] > 0) {
          EXPECT_LT(part->SkinRecords()[v].bone[k], 30);
        }
      }
    }
  }
  EXPECT_NEAR(zMin, 0.0f, 0.02f);
  EXPECT_GT(zMax, 1.7f);
  EXPECT_LT(zMax, 1.95f);
  RZ::TRef<RZ::CMeshRecord> hat = LoadSampleMesh("hat");
  EXPECT_FALSE(hat->m_Skeleton);  // placed on bone 29 as a part
  // The hat's centre is compared directly with the top of the body, so the hat mesh has to be
  // modelled at its worn height in the presenter's space, not around its own origin.
  EXPECT_GT(hat->m_Bounds.m_Centre.z, zMax - 0.1f);
}

TEST_F(SampleData, ShadowBodyFollowsThePresentersBones) {
  RZ::TRef<RZ::CMeshRecord> shadow = LoadSampleMesh("shadowman");
  ASSERT_TRUE(shadow->m_Skeleton);
  EXPECT_TRUE(shadow->m_Skeleton->Has30Bones());
  EXPECT_LE(shadow->TotalVertexCount(), 32768);
  std::set<int> bones;
  for (int32_t g = 0; g < shadow->CountDrawGroups(); ++g) {
    const RZ::CMeshPart* part = shadow->GetDrawGroup(g);
    // Only the first bone slot of each vertex is collected, so a bone that appears merely in a
    // later slot does not count as followed.
    for (int32_t v = 0; v < part->m_VertexCount; ++v) bones.insert(part->SkinRecords()[v].bone[0]);
  }
  for (int b : {1, 3, 8, 12, 22, 26, 29}) EXPECT_TRUE(bones.count(b)) << "no vertex follows bone " << b;
}

TEST_F(SampleData, EveryCharacterAnimationFitsTheSkeletonAndKeepsItsBoneLengths) {
  RZ::TRef<RZ::CMeshRecord> hero = LoadSampleMesh("hero");
  ASSERT_TRUE(hero->m_Skeleton);
  const std::vector<RZ::CBone>& bones = hero->m_Skeleton->m_Bones;
  int checked = 0;
  for (const auto& [path, entry] : s_manifest) {
    if (KindOf(path) != FileKind::kAnimation) continue;
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = ReadAll(path);
    RZ::CAnimation* anim = RZ::ParseAnimation(bytes.data(), bytes.size(), path.c_str());
    ASSERT_NE(anim, nullptr);
    RZ::CAnimPart* part = anim->GetPart(0);
    if (part->TrackCount() == 1) {  // a moving prop's clip: its root motion carries it along a path
      EXPECT_GT(part->Speed(), 0.0f);
      anim->Release();
      continue;
    }
    ASSERT_EQ(part->TrackCount(), 30u);  // or the presenter's controller drops it
    // The skeleton marks a root with a negative parent and the animation with 255, so the one is
    // mapped to the other before comparing.
    for (uint32_t i = 0; i < 30; ++i)
      EXPECT_EQ(part->Parent(i), bones[i].m_Parent < 0 ? 255 : bones[i].m_Parent) << "track " << i;
    // The keys are prepared before ChainedPose samples them; the other test that samples poses
    // keeps the same order.
    ASSERT_NE(part->PrepareKeys(), nullptr);
    for (int frame = 0; frame < part->FrameCount(); frame += 3) {
      const std::vector<RZ::CMatrix43> pose = ChainedPose(*part, frame, frame, 0.0f);
      // Distances to the parent should not change when bones only rotate, so a stretched limb
      // shows up here. Bone 0 is left out as well, as a root has no parent to measure from.
      for (uint32_t i = 2; i < 30; ++i) {  // the pelvis (1) rises and sinks over the root
        const int p = bones[i].m_Parent;
        const float bind = Distance(bones[i].m_Bind.Translation(), bones[p].m_Bind.Translation());
        EXPECT_NEAR(Distance(pose[i].Translation(), pose[p].Translation()), bind, 0.004f) << "bone " << i;
      }
      // Both feet stay on or above the ground; the head stays above the hips.
      EXPECT_GT(pose[24].Translation().z, -0.06f);
      EXPECT_GT(pose[28].Translation().z, -0.06f);
      EXPECT_GT(pose[29].Translation().z, pose[1].Translation().z + 0.3f);
    }
    anim->Release();
    ++checked;
  }
  // Guards against the loop passing without having checked anything, for example when no clip is
  // recognised as an animation.
  EXPECT_GE(checked, 20);
}

TEST_F(SampleData, RaceAnimationsCarryRootMotionAndLoopsEndWhereTheyStart) {
  const auto load = [](const char* name) {
    const std::vector<uint8_t> bytes = ReadAll(std::string("Data\\Animations\\") + name);
    return RZ::ParseAnimation(bytes.data(), bytes.size(), name);
  };
  for (const char* name : {"run_action_sprint_in2.anm", "run_action_sprint.anm", "run_action_sprint_out.anm"}) {
    RZ::CAnimation* anim = load(name);
    ASSERT_NE(anim, nullptr) << name;
    EXPECT_GT(anim->GetPart(0)->Speed(), 2.0f) << name;
    EXPECT_GT(anim->GetPart(0)->RootMotion().x, 0.0f) << name;  // the runner heads for +x
    anim->Release();
  }
  for (const char* name : {"idle_male.anm", "lean_wall.anm", "flap_arms.anm", "run_action_sprint.anm"}) {
    RZ::CAnimation* anim = load(name);
    ASSERT_NE(anim, nullptr) << name;
    RZ::CAnimPart* part = anim->GetPart(0);
    ASSERT_NE(part->PrepareKeys(), nullptr);
    // Frames count from 0, so the last is FrameCount - 1. It must repeat frame 0, or the loop
    // would jump at the seam. run_action_sprint is also in the list above: its travel is in the
    // root motion, so its pose can close although the runner moves on.
    const int last = part->FrameCount() - 1;
    const std::vector<RZ::CMatrix43> a = ChainedPose(*part, 0, 0, 0), b = ChainedPose(*part, last, last, 0);
    for (int i = 0; i < 30; ++i)
      EXPECT_LT(Distance(a[i].Translation(), b[i].Translation()), 0.002f) << name << " " << i;
    anim->Release();
  }
  RZ::CAnimation* idle = load("idle_male.anm");
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->GetPart(0)->Speed(), 0.0f);
  idle->Release();
}

TEST_F(SampleData, PresenterAttachmentPointsComeFromItsExtraInformation) {
  RZ::TRef<RZ::CMeshRecord> hero = LoadSampleMesh("hero");
  for (const char* name : {"head", "look_at", "hat", "hand_l", "hand_r", "foot_l", "foot_r"})
    EXPECT_NE(hero->FindNamedPoint(name), nullptr) << name;
  const RZ::CNamedPoint* head = hero->FindNamedPoint("head");
  ASSERT_NE(head, nullptr);
  // The same height as bone 29 in the skeleton's bind pose, so a change to the head's place has to
  // be made in both.
  EXPECT_NEAR(head->m_Matrix.m[3][2], 1.6381f, 1e-6f);
  // Feet on the ground, hands at hip height on their own sides.
  EXPECT_LT(hero->FindNamedPoint("foot_l")->m_Matrix.m[3][2], 0.1f);
  // Row 3 is the position and column 1 its y, so the left hand is on the +y side and the right
  // hand on the -y side.
  EXPECT_GT(hero->FindNamedPoint("hand_l")->m_Matrix.m[3][1], 0.1f);
  EXPECT_LT(hero->FindNamedPoint("hand_r")->m_Matrix.m[3][1], -0.1f);
}

TEST_F(SampleData, MovingScenePropsHaveTheirOwnOneBoneSkeletons) {
  RZ::TRef<RZ::CMeshRecord> hero = LoadSampleMesh("hero");
  ASSERT_TRUE(hero->m_Skeleton);
  for (const char* name : {"scene_meteor", "scene_ball"}) {
    RZ::TRef<RZ::CMeshRecord> prop = LoadSampleMesh(name);
    ASSERT_TRUE(prop->m_Skeleton) << name;  // or the scene never moves it
    EXPECT_EQ(prop->m_Skeleton->BoneCount(), 1) << name;
    // With the presenter's id, a prop would be given the 30-bone skeleton in place of its own
    // single bone.
    EXPECT_NE(prop->m_Skeleton->m_Id, hero->m_Skeleton->m_Id) << name;  // skeletons are shared by id
  }
}

TEST_F(SampleData, EveryCharacterSharesThePresentersSkeleton) {
  // Held until the end of the test, so the pointer comparison below is between skeletons that are
  // both alive.
  RZ::TRef<RZ::CMeshRecord> hero = LoadSampleMesh("hero");
  ASSERT_TRUE(hero->m_Skeleton);
  for (const char* name : {"shadowman", "woodenman", "marine"}) {
    RZ::TRef<RZ::CMeshRecord> mesh = LoadSampleMesh(name);
    ASSERT_TRUE(mesh->m_Skeleton) << name;
    // Shared by id: the presenter's animations play on every character.
    EXPECT_EQ(mesh->m_Skeleton.Get(), hero->m_Skeleton.Get()) << name;
    EXPECT_LE(mesh->TotalVertexCount(), 32768) << name;
  }
}
