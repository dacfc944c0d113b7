#include "game/shell/photo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fs/utf.h"
#include "game/shell/picture_list.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "tests/support/temp_dir.h"

namespace {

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
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(folder, expected);
  EXPECT_TRUE(std::filesystem::is_directory(documents.path() + "/Qim/Images"));
}

TEST(Photo, PanelShowsTheLensWithItsShadowAndTheWholeSecondsLeft) {
  qimtest::CRecordingCaptureRenderer renderer(1024, 768);
  RZ::SetCaptureRenderer(&renderer);
  for (const auto& [seconds, shown] : {std::pair{2.3f, u"3"}, std::pair{0.0f, u"1"}, std::pair{4.99f, u"5"}}) {
    renderer.quads.clear();
    renderer.text.clear();
    DrawPhotoPanel(seconds);
    ASSERT_EQ(renderer.quads.size(), 5u);
    const float d = 2.0f * 768 / 1024;
    EXPECT_FLOAT_EQ(renderer.quads[0].x0, -2.0f);
    EXPECT_FLOAT_EQ(renderer.quads[0].y0, -d);
    EXPECT_FLOAT_EQ(renderer.quads[3].y1, 768 + d);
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
  dir.WriteFile("walls/YellowVsRed/Scores.bin", "x");
  dir.WriteFile("walls/YellowVsRed/deep/er/picture.jpg", "y");
  dir.WriteFile("walls/Memory/Scores.bin", "z");
  dir.WriteFile("outside/keep.txt", "keep");
  ASSERT_EQ(::symlink((dir.path() + "/outside").c_str(), (dir.path() + "/walls/link").c_str()), 0);
  DeleteFolderTree((dir.path() + "/walls").c_str());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/walls"));
  EXPECT_EQ(dir.ReadFile("outside/keep.txt"), "keep");
  // The wide form, with the engine's backslashes.
  dir.WriteFile("again/a/b.txt", "b");
  const std::u16string wide = qim::Utf8ToUtf16(dir.path() + "\\again");
  DeleteFolderTreeW(wide.c_str());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/again"));
  DeleteFolderTree((dir.path() + "/not-there").c_str());  // nothing to do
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
  EXPECT_EQ(list.Next(), nullptr);

  documents.WriteFile("Qim/Player Data/Puzzle/My Cat.JPG", "not really a picture");
  documents.WriteFile("Qim/Player Data/Puzzle/notes.txt", "");
  list.Fill(sub);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_TRUE(list.HasPlayerPictures());
  EXPECT_NE(Utf8(list.GetName(0)).find("My Cat.JPG"), std::string::npos);
}

}  // namespace
