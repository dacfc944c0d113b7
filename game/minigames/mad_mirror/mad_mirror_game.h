#pragma once
// MadMirror, a picture toy: the camera picture seen in one of 16 distorting mirrors, chosen with
// the selector key; the camera key takes a photo after five seconds.

#include <array>
#include <memory>

#include "engine/objects/free_form.h"
#include "game/minigames/mad_mirror/mirror_map.h"
#include "game/minigames/photo_countdown.h"
#include "game/shell/mini_game.h"

namespace RZ {
class CMaterial;
}

class CMadMirrorGame : public CMiniGame {
 public:
  explicit CMadMirrorGame(RZ::CWebcamView* view);
  ~CMadMirrorGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override { return CSmallWString(u"MadMirror"); }
  void ShowTutorial() override {}
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("the-wonder-of-science.ogg"); }

  void Reset();
  // Fills the four meshes from the map of the mirror (the file is read again every time).
  void LoadMirrorMap(int32_t index);
  int32_t GetMirrorIndex() const { return m_MirrorIndex; }
  RZ::CFreeForm::CDesc* GetMesh(int q) const { return m_Meshes[static_cast<size_t>(q)]; }
  const CPhotoCountdown& GetCountdown() const { return m_Countdown; }

  // The photo shows the distorted picture alone.
  static void DrawMirrorPhoto(CMiniGame* game);
  // Raised until the first MadMirror photo of the run.
  static bool& PhotoHint();

 private:
  void UpdateKeys(float dt);
  void DrawMeshes();

  std::array<RZ::CFreeForm::CDesc*, 4> m_Meshes{};
  std::unique_ptr<RZ::CMaterial> m_Material;
  int32_t m_MirrorIndex = 0;
  CPhotoCountdown m_Countdown;
};
