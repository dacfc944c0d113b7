// The presenter's dressing as the mini-game tests see it: the outline as the driver sets it, no
// hat (no mesh files). Weak, so a driver linked into the test program takes their place.
#include "engine/foundation/color.h"
#include "engine/objects/object.h"
#include "game/shell/game_scene.h"

__attribute__((weak)) void SetObjectOutline(RZ::Object* object) {
  if (object == nullptr) return;
  object->SetOutlined(true);
  object->m_OutlineColor = CColor(0xFF000000u);
  object->m_OutlineWidth = 0.02f;
}
__attribute__((weak)) void PutHatOnActor(RZ::Object*) {}
