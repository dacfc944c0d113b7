// The fixture character scene of the drawing golden test and benchmark: a character of two part
// meshes (a body of two stacked boxes on a two-bone skeleton, and a head with a transparent visor)
// posed by a fixture animation that bends the upper bone, outlined, casting its projected shadow
// on a receiving floor. Written with the fixture writers, drawn on the GL device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/matrix.h"
#include "engine/foundation/ref_counted.h"
#include "engine/foundation/vector.h"
#include "engine/objects/mesh_record.h"

namespace chartest {

constexpr int kSceneWidth = 160;
constexpr int kSceneHeight = 120;
constexpr int kSceneBlock = 8;

struct CCharacter {
  RZ::TRef<RZ::CMeshRecord> body, head, floor;
  std::string animationBytes;
  RZ::CTextureRecord* shadowTexture = nullptr;  // made on the first frame; the caller releases it
};

// The meshes built from fixture files (a device must exist: textures are fetched while building).
CCharacter MakeCharacter();
// The two skinning matrices at time t of the fixture animation; extraBendDegrees turns the upper
// bone further (the deliberate change the golden test must catch).
std::vector<RZ::CMatrix43> PoseCharacter(const CCharacter& c, int32_t timeMs, float extraBendDegrees);
// Draws one frame of the scene (floor, shadow, outline, character, transparent visor) on the
// current device.
void DrawCharacterFrame(CCharacter& c, const std::vector<RZ::CMatrix43>& bones, const RZ::CMatrix43& world);

// Opens a hidden window and GL device, renders the scene at 200 ms and reads it back. False
// (with the reason) without a display.
bool RenderCharacterScene(std::vector<uint32_t>* picture, std::string* error, float extraBendDegrees);
// The same body and floor as real objects through the draw lists: the body casts its shadow by
// itself (slot, coverage, texture, ground quad) onto the floor, a shadow receiver.
bool RenderObjectShadowScene(std::vector<uint32_t>* picture, std::string* error, const CVector3& casterAt,
                             bool groundShadowsOff);
// Block averages (RGB bytes) of a picture.
std::vector<uint8_t> BlockAverages(const std::vector<uint32_t>& picture, int width, int height, int block);

}  // namespace chartest
