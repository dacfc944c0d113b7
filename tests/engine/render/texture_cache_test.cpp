/*
 * Checks the engine's texture cache by asking for textures by name and format, then reading the
 * returned records, the calls noted by the test device and the length of the record list. File
 * textures share one record per name, and the cache holds a reference of its own, so a record
 * outlives its users until a sweep finds it old enough or everything is released. The explicit
 * formats tried here give each caller a private record that goes with its last reference. Time
 * comes from a settable clock, so the tests step through the ten-second linger without waiting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"
#include "platform/d3dx/jpeg_codec.h"
#include "tests/engine/render/device_fixture.h"
#include "tests/fixtures/dds_writer.h"

namespace {

using qim::d3d9::CallKind;

class TextureCacheTest : public qimtest::DeviceSetUpTest {};

TEST_F(TextureCacheTest, NamesInAnyCaseShareOneRecord) {
  WriteTexture("Wall.dds", qimtest::SolidArgbDds(8, 4, 0xFF102030));
  RZ::CTextureRecord* a = RZ::GetTexture("wall.dds");
  RZ::CTextureRecord* b = RZ::GetTexture("WALL.DDS");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->m_RefCount, 3);  // two users and the cache
  EXPECT_NE(a->m_Texture, nullptr);
  // Compared for equality, so this also proves that no other bit, such as kTextureMissing, is set
  // on a loaded file.
  EXPECT_EQ(a->m_Flags, RZ::kTextureReady);
  EXPECT_EQ(a->m_RequestedWidth, 8);
  EXPECT_EQ(a->m_RequestedHeight, 4);
  EXPECT_EQ(a->m_ActualWidth, 8);
  EXPECT_EQ(a->m_ActualHeight, 4);
  EXPECT_STREQ(a->m_Name, "wall.dds");
  RZ::ReleaseTexture(a);
  RZ::ReleaseTexture(b);
  // The count went 3, 2, 1. The reference left is the cache's, which is why a may still be read
  // after both users let go.
  EXPECT_EQ(a->m_RefCount, 1);
}

TEST_F(TextureCacheTest, LongNameKeepsItsLast31CharactersButIsFoundByTheWholeName) {
  const std::string name = "abcdefghij_0123456789_klmnopq.dds";  // 33 characters
  const std::string longer = name + "xxxxxxx";                   // 40
  ASSERT_EQ(longer.size(), 40u);
  RZ::CTextureRecord* r = RZ::GetTexture(longer.c_str());
  ASSERT_NE(r, nullptr);
  // 40 - 31 = 9: the first nine characters are dropped and the end of the name, where names tend
  // to differ, is kept.
  EXPECT_EQ(std::string(r->m_Name), longer.substr(9));
  EXPECT_EQ(std::strlen(r->m_Name), 31u);
  // This lookup takes a second reference on r, hence the two releases of r below.
  EXPECT_EQ(RZ::GetTexture(longer.c_str()), r);
  // Another name with the same last 31 characters is another record.
  RZ::CTextureRecord* other = RZ::GetTexture(("Z" + longer.substr(1)).c_str());
  // The names differ in character 0, which is among the nine dropped, so both records carry the
  // same m_Name. A lookup comparing m_Name alone would return r here.
  EXPECT_NE(other, r);
  RZ::ReleaseTexture(r);
  RZ::ReleaseTexture(r);
  RZ::ReleaseTexture(other);
}

TEST_F(TextureCacheTest, NamesAreRoutedToSubFoldersByPrefix) {
  RZ::SetTextureFolder("Data\\Textures");
  struct Case {
    const char* name;
    int32_t format;
    const char* path;
  } cases[] = {
      {"lm_room.dds", 0, "Data\\Textures\\LightMap\\lm_room.dds"},
      {"lfoo.dds", 0, "Data\\Textures\\LightMap\\lfoo.dds"},
      {"LF_Upper.dds", 0, "Data\\Textures\\LightMap\\LF_Upper.dds"},
      {"fx_spark.dds", 0, "Data\\Textures\\FX\\fx_spark.dds"},
      {"p_chair.dds", 0, "Data\\Textures\\Props\\p_chair.dds"},
      {"acc_hat.dds", 0, "Data\\Textures\\Accessories\\acc_hat.dds"},
      {"hair_red.dds", 0, "Data\\Textures\\Hair\\hair_red.dds"},
      {"mup_eyes.dds", 0, "Data\\Textures\\MakeUp\\mup_eyes.dds"},
      {"bd_x.dds", 0, "Data\\Textures\\BackDrops\\bd_x.dds"},
      {"th_bd_x.dds", 0, "Data\\Textures\\Thumbs\\BackDrops\\th_bd_x.dds"},
      {"com_suit.dds", 0, "Data\\Textures\\Costumes\\com_suit.dds"},
      {"skin_a.dds", 0, "Data\\Textures\\People\\skin_a.dds"},
      {"head_b.dds", 0, "Data\\Textures\\People\\head_b.dds"},
      {"tmp_c.dds", 0, "Data\\Textures\\Temp\\tmp_c.dds"},
      {"flash_d.dds", 0, "Data\\Textures\\Flash\\flash_d.dds"},
      {"mbp_e.dds", 0, "Data\\Textures\\Miniatures\\mbp_e.dds"},
      {"logo_f.dds", 0, "Data\\Textures\\UI\\Logos\\logo_f.dds"},
      {"plain.dds", 0, "Data\\Textures\\plain.dds"},
      {"ui_button.dds", 0, "Data\\Textures\\ui_button.dds"},
      {"C:\\abs\\x.dds", 0, "C:\\abs\\x.dds"},
      {"/abs/bd_x.dds", 0, "/abs/bd_x.dds"},
      {"waves.raw", RZ::kTextureFormatBump, "Data\\Textures\\Bumps\\waves.raw"},
      {"lm_waves.raw", RZ::kTextureFormatBump, "Data\\Textures\\Bumps\\lm_waves.raw"},
      {"C:\\b\\w.raw", RZ::kTextureFormatBump, "C:\\b\\w.raw"},
  };
  for (const Case& c : cases) EXPECT_EQ(RZ::BuildTexturePath(c.name, c.format), c.path) << c.name;
  RZ::SetTextureFolder("");
  EXPECT_EQ(RZ::BuildTexturePath("bd_x.dds", 0), "bd_x.dds");
  EXPECT_EQ(RZ::BuildTexturePath("w.raw", RZ::kTextureFormatBump), "w.raw");
}

TEST_F(TextureCacheTest, FlagsFollowTheNamePrefix) {
  // Written into the folder its prefix routes to, or the lookup would miss it. The other names
  // have no file, so their rows expect kTextureMissing beside the bit taken from the name.
  WriteTexture("BackDrops/bd_x.dds", qimtest::SolidArgbDds(1, 1, 0xFFFFFFFF));
  struct Case {
    const char* name;
    uint32_t flags;
  } cases[] = {
      {"bd_x.dds", RZ::kTextureBackdrop | RZ::kTextureReady},
      {"ui_a.dds", RZ::kTextureInterface | RZ::kTextureMissing | RZ::kTextureReady},
      {"flash_b.dds", RZ::kTextureInterface | RZ::kTextureMissing | RZ::kTextureReady},
      {"thumbs\\films\\c.dds", RZ::kTextureFilmThumbnail | RZ::kTextureMissing | RZ::kTextureReady},
      {"Thumbs/Sets/d.dds", RZ::kTextureSetThumbnail | RZ::kTextureMissing | RZ::kTextureReady},
  };
  for (const Case& c : cases) {
    RZ::CTextureRecord* r = RZ::GetTexture(c.name);
    ASSERT_NE(r, nullptr);
    // The prefix bits are set even when the load fails, and the two thumbnail rows show that
    // either slash and any letter case are recognised.
    EXPECT_EQ(r->m_Flags, c.flags) << c.name;
    RZ::ReleaseTexture(r);
  }
}

TEST_F(TextureCacheTest, MissingFileIsCachedAndTheDiskIsNotAskedAgain) {
  // A file texture needs a name; a render target does not, as the reset test below asks for one
  // with a null name.
  EXPECT_EQ(RZ::GetTexture(nullptr), nullptr);
  EXPECT_EQ(RZ::GetTexture(""), nullptr);
  RZ::CTextureRecord* r = RZ::GetTexture("late.dds");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_Flags, RZ::kTextureMissing | RZ::kTextureReady);
  EXPECT_EQ(r->m_Texture, nullptr);
  // One caller and the cache: a miss is held in the cache just like a texture that loaded.
  EXPECT_EQ(r->m_RefCount, 2);
  RZ::ReleaseTexture(r);
  WriteTexture("late.dds", qimtest::SolidArgbDds(2, 2, 0xFFFFFFFF));
  RZ::CTextureRecord* again = RZ::GetTexture("late.dds");
  EXPECT_EQ(again, r);
  EXPECT_EQ(again->m_Texture, nullptr);
  RZ::ReleaseTexture(again);
  // Once swept, the file is looked for again.
  qimtest::SetTextureNow(qimtest::TextureNow() + 20000);
  // The record was last released 20 s ago, past the ten-second linger, so this sweep drops it.
  // From here on r and again must not be read.
  RZ::SweepTextures();
  RZ::CTextureRecord* fresh = RZ::GetTexture("late.dds");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->m_Texture, nullptr);
  RZ::ReleaseTexture(fresh);
}

TEST_F(TextureCacheTest, ReleasedFileTextureLingersTenSeconds) {
  WriteTexture("Props/p_box.dds", qimtest::SolidArgbDds(4, 4, 0xFF00FF00));
  RZ::CTextureRecord* r = RZ::GetTexture("p_box.dds");
  ASSERT_NE(r->m_Texture, nullptr);
  // Baseline for the checks below: an unchanged count means the texture came from the cache, one
  // more means the file was loaded again.
  const size_t loads = Count(CallKind::kCreateTexture);
  RZ::ReleaseTexture(r);
  EXPECT_EQ(r->m_LastRelease, qimtest::TextureNow());

  qimtest::SetTextureNow(qimtest::TextureNow() + 9000);
  RZ::SweepTextures();
  RZ::CTextureRecord* same = RZ::GetTexture("p_box.dds");
  EXPECT_EQ(same, r);
  EXPECT_NE(same->m_Texture, nullptr);
  EXPECT_EQ(Count(CallKind::kCreateTexture), loads);
  // Stamps the record anew at 9 s, so the linger is measured from here and not from the first
  // release.
  RZ::ReleaseTexture(same);

  qimtest::SetTextureNow(qimtest::TextureNow() + 10000);  // exactly the delay: not yet
  RZ::SweepTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 1);
  // Now 11 s after the second release. The comparison with the delay is strict: 10000 ms was still
  // kept above, 11000 ms is not.
  qimtest::SetTextureNow(qimtest::TextureNow() + 1000);
  RZ::SweepTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
  RZ::CTextureRecord* reloaded = RZ::GetTexture("p_box.dds");
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(Count(CallKind::kCreateTexture), loads + 1);
  RZ::ReleaseTexture(reloaded);
}

TEST_F(TextureCacheTest, ExtraReleaseOfACachedRecordKeepsTheCachesReference) {
  RZ::CTextureRecord* r = RZ::GetTexture("gone.dds");
  RZ::ReleaseTexture(r);
  RZ::ReleaseTexture(r);  // one too many
  // The first release took the count from 2 to 1. The second finds just the cache's reference and
  // leaves it, so an unbalanced caller cannot pull the record out of the list.
  EXPECT_EQ(r->m_RefCount, 1);
  EXPECT_EQ(RZ::TextureRecordCount(), 1);
}

TEST_F(TextureCacheTest, ReleaseAllKeepsRecordsSomebodyHolds) {
  RZ::CTextureRecord* held = RZ::GetTexture("held.dds");
  RZ::CTextureRecord* dropped = RZ::GetTexture("dropped.dds");
  RZ::CTextureRecord* shadow = RZ::GetTexture("shadow", D3DFMT_L8, 64, 64);
  RZ::ReleaseTexture(dropped);
  // Gives up the cache's references: held goes from 2 to 1 and stays, dropped has no user left and
  // goes. The shadow record had no cache reference, so its count of 1 is untouched.
  RZ::ReleaseAllTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 2);
  EXPECT_EQ(held->m_RefCount, 1);
  EXPECT_EQ(shadow->m_RefCount, 1);
  RZ::ReleaseTexture(held);  // count 0 outside the sweep: the cache keeps it
  EXPECT_EQ(RZ::TextureRecordCount(), 2);
  RZ::ReleaseTexture(shadow);
  EXPECT_EQ(RZ::TextureRecordCount(), 1);
}

TEST_F(TextureCacheTest, ExplicitFormatsArePrivate) {
  RZ::CTextureRecord* a = RZ::GetTexture("WebCam", D3DFMT_A8R8G8B8, 640, 480);
  RZ::CTextureRecord* b = RZ::GetTexture("WebCam", D3DFMT_A8R8G8B8, 640, 480);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  // One reference, the caller's: the cache takes none for an explicit format, so the same name and
  // size can give separate textures.
  EXPECT_EQ(a->m_RefCount, 1);
  EXPECT_EQ(a->m_Format, D3DFMT_A8R8G8B8);
  EXPECT_TRUE(a->IsReady());
  const auto created = Calls(CallKind::kCreateTexture);
  ASSERT_EQ(created.size(), 2u);
  // The fields a to f follow the argument order of CreateTexture: width, height, levels, usage,
  // format, pool.
  EXPECT_EQ(created[0].a, 640u);
  EXPECT_EQ(created[0].c, 1u);
  EXPECT_EQ(created[0].f, static_cast<uint32_t>(D3DPOOL_MANAGED));
  // The last argument moves the texture from the managed pool to system memory.
  RZ::CTextureRecord* sys = RZ::GetTexture("snap", D3DFMT_A8R8G8B8, 8, 8, true);
  RZ::CTextureRecord* dyn = RZ::GetTexture("shot", RZ::kTextureFormatDynamic, 16, 16);
  const auto more = Calls(CallKind::kCreateTexture);
  ASSERT_EQ(more.size(), 4u);
  EXPECT_EQ(more[2].f, static_cast<uint32_t>(D3DPOOL_SYSTEMMEM));
  EXPECT_EQ(more[3].d, D3DUSAGE_DYNAMIC);
  EXPECT_EQ(more[3].f, static_cast<uint32_t>(D3DPOOL_SYSTEMMEM));
  // kTextureFormatDynamic is a request and not a pixel format; the record ends up with the real
  // format the texture was created in.
  EXPECT_EQ(dyn->m_Format, D3DFMT_A8R8G8B8);
  for (auto* r : {a, b, sys, dyn}) RZ::ReleaseTexture(r);
  // Private records do not linger: they leave the list with their last release, without a sweep.
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
}

TEST_F(TextureCacheTest, RenderTargetsAreReleasedAndMadeAgainAroundAReset) {
  RZ::CTextureRecord* rt = RZ::GetTexture(nullptr, RZ::kTextureFormatRenderTarget, 32, 16);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->m_Flags, RZ::kTextureRenderTarget | RZ::kTextureDefaultPool | RZ::kTextureReady);
  EXPECT_NE(rt->m_Texture, nullptr);
  // Direct3D 9 refuses to reset a device while default-pool resources exist, so the texture is let
  // go here. The record itself stays, and so do the caller's pointer and the size needed to build
  // the texture again.
  RZ::ResetRenderTargets(true);
  EXPECT_EQ(rt->m_Texture, nullptr);
  // Forgets the first creation, so the single call counted below is the one made after the reset.
  ClearCalls();
  RZ::ResetRenderTargets(false);
  ASSERT_NE(rt->m_Texture, nullptr);
  const auto created = Calls(CallKind::kCreateTexture);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].a, 32u);
  EXPECT_EQ(created[0].b, 16u);
  EXPECT_EQ(created[0].d, D3DUSAGE_RENDERTARGET);
  EXPECT_EQ(created[0].f, static_cast<uint32_t>(D3DPOOL_DEFAULT));
  RZ::ReleaseTexture(rt);
}

TEST_F(TextureCacheTest, BumpTextureFromHeightMap) {
  // 1000 bytes: a 31 x 31 map of the byte index (the last 39 bytes are not read).
  std::string heights(1000, 0);
  // The heights climb by 1 and start over after 255, so in row 8 the value jumps from 255 to 0
  // between columns 7 and 8.
  for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<char>(i & 0xFF);
  WriteTexture("Bumps/ripple.raw", heights);
  RZ::CTextureRecord* r = RZ::GetTexture("ripple.raw", RZ::kTextureFormatBump);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_RefCount, 1);
  // The side is the largest whole square that fits: 31 * 31 = 961 bytes, while 32 * 32 = 1024
  // would exceed the 1000 in the file.
  EXPECT_EQ(r->m_RequestedWidth, 31);
  EXPECT_EQ(r->m_RequestedHeight, 31);
  ASSERT_NE(r->m_Texture, nullptr);
  D3DLOCKED_RECT lr{};
  ASSERT_TRUE(RZ::LockTexture(r, &lr));
  ASSERT_NE(lr.pBits, nullptr);
  const auto* bytes = static_cast<const int8_t*>(lr.pBits);
  // Expected u is (left - right) / 2 and v is (above - below) / 2, with neighbours taken from the
  // opposite edge at the border. At row 8, column 0 the left neighbour is column 30, index 278,
  // height 22, and the right one is 249: (22 - 249) / 2 = -113. Above is 217 and below is index
  // 279, height 23: (217 - 23) / 2 = 97.
  struct Texel {
    int row, col, u, v;
  } texels[] = {
      {0, 0, 14, 65},    // both neighbours wrap around
      {5, 5, -1, -31},   // inside
      {8, 0, -113, 97},  // -227 / 2 rounds toward zero
      {9, 8, -1, -31},  {30, 30, 14, 65},
  };
  for (const Texel& t : texels) {
    // A texel is two signed bytes, u then v. Rows are stepped by Pitch because a locked row may be
    // wider than its 62 bytes of texels.
    const int8_t* p = bytes + t.row * lr.Pitch + t.col * 2;
    EXPECT_EQ(p[0], t.u) << t.row << "," << t.col;
    EXPECT_EQ(p[1], t.v) << t.row << "," << t.col;
  }
  RZ::UnlockTexture(r);
  RZ::ReleaseTexture(r);

  // 256 * 256 = 65536, a size that is used to the last byte.
  WriteTexture("Bumps/big.raw", std::string(65536, 7));
  RZ::CTextureRecord* big = RZ::GetTexture("big.raw", RZ::kTextureFormatBump);
  EXPECT_EQ(big->m_RequestedWidth, 256);
  EXPECT_NE(big->m_Texture, nullptr);
  RZ::ReleaseTexture(big);

  RZ::CTextureRecord* none = RZ::GetTexture("nothing.raw", RZ::kTextureFormatBump);
  EXPECT_EQ(none->m_Flags, RZ::kTextureMissing | RZ::kTextureReady);
  RZ::ReleaseTexture(none);
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
}

TEST_F(TextureCacheTest, ShortOrDamagedFilesGiveReadyRecordsWithoutTexture) {
  // A DDS file starts with 4 bytes of magic and a 124-byte header. The cuts therefore end inside
  // the header, one byte before its end, and right after it with no pixels following.
  const std::string full = qimtest::SolidArgbDds(4, 4, 0xFFFFFFFF);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"s4.dds", "DDS "},
      {"s19.dds", full.substr(0, 19)},
      {"s127.dds", full.substr(0, 127)},
      {"header_only.dds", full.substr(0, 128)},
      {"junk.dds", std::string(300, 'x')},
  };
  for (const Case& c : cases) {
    WriteTexture(c.name, c.bytes);
    RZ::CTextureRecord* r = RZ::GetTexture(c.name);
    ASSERT_NE(r, nullptr);
    // Ready without kTextureMissing: the file was there but gave no picture. Code that uses a
    // record has to test m_Texture, since the ready bit does not promise one.
    EXPECT_EQ(r->m_Flags, RZ::kTextureReady) << c.name;
    EXPECT_EQ(r->m_Texture, nullptr) << c.name;
    EXPECT_EQ(r->m_ActualWidth, 0) << c.name;
    EXPECT_EQ(r->m_RefCount, 2) << c.name;
    RZ::ReleaseTexture(r);
  }
}

TEST_F(TextureCacheTest, OtherPicturesAreScaledTo512) {
  std::vector<uint32_t> px(640 * 480, 0xFF808080u);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(qim::d3dx::EncodeJpeg(reinterpret_cast<const uint8_t*>(px.data()), 640, 480, 640 * 4, 90, jpeg));
  WriteTexture("photo.jpg", std::string(jpeg.begin(), jpeg.end()));
  RZ::CTextureRecord* r = RZ::GetTexture("photo.jpg");
  ASSERT_NE(r->m_Texture, nullptr);
  // For a scaled picture the requested size is that of the texture, and the actual size is that of
  // the picture in the file. Both sides become 512, so 640 x 480 loses its proportions.
  EXPECT_EQ(r->m_RequestedWidth, 512);
  EXPECT_EQ(r->m_ActualWidth, 640);
  EXPECT_EQ(r->m_ActualHeight, 480);
  D3DSURFACE_DESC desc{};
  r->m_Texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 512u);
  EXPECT_EQ(desc.Height, 512u);
  RZ::ReleaseTexture(r);
}

TEST_F(TextureCacheTest, PicturesFromWidePathsAreNamedInTurnAndLinger) {
  const std::string path = dir_.WriteFile("pics/me.dds", qimtest::SolidArgbDds(16, 8, 0xFF0000FF));
  // Widens byte by byte, which is right as long as the path is plain ASCII.
  const std::u16string wide(path.begin(), path.end());
  // Unlike GetTexture, a missing file gives no record at all here.
  EXPECT_EQ(RZ::LoadTextureFromFileW(u"/no/such/file.jpg"), nullptr);
  RZ::CTextureRecord* a = RZ::LoadTextureFromFileW(wide.c_str());
  RZ::CTextureRecord* b = RZ::LoadTextureFromFileW(wide.c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The path is not used as a key: loading it twice gives two records under generated names, each
  // also held by the cache.
  EXPECT_NE(a, b);
  EXPECT_EQ(std::string(b->m_Name).rfind("no_name_", 0), 0u);
  EXPECT_NE(std::string(a->m_Name), std::string(b->m_Name));
  EXPECT_EQ(a->m_RefCount, 2);
  EXPECT_EQ(a->m_Flags, RZ::kTextureReady);
  EXPECT_EQ(a->m_ActualWidth, 16);
  EXPECT_NE(a->m_Texture, nullptr);
  RZ::ReleaseTexture(a);
  RZ::ReleaseTexture(b);
  EXPECT_EQ(RZ::TextureRecordCount(), 2);  // lingering like file textures
}

TEST_F(TextureCacheTest, LocksReachLevelZeroAndCopiesConvertWholeSurfaces) {
  RZ::CTextureRecord* none = RZ::GetTexture("missing.dds");
  D3DLOCKED_RECT lr{};
  // A record without a texture is refused in the same way as a null record, so callers can rely on
  // the result alone.
  EXPECT_FALSE(RZ::LockTexture(none, &lr));
  EXPECT_FALSE(RZ::UnlockTexture(none));
  EXPECT_FALSE(RZ::LockTexture(nullptr, &lr));

  RZ::CTextureRecord* src = RZ::GetTexture("src", D3DFMT_A8R8G8B8, 4, 4);
  RZ::CTextureRecord* dst = RZ::GetTexture("dst", D3DFMT_A8R8G8B8, 2, 2);
  ASSERT_TRUE(RZ::LockTexture(src, &lr));
  EXPECT_EQ(lr.Pitch, 16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFF204060u;
  ASSERT_TRUE(RZ::UnlockTexture(src));
  // Checked before CopyTexture runs, as a copy could add lock calls of its own. Field b holds the
  // lock flags.
  EXPECT_EQ(Calls(CallKind::kLockRect).back().b, D3DLOCK_NOSYSLOCK);
  // Null rectangles mean the whole surface, so 4 x 4 is shrunk to 2 x 2. The source has one
  // colour, so the expected texel is the same whatever filter is used.
  EXPECT_TRUE(RZ::CopyTexture(dst, nullptr, src, nullptr));
  EXPECT_FALSE(RZ::CopyTexture(dst, nullptr, none, nullptr));
  ASSERT_TRUE(RZ::LockTexture(dst, &lr));
  EXPECT_EQ(*static_cast<uint32_t*>(lr.pBits), 0xFF204060u);
  RZ::UnlockTexture(dst);
  for (auto* r : {none, src, dst}) RZ::ReleaseTexture(r);
}

// When a cached file texture's linger starts and what the sweep may take: the stamp is made only
// when the last user lets go, a record somebody holds survives any stamp, and records of other
// formats are never swept by age.

using qim::d3d9::CallKind;

TEST_F(TextureCacheTest, LingerStartsWhenTheLastUserLetsGo) {
  WriteTexture("FX/fx_glow.dds", qimtest::SolidArgbDds(2, 2, 0xFFFF0000));
  RZ::CTextureRecord* first = RZ::GetTexture("fx_glow.dds");
  RZ::CTextureRecord* second = RZ::GetTexture("FX_GLOW.DDS");
  ASSERT_EQ(first, second);
  ASSERT_EQ(first->m_RefCount, 3);
  const int32_t start = qimtest::TextureNow();
  RZ::ReleaseTexture(first);  // one user left: no stamp yet
  EXPECT_EQ(first->m_RefCount, 2);
  qimtest::SetTextureNow(start + 5000);
  RZ::ReleaseTexture(second);
  EXPECT_EQ(second->m_LastRelease, start + 5000);
  // 12 s after the first release but only 7 s after the last one: kept.
  qimtest::SetTextureNow(start + 12000);
  RZ::SweepTextures();
  ASSERT_EQ(RZ::TextureRecordCount(), 1);
  EXPECT_NE(first->m_Texture, nullptr);
  // 15001 - 5000 = 10001 ms after the last release, one millisecond past the limit.
  qimtest::SetTextureNow(start + 15001);
  RZ::SweepTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
}

TEST_F(TextureCacheTest, AHeldRecordIsNeverSweptWhateverItsStamp) {
  WriteTexture("Hair/hair_long.dds", qimtest::SolidArgbDds(2, 2, 0xFF00FF00));
  RZ::CTextureRecord* r = RZ::GetTexture("hair_long.dds");
  RZ::ReleaseTexture(r);
  const int32_t stamp = r->m_LastRelease;
  // Takes the record back during its linger: the count returns to 2, while the old stamp may stay
  // behind.
  RZ::CTextureRecord* again = RZ::GetTexture("hair_long.dds");
  ASSERT_EQ(again, r);
  const size_t loads = Count(CallKind::kCreateTexture);
  qimtest::SetTextureNow(stamp + 60000);
  RZ::SweepTextures();
  ASSERT_EQ(RZ::TextureRecordCount(), 1);
  EXPECT_EQ(r->m_RefCount, 2);
  EXPECT_NE(r->m_Texture, nullptr);
  EXPECT_EQ(Count(CallKind::kCreateTexture), loads);
  RZ::ReleaseTexture(again);
  EXPECT_EQ(r->m_LastRelease, stamp + 60000);  // stamped anew, so it lingers again
  // The age is 0 at this sweep, although the first release lies 60 s back.
  RZ::SweepTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 1);
  qimtest::SetTextureNow(qimtest::TextureNow() + 10001);
  RZ::SweepTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
}

TEST_F(TextureCacheTest, OtherFormatsAreNotSweptByAge) {
  WriteTexture("Bumps/waves.raw", std::string(16, 9));
  RZ::CTextureRecord* shadow = RZ::GetTexture("shadow", D3DFMT_L8, 8, 8);
  RZ::CTextureRecord* bump = RZ::GetTexture("waves.raw", RZ::kTextureFormatBump);
  RZ::CTextureRecord* target = RZ::GetTexture("target", RZ::kTextureFormatRenderTarget, 16, 16);
  ASSERT_NE(shadow, nullptr);
  ASSERT_NE(bump, nullptr);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(bump->m_RefCount, 1);
  // The file has 16 bytes, which gives a 4 x 4 map.
  EXPECT_EQ(bump->m_RequestedWidth, 4);
  qimtest::SetTextureNow(qimtest::TextureNow() + 100000);
  RZ::SweepTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 3);
  // Newest first.
  EXPECT_EQ(RZ::FirstTextureRecord(), target);
  EXPECT_EQ(target->m_Next, bump);
  EXPECT_EQ(bump->m_Next, shadow);
  // Each had a single owner, so these releases empty the list at once.
  for (auto* r : {shadow, bump, target}) RZ::ReleaseTexture(r);
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
}

}  // namespace
