/*
 * Three places are held best first, and each has its picture twice: as DXT1 bytes in the place,
 * which go to the file, and in a texture, which is what gets drawn. The constructor loads the file
 * and copies the bytes into the textures; Insert shifts the places, makes the new picture in a
 * texture, reads its bytes back and saves. TakeSnapshot has to come before the Insert that uses
 * it, and the order of scores must be set before the first Insert. Without a documents folder
 * everything still works, but nothing is stored.
 */
#include "game/shell/wall_of_fame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "capture/capture_renderer.h"
#include "capture/webcam_view.h"
#include "engine/foundation/files.h"
#include "engine/foundation/log.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/texture_cache.h"
#include "game/shell/hud.h"
#include "game/shell/mini_game.h"
#include "platform/fs/path.h"

namespace {

constexpr const char16_t* kScoreFileName = u"Scores.bin";
constexpr int32_t kDxt1Format = static_cast<int32_t>(D3DFMT_DXT1);
constexpr size_t kBlockRowBytes = 512;  // 64 DXT1 blocks of 8 bytes
// 128 pixel lines in blocks 4 lines high; 32 rows of 512 bytes make a picture of 16384 bytes.
constexpr int32_t kBlockRows = 32;

CSmallWString Widen(const char* text) { return AnsiToWide(CSmallString(text)); }

CSmallWString NumberText(int32_t value) {
  // The longest value, -2147483648, needs 11 characters and the terminator, so 16 bytes are
  // enough.
  char number[16];
  std::snprintf(number, sizeof number, "%d", value);
  return Widen(number);
}

RZ::CTextStyle* LargeStyle(RZ::CWebcamView* view) { return view != nullptr ? view->GetLargeTextStyle() : nullptr; }

void FitAndDraw(RZ::CTextStyle* style, const CSmallWString& text, float l, float t, float r, float b, uint32_t colour) {
  RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
  if (renderer == nullptr) return;
  // The fit is meant for this one text only, so it is ended right after the draw.
  renderer->FitTextToBox(style, l, t, r, b, text.Text());
  renderer->DrawText(style, text.Text(), colour, l, t);
  renderer->EndFit();
}

// Locks level 0 of a texture; false without memory or with rows too narrow for `rowBytes`.
bool Lock(RZ::CTextureRecord* texture, size_t rowBytes, D3DLOCKED_RECT& locked) {
  locked = D3DLOCKED_RECT{};
  if (texture == nullptr || !RZ::LockTexture(texture, &locked)) return false;
  if (locked.pBits == nullptr) return false;
  if (locked.Pitch < 0 || static_cast<size_t>(locked.Pitch) < rowBytes) {
    // Callers take false to mean that nothing is locked, so the lock is given back here.
    RZ::UnlockTexture(texture);
    return false;
  }
  return true;
}

// Moves a file that cannot be read as a wall aside, so the next save does not destroy it.
void KeepAside(const CSmallWString& path) {
  std::string host;
  if (!qim::fs::ResolveExisting(qim::fs::ToHostPath(qim::fs::PathFromWide(path.Text())), host)) return;
  const std::string aside = host + ".bad";
  if (std::rename(host.c_str(), aside.c_str()) == 0) {
    QIM_LOG("wall", "%s cannot be read as a wall of fame; kept as %s", host.c_str(), aside.c_str());
  }
  // The rename bypasses the path layer, so what that layer remembers of folders is dropped.
  qim::fs::ClearFolderCache();
}

}  // namespace

const char16_t* CWallOfFame::LevelFolder(int32_t level) {
  if (level == 0) return u"Basic\\";
  if (level == 1) return u"Medium\\";
  return u"Advance\\";
}

