// Reads a scene file image (".flm", plain or "zcmp"), then runs it: activation, ticks, channel
// writes and frame steps over whatever elements and links the bytes made.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"
#include "engine/scene/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> owned;
  const uint8_t* image = nullptr;
  size_t imageSize = 0;
  if (!RZ::UnpackSceneImage(data, size, &owned, &image, &imageSize)) return 0;
  RZ::CScene scene;
  scene.ReadFromImage(image, imageSize, "fuzz.flm");
  scene.ActivateAll();
  for (int i = 0; i < 24; ++i) {
    RZ::SetSceneTickTime((i * 37) % 101);
    scene.Tick();
    scene.SetVariable(scene.GetName(i % 4), static_cast<float>(i) * 0.1f);
    scene.GetChannelValue(i - 2);
    scene.UpdateFrame();
  }
  return 0;
}
