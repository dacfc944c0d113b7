// The camera view's texture writes, served by the renderer's texture cache: a lockable texture
// record seen through the lock/pitch/unlock interface the camera view writes its picture with.
#pragma once

#include <cstdint>

#include "capture/webcam_view.h"

namespace RZ {

class CTextureRecord;

// Level 0 of the record, whole surface: the first row and the row pitch in bytes. False (bits
// null, pitch 0) when the record has no texture or the lock fails.
bool LockTextureBits(CTextureRecord* record, uint8_t*& bits, int32_t& pitch);
void UnlockTextureBits(CTextureRecord* record);

// A CWebcamTextureTarget over a texture record (not owned; null locks nothing).
class CTextureRecordTarget final : public CWebcamTextureTarget {
 public:
  explicit CTextureRecordTarget(CTextureRecord* record = nullptr) : m_Record(record) {}
  bool Lock(uint8_t*& bits, int32_t& pitch) override { return LockTextureBits(m_Record, bits, pitch); }
  void Unlock() override { UnlockTextureBits(m_Record); }
  CTextureRecord* m_Record;
};

}  // namespace RZ
