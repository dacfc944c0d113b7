// A key set: the keys that share the motion grid on one screen. Each update paints every
// enabled key's label into a 42 x 32 label map (later keys over earlier ones), measures the
// motion under each label and hands it to the keys; when 35% or more of the cells outside all
// keys move (the player sweeps the whole picture), no key charges.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/motion_grid.h"

namespace RZ {

class CMotionKey;
class CWebcamView;
struct CMatrix43;

class CKeySet {
 public:
  static constexpr int32_t kMaxKeys = 255;
  static constexpr float kBackgroundLimit = 0.35f;

  // The keys read their motion from the view (null: they see none).
  explicit CKeySet(CWebcamView* view);
  CKeySet(const CKeySet&) = delete;
  CKeySet& operator=(const CKeySet&) = delete;

  // Appends a key (not owned); null and keys past the 255th are ignored.
  void AddKey(CMotionKey* key);
  void Update(float dt);
  // Draws every key in the order added.
  void Draw(const CMatrix43* transform);

  int32_t GetKeyCount() const { return static_cast<int32_t>(m_keys.size()); }
  CMotionKey* GetKey(int32_t i) const { return m_keys[static_cast<size_t>(i)]; }
  const uint8_t* GetLabelMap() const { return m_labelMap; }
  // The motion of label l in the last update (0 is the background).
  float GetLabelMotion(int32_t label) const { return m_motion[label]; }

 private:
  std::vector<CMotionKey*> m_keys;
  uint8_t m_labelMap[kGridCells] = {};
  float m_motion[256] = {};
  CWebcamView* m_view;
};

}  // namespace RZ