CWallOfFame::CWallOfFame(CMiniGame* game, const CSmallWString& gameName, int32_t level, RZ::CWebcamView* view,
                         uint8_t firstTime)
    : m_View(view), m_Level(level), m_Game(game) {
  for (CScoreRecord& record : m_Places) {
    record.texture = RZ::GetTexture("WallOfFame", kDxt1Format, kScorePictureWidth, kScorePictureHeight);
  }
  // Without a documents folder the wall lives in memory only: nothing is read or written.
  const CSmallWString documents = GetMyDocumentsFolder();
  if (documents.Length() > 0) {
    m_Folder = documents;
    // Every part ends in a backslash, so Load and Save can append the file name directly.
    m_Folder.Append(u"\\Qim\\Scores\\");
    m_Folder.AppendString(gameName);
    m_Folder.Append(u"\\");
    m_Folder.Append(LevelFolder(level));
    CreateDirectories(m_Folder.Text());
    Load(firstTime);
  }
  // Done even when no file was loaded, so that the textures agree with the places' bytes from the
  // start.
  UploadPictures();
  if (view != nullptr && view->GetWidth() > 0 && view->GetHeight() > 0) {
    // One 32-bit value per camera pixel. Without a view the buffer stays empty, and TakeSnapshot
    // then does nothing.
    m_Snapshot.assign(static_cast<size_t>(view->GetWidth()) * static_cast<size_t>(view->GetHeight()), 0u);
  }
  if (m_Game != nullptr) m_Game->ShowTutorial();
}

CWallOfFame::~CWallOfFame() {
  for (CScoreRecord& record : m_Places) {
    RZ::ReleaseTexture(record.texture);
    record.texture = nullptr;
  }
}

void CWallOfFame::Load(uint8_t firstTime) {
  CSmallWString path = m_Folder;
  path.Append(kScoreFileName);
  const int32_t length = GetFileLengthW(path.Text());
  // A missing or empty file is simply a wall without results; only a file with content that fails
  // to parse is moved aside.
  if (length <= 0) return;
  bool read = false;
  if (static_cast<size_t>(length) == kScoreFileBytes) {
    std::vector<uint8_t> bytes(kScoreFileBytes);
    // Parsed into a local copy, so a file that fails halfway leaves m_Places untouched.
    CScorePlaces places;
    if (ReadWholeFileW(path.Text(), bytes.data(), static_cast<int32_t>(bytes.size())) == length &&
        ParseScoreFile(bytes.data(), bytes.size(), places)) {
      for (size_t i = 0; i < 3; ++i) m_Places[i].place = places[i];
      read = true;
    }
  }
  if (!read) {
    KeepAside(path);
    return;
  }
  if (firstTime != 0) {
    // Only the used flag is cleared; score and picture bytes stay until a new result overwrites
    // them.
    m_Places[1].place.flags &= ~kScorePlaceUsed;
    m_Places[2].place.flags &= ~kScorePlaceUsed;
    Save();
  }
}

void CWallOfFame::Save() {
  // Places fill from the front, so an unused first place means there is no result to write.
  if (m_Folder.Length() == 0 || !m_Places[0].place.IsUsed()) return;
  CScorePlaces places;
  for (size_t i = 0; i < 3; ++i) places[i] = m_Places[i].place;
  const std::vector<uint8_t> bytes = WriteScoreFile(places);
  CSmallWString path = m_Folder;
  path.Append(kScoreFileName);
  if (!WriteWholeFileW(path.Text(), bytes.data(), static_cast<int32_t>(bytes.size()))) {
    QIM_LOG("wall", "the wall of fame could not be saved");
  }
}

void CWallOfFame::UploadPictures() {
  for (CScoreRecord& record : m_Places) {
    D3DLOCKED_RECT locked;
    if (!Lock(record.texture, kBlockRowBytes, locked)) continue;
    auto* bits = static_cast<uint8_t*>(locked.pBits);
    for (int32_t row = 0; row < kBlockRows; ++row) {
      // Copied row by row because the texture's pitch may be larger than the 512 bytes of a block
      // row.
      std::memcpy(bits + static_cast<size_t>(locked.Pitch) * row, record.place.picture.data() + kBlockRowBytes * row,
                  kBlockRowBytes);
    }
    RZ::UnlockTexture(record.texture);
  }
}

// The reverse of UploadPictures: fetches the compressed bytes that the file needs. If the lock
// fails, the place's bytes stay as they were.
void CWallOfFame::ReadPicture(CScoreRecord& record) {
  D3DLOCKED_RECT locked;
  if (!Lock(record.texture, kBlockRowBytes, locked)) return;
  const auto* bits = static_cast<const uint8_t*>(locked.pBits);
  for (int32_t row = 0; row < kBlockRows; ++row) {
    std::memcpy(record.place.picture.data() + kBlockRowBytes * row, bits + static_cast<size_t>(locked.Pitch) * row,
                kBlockRowBytes);
  }
  RZ::UnlockTexture(record.texture);
}

