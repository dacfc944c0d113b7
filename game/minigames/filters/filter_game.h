#pragma once
// Filters, a picture toy: the camera picture through one of the 14 filters, chosen with the
// selector key; the camera key takes a photo of the filtered picture after five seconds.

#include <memory>

#include "game/minigames/filters/image_filter.h"
#include "game/minigames/photo_countdown.h"
#include "game/shell/mini_game.h"

class CFilterGame : public CMiniGame {
 public:
  explicit CFilterGame(RZ::CWebcamView* view);
  ~CFilterGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override;
  void ShowTutorial() override {}
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("back-to-space.ogg"); }

  // Builds the filter of the index unless it is the current one.
  void SelectFilter(int32_t index);
  int32_t GetFilterIndex() const { return m_FilterIndex; }
  CImageFilter* GetFilter() const { return m_Filter.get(); }
  const CPhotoCountdown& GetCountdown() const { return m_Countdown; }

  // The photo shows the filtered picture alone.
  static void DrawFilterPhoto(CMiniGame* game);
  // Raised until the first Filters photo of the run.
  static bool& PhotoHint();

 private:
  void UpdateKeys(float dt);

  std::unique_ptr<CImageFilter> m_Filter;
  int32_t m_FilterIndex = -1;
  CPhotoCountdown m_Countdown;
  RZ::CTextureRecord* m_Texture = nullptr;
};
