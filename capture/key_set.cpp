/*
 * Each update numbers the keys, paints their labels into a cleared map, has the view measure the
 * motion per label and passes each key its own value, or 0 when the background moves too much.
 */
#include "capture/key_set.h"

#include <cstring>

#include "capture/motion_key.h"
#include "capture/webcam_view.h"

namespace RZ {

CKeySet::CKeySet(CWebcamView* view) : m_view(view) { m_keys.reserve(8); }

void CKeySet::AddKey(CMotionKey* key) {
  if (key == nullptr || GetKeyCount() >= kMaxKeys) return;
  m_keys.push_back(key);
}

void CKeySet::Update(float dt) {
  std::memset(m_labelMap, 0, sizeof m_labelMap);
  const int32_t count = GetKeyCount();
  for (int32_t i = 0; i < count; ++i) {
    // Labels start at 1 because 0 is the background; a byte map can number 255 keys at most.
    m_keys[static_cast<size_t>(i)]->label = i + 1;
    m_keys[static_cast<size_t>(i)]->PaintLabel(m_labelMap);
  }
  if (m_view != nullptr) {
    m_view->GetLabelMotion(m_labelMap, m_motion, count + 1);
  } else {
    std::memset(m_motion, 0, sizeof m_motion);
  }
  const bool quiet = m_motion[0] < kBackgroundLimit;
  for (int32_t i = 0; i < count; ++i) m_keys[static_cast<size_t>(i)]->Update(dt, quiet ? m_motion[i + 1] : 0.0f);
}

void CKeySet::Draw(const CMatrix43* transform) {
  for (CMotionKey* key : m_keys) key->Draw(transform);
}

}  // namespace RZ