void CWallOfFame::TakeSnapshot() {
  if (m_SnapshotTaken != 0 || m_View == nullptr || !m_View->HasBuffers() || m_Snapshot.empty()) return;
  // The size is that of the view at construction, so the view's picture must not have become
  // smaller since.
  std::memcpy(m_Snapshot.data(), m_View->GetPicture(), m_Snapshot.size() * sizeof(uint32_t));
  m_SnapshotTaken = 1;
}

// Finds the first place that is free or beaten. With 90, 70, 50 stored and higher scores winning,
// 70 beats only the 50 and lands at index 2, behind the older 70; a score of 50 beats nothing and
// returns false.
bool CWallOfFame::Insert(int32_t score, RZ::CTextureRecord* picture) {
  m_Timer = 0.0f;
  m_NewPlace = -1;
  const bool snapshot = m_SnapshotTaken != 0;
  // The snapshot is used up even when the score does not place, so the next game can take its own.
  m_SnapshotTaken = 0;
  m_LastScore = score;

  int32_t i = 0;
  for (; i < 3; ++i) {
    const CScorePlace& stored = m_Places[i].place;
    if (!stored.IsUsed()) break;
    const bool beats = m_HigherIsBetter != 0 ? stored.score < score : score < stored.score;
    if (beats) break;
  }
  if (i == 3) return false;
  // Runs from the bottom up so that no place is overwritten before it is copied; the last one
  // drops out. Only the file fields move, the textures stay where they are until UploadPictures.
  for (int32_t j = 2; j > i; --j) m_Places[j].place = m_Places[j - 1].place;

  CScoreRecord& record = m_Places[i];
  record.place = CScorePlace{};
  if (snapshot && m_View != nullptr) {
    const int32_t w = m_View->GetWidth(), h = m_View->GetHeight();
    // Sets the top byte, alpha in ARGB order, so the picture is opaque whatever the camera left
    // there.
    for (uint32_t& p : m_Snapshot) p |= 0xFF000000u;
    RZ::CTextureRecord* shot = RZ::GetTexture("software_wb", RZ::kTextureFormatDynamic, w, h);
    D3DLOCKED_RECT locked;
    if (Lock(shot, static_cast<size_t>(w) * 4, locked)) {
      auto* bits = static_cast<uint8_t*>(locked.pBits);
      for (int32_t y = 0; y < h; ++y) {
        std::memcpy(bits + static_cast<size_t>(locked.Pitch) * y, m_Snapshot.data() + static_cast<size_t>(y) * w,
                    static_cast<size_t>(w) * 4);
      }
      RZ::UnlockTexture(shot);
      // The copy scales the camera picture to 256 x 128 and compresses it to DXT1.
      CopyPictureToTexture(shot, record.texture);
    }
    RZ::ReleaseTexture(shot);
  } else {
    CopyPictureToTexture(picture, record.texture);
  }
  // Must come before UploadPictures, which would otherwise write the new place's blank bytes over
  // the picture just made. The upload then brings the textures of the shifted places up to date.
  ReadPicture(record);
  UploadPictures();
  record.place.flags |= kScorePlaceUsed;
  record.place.score = score;
  m_NewPlace = i;
  Save();
  return true;
}

void CWallOfFame::ShowCongratulations(int32_t score) {
  m_Message = FormatText(GetText("WOF_CONGRAT"), NumberText(score));
  SetGameMessageLine(0, m_Message);
}

void CWallOfFame::ShowScore(int32_t score) {
  m_Message = FormatText(GetText("WOF_SCORE"), NumberText(score));
  SetGameMessageLine(0, m_Message);
}

void CWallOfFame::ShowCanceled() {
  m_NewPlace = -1;
  m_SnapshotTaken = 0;
  // The message is kept in any case, but the shared line changes only while the game shows this
  // wall's level. The -1 then marks that no level is shown.
  m_Message = GetText("GAME_CANCELED");
  if (m_Game != nullptr && m_Game->GetShownLevel() == m_Level) {
    SetGameMessageLine(0, m_Message);
    m_Game->SetShownLevel(-1);
  }
}

