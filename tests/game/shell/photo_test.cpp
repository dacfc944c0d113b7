/*
 * Checks how photos are named and where they are saved, what the countdown panel draws, which
 * folder trees may be deleted, and how the list of puzzle pictures is filled. No graphics device
 * is needed: the panel is drawn on a recording renderer, and the picture files are deliberately
 * not decodable. Tests that touch the disk point the documents folder at a temporary one through
 * the environment. That variable has to be set before the call under test, as the code finds its
 * folders through it.
 */
#include "game/shell/photo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fs/utf.h"
#include "game/shell/picture_list.h"
#include "engine/foundation/files.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"
#include <sys/stat.h>
#include "tests/support/capture/recording_capture_renderer.h"
#include "tests/support/temp_dir.h"

namespace {

// Turns the engine's wide text into UTF-8, so that it compares with plain strings and prints
// readably when a check fails.
std::string Utf8(const CSmallWString& text) { return qim::Utf16ToUtf8(text.Text()); }

TEST(Photo, FileNameFromTheLocalTimeWithoutLeadingZeros) {
  std::tm t{};
  t.tm_mday = 5;
  t.tm_mon = 2;  // March
  t.tm_year = 107;
  t.tm_hour = 9;
  t.tm_min = 4;
  t.tm_sec = 3;
  EXPECT_EQ(Utf8(PhotoFileName(t)), "Date(5_3_7)Time(9_4_3).jpg");
  // Years count from 1900 and only the last two digits are shown: 126 is 2026 and gives 26, while
  // 107 above is 2007 and gives 7 without a zero. Month 11 is December and gives 12.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 19;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  EXPECT_EQ(Utf8(PhotoFileName(t)), "Date(19_12_26)Time(23_59_58).jpg");
}

TEST(Photo, FolderIsMadeInTheDocumentsFolder) {
  qimtest::TempDir documents;
  qimtest::ScopedEnv env("QIM_DOCUMENTS_DIR", documents.path().c_str());
  const std::string folder = Utf8(GetPhotoFolder());
  std::string expected = documents.path() + "\\Qim\\Images\\";
  // The folder comes back in the engine's form, with backslashes throughout and one at the end, so
  // the host path is converted to match. The check for the directory below uses the host form.
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(folder, expected);
  EXPECT_TRUE(std::filesystem::is_directory(documents.path() + "/Qim/Images"));
}

TEST(Photo, PanelShowsTheLensWithItsShadowAndTheWholeSecondsLeft) {
  qimtest::CRecordingCaptureRenderer renderer(1024, 768);
  RZ::SetCaptureRenderer(&renderer);
  // The number shown is the whole part plus one: 2.3 gives 3 and 4.99 gives 5. Plain rounding up
  // would fail at 0.0, where the panel must still show 1.
  for (const auto& [seconds, shown] : {std::pair{2.3f, u"3"}, std::pair{0.0f, u"1"}, std::pair{4.99f, u"5"}}) {
    renderer.quads.clear();
    renderer.text.clear();
    DrawPhotoPanel(seconds);
    ASSERT_EQ(renderer.quads.size(), 5u);
    // The shadow is shifted by 2 pixels across and by 2 * 768 / 1024 = 1.5 down, in proportion to
    // the screen.
    const float d = 2.0f * 768 / 1024;
    EXPECT_FLOAT_EQ(renderer.quads[0].x0, -2.0f);
    EXPECT_FLOAT_EQ(renderer.quads[0].y0, -d);
    EXPECT_FLOAT_EQ(renderer.quads[3].y1, 768 + d);
    // The first four quads are the black shadow copies, and the white lens comes last so that it
    // lies on top of them.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(renderer.quads[i].colour, 0xFF000000u);
    EXPECT_EQ(renderer.quads[4].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(renderer.quads[4].x1, 1024.0f);
    ASSERT_FALSE(renderer.text.empty());
    EXPECT_EQ(renderer.text[0].op, "fit");
    EXPECT_EQ(renderer.text[0].text, shown);
    EXPECT_FLOAT_EQ(renderer.text[0].x0, 0.2724609375f * 1024);
  }
  RZ::SetCaptureRenderer(nullptr);
}

TEST(Photo, FolderTreeIsDeletedDeepestFirstWithoutFollowingLinks) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv env("QIM_DOCUMENTS_DIR", dir.path().c_str());
  dir.WriteFile("walls/YellowVsRed/Scores.bin", "x");
  dir.WriteFile("walls/YellowVsRed/deep/er/picture.jpg", "y");
  dir.WriteFile("walls/Memory/Scores.bin", "z");
  dir.WriteFile("outside/keep.txt", "keep");
  // The link itself must go with the tree, while the folder it points to keeps its file.
  ASSERT_EQ(::symlink((dir.path() + "/outside").c_str(), (dir.path() + "/walls/link").c_str()), 0);
  ::chmod((dir.path() + "/walls/Memory/Scores.bin").c_str(), 0444);  // read-only files go too
  EXPECT_TRUE(DeleteFolderTree((dir.path() + "/walls").c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/walls"));
  EXPECT_EQ(dir.ReadFile("outside/keep.txt"), "keep");
  // The wide form, with the engine's backslashes.
  dir.WriteFile("again/a/b.txt", "b");
  // The path mixes the host's slashes with an engine backslash, and the wide form has to cope with
  // both.
  const std::u16string wide = qim::Utf8ToUtf16(dir.path() + "\\again");
  DeleteFolderTreeW(wide.c_str());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/again"));
  EXPECT_FALSE(DeleteFolderTree((dir.path() + "/not-there").c_str()));  // nothing to do
}

TEST(Photo, FolderTreeDeletionRefusesWhatIsNotAFolderInsideTheDocumentsFolder) {
  qimtest::TempDir home;
  home.WriteFile("Documents/Qim/Scores/a.bin", "a");
  home.WriteFile("Documents/file.txt", "f");
  home.WriteFile("elsewhere/Qim/Scores/b.bin", "b");
  ASSERT_EQ(::symlink(home.Join("elsewhere/Qim").c_str(), home.Join("Documents/linked").c_str()), 0);
  // HOME points at the temporary folder, so the home folder case is tested without touching the
  // real one. That case names "/" as the documents folder, so the home folder lies inside it and
  // has to be refused for being the home folder.
  qimtest::ScopedEnv homeEnv("HOME", home.path().c_str());
  struct Case {
    const char* name;
    std::string path;
    const char* documents;  // the documents folder for the case
  };
  const std::string docs = home.Join("Documents");
  const std::string missing = home.Join("missing");
  // Each case breaks one rule. "Up and out" starts inside the documents folder, but its two ".."
  // steps lead to elsewhere/Qim, so comparing the start of the text would not be enough. The last
  // case names a real folder, but there is no documents folder to hold it.
  const Case cases[] = {
      {"empty", "", docs.c_str()},
      {"the root", "/", docs.c_str()},
      {"the home folder", home.path(), "/"},
      {"the documents folder itself", docs, docs.c_str()},
      {"outside the documents folder", home.Join("elsewhere/Qim"), docs.c_str()},
      {"a link to a folder outside", home.Join("Documents/linked"), docs.c_str()},
      {"through a link", home.Join("Documents/linked/Scores"), docs.c_str()},
      {"a file", home.Join("Documents/file.txt"), docs.c_str()},
      {"up and out", home.Join("Documents/Qim/../../elsewhere/Qim"), docs.c_str()},
      {"with a documents folder that does not exist", home.Join("Documents/Qim"), missing.c_str()},
  };
  for (const Case& c : cases) {
    qimtest::ScopedEnv docEnv("QIM_DOCUMENTS_DIR", c.documents);
    EXPECT_FALSE(DeleteFolderTree(c.path.c_str())) << c.name;
    EXPECT_FALSE(DeleteFolderTreeW(qim::Utf8ToUtf16(c.path).c_str())) << c.name;
  }
  // A false result alone does not prove that nothing was deleted before the refusal, so the files
  // are read back.
  EXPECT_EQ(home.ReadFile("Documents/Qim/Scores/a.bin"), "a");
  EXPECT_EQ(home.ReadFile("elsewhere/Qim/Scores/b.bin"), "b");
  EXPECT_EQ(home.ReadFile("Documents/file.txt"), "f");
  qimtest::ScopedEnv docEnv("QIM_DOCUMENTS_DIR", docs.c_str());
  // A real folder inside the documents folder is accepted, which shows that the refusals above do
  // not come from a function that refuses everything.
  EXPECT_TRUE(DeleteFolderTree(home.Join("Documents/Qim/Scores").c_str()));
  EXPECT_FALSE(std::filesystem::exists(home.Join("Documents/Qim/Scores")));
  EXPECT_TRUE(std::filesystem::exists(home.Join("Documents/Qim")));
}

TEST(PictureList, PlayerPicturesWinOverTheStockOnes) {
  qimtest::TempDir documents;
  qimtest::ScopedEnv env("QIM_DOCUMENTS_DIR", documents.path().c_str());
  CSmallWString sub;
  sub.Append(u"Puzzle\\");
  CPictureList list;
  list.Fill(sub);  // an empty player folder (now made) and no stock pictures here
  EXPECT_TRUE(std::filesystem::is_directory(documents.path() + "/Qim/Player Data/Puzzle"));
  EXPECT_FALSE(list.HasPlayerPictures());
  EXPECT_EQ(list.GetCount(), 0);
  // An empty list gives null, so callers must check for it before they use the texture.
  EXPECT_EQ(list.Next(), nullptr);

  // Only two of these four files count as pictures. The extension matches in either case, so .JPG
  // is taken, but a file named just "jpg" has no extension and is left out.
  documents.WriteFile("Qim/Player Data/Puzzle/My Cat.JPG", "not really a picture");
  documents.WriteFile("Qim/Player Data/Puzzle/b.jpeg", "");
  documents.WriteFile("Qim/Player Data/Puzzle/notes.txt", "");
  documents.WriteFile("Qim/Player Data/Puzzle/jpg", "");
  list.Fill(sub);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_TRUE(list.HasPlayerPictures());
  // Listed as they are on disk, so each opens as listed.
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    // The spelling on disk has to be kept, because a changed case would not open on a
    // case-sensitive file system.
    EXPECT_TRUE(WideFileExists(list.GetName(i).Text())) << Utf8(list.GetName(i));
  }
  // b.jpeg comes before My Cat.JPG, so the order is not plain byte order, where 'M' (0x4D)
  // precedes 'b' (0x62).
  EXPECT_NE(Utf8(list.GetName(0)).find("b.jpeg"), std::string::npos);
  EXPECT_NE(Utf8(list.GetName(1)).find("My Cat.JPG"), std::string::npos);
  // Files that are not pictures give records without a texture, and the list goes round.
  for (int i = 0; i < 3; ++i) {
    // The third call on two entries goes back to the first. Each record handed out is released by
    // the caller, even when it has no texture.
    RZ::CTextureRecord* texture = list.Next();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_Texture, nullptr);
    RZ::ReleaseTexture(texture);
  }
}

TEST(PictureList, PicturesPastTheCapAreRefused) {
  struct Case {
    uint32_t w, h;
    bool accepted;
  };
  // The cases fit two limits: no side above 16384, and no more than 67108864 pixels in all.
  // 16384x4096 and 8192x8192 both reach that area exactly and pass; 8193x8193 has 67125249 and
  // fails. 16385x10 is tiny in area but fails on its side, and a side of 0 is refused.
  for (const Case c : {Case{1280, 720, true}, Case{16384, 4096, true}, Case{16385, 10, false}, Case{10, 16385, false},
                       Case{8193, 8193, false}, Case{8192, 8192, true}, Case{0, 100, false}, Case{30000, 30000, false}})
    EXPECT_EQ(IsAcceptedPictureSize(c.w, c.h), c.accepted) << c.w << "x" << c.h;
}

}  // namespace