void CWallOfFame::Draw(float dt) {
  m_Timer += dt;
  const float W = static_cast<float>(RZ::CaptureScreenWidth());
  const float H = static_cast<float>(RZ::CaptureScreenHeight());
  const float boxW = 0.259765625f * W;
  const float boxH = 0.26041666f * H;
  RZ::CTextStyle* style = LargeStyle(m_View);
  for (int32_t i = 0; i < 3; ++i) {
    // On a 1024 x 768 screen each box is 266 x 200; the boxes start at x 55, 376 and 697 and step
    // down through y 192, 256 and 320.
    float x0 = 0.05375f * W + static_cast<float>(i) * (0.05375f * W + boxW);
    float y0 = 0.25f * H + static_cast<float>(i) * (0.25f * boxH + 0.018229166f * H);
    float x1 = x0 + boxW, y1 = y0 + boxH;
    if (i == m_NewPlace) {
      // A triangle wave over 0.7 of the timer's units: t runs 0 to 69 and u climbs to 1 at 35,
      // then falls again. At the peak a 266 x 200 box grows by 19 pixels left and right and about
      // 14 above and below. Insert resets the timer, so the pulse starts at normal size.
      const int32_t t = static_cast<int32_t>(m_Timer * 100.0f) % 70;
      const float u = static_cast<float>(t > 35 ? 70 - t : t) * 0.028571429f;
      const float gx = u * boxW / 14.0f, gy = u * boxH / 14.0f;
      x0 -= gx;
      x1 += gx;
      y0 -= gy;
      y1 += gy;
    }
    const float bw = x1 - x0, bh = y1 - y0;
    // Border and frame follow the pulsing height: at 1024 x 768 a resting box gives k = 0.667, a
    // border of 7.3 and a frame size of 20.
    const float k = bh / (300.0f * H / 768.0f);
    const float b = W / 1024.0f * k * 11.0f;
    const CVector2 c0(x0 - b, y0 - b), c1(x1 + b, y1 + b);
    const CScoreRecord& record = m_Places[i];
    if (record.place.IsUsed()) {
      RZ::CCaptureQuad q;
      q.shadingType = RZ::kShadingPicture;
      q.baseTexture = record.texture;
      q.x0 = x0;
      q.y0 = y0;
      q.x1 = x1;
      q.y1 = y1;
      RZ::CaptureDrawQuad(q);
      DrawPanelFrame(c0, c1, 0.0f, 30.0f * k, i == m_NewPlace ? 4 : 1, 255);
      // The score sits in the lower part of the picture, from 67.5% to 92.5% of its height, in red
      // for the new place.
      FitAndDraw(style, NumberText(record.place.score), x0, y0 + 0.675f * bh, x1, y0 + 0.925f * bh,
                 i == m_NewPlace ? 0xFFFF0000u : 0xFFFFFFFFu);
    } else {
      DrawPanelFrame(c0, c1, 0.0f, 30.0f * k, 2, 128);
      DrawPanelFrame(c0, c1, 0.0f, 30.0f * k, 1, 255);
      FitAndDraw(style, CSmallWString(u"?"), x0 + bw / 3.0f, y0 + bh / 3.0f, x1 - bw / 3.0f, y1 - bh / 3.0f,
                 0xFFFFFFFFu);
    }
  }
  DrawGameMessage();
}

void CopyPictureToTexture(RZ::CTextureRecord* source, RZ::CTextureRecord* destination) {
  if (source == nullptr || destination == nullptr) return;
  RZ::CopyTexture(destination, nullptr, source, nullptr);
}

void KeepWallOnLevel(std::unique_ptr<CWallOfFame>& wall, int32_t& wallLevel, CMiniGame* game, RZ::CWebcamView* view,
                     uint8_t* firstTimeFlags, bool higherIsBetter) {
  // Unlike the constructor, this needs a game that is not null.
  const int32_t level = game->GetLevel();
  if (wall != nullptr && wallLevel == level) return;
  // The old wall goes first, so its textures are released before the new one asks for its own. Its
  // results are already on disk, since Insert saves at once.
  wall.reset();
  // Levels above 2 share the last byte, just as they share the \"Advance\" folder.
  const size_t slot = static_cast<size_t>(std::clamp(level, 0, 2));
  wall = std::make_unique<CWallOfFame>(game, game->GetName(), level, view, firstTimeFlags[slot]);
  wallLevel = level;
  firstTimeFlags[slot] = 0;
  // Can follow the loading because the stored order is taken as it is; only Insert compares
  // scores.
  wall->SetHigherIsBetter(higherIsBetter);
}
