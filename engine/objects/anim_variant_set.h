// CAnimVariantSet: the random animations a mesh plays on its own, "aa_<mesh>_vNN.anm" in
// "Data\Animations\AutoAnimated\", shared by mesh name.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/ref_counted.h"

namespace RZ {

class CAnimation;
class CMeshRecord;

class CAnimVariantSet : public CRefCounted {
 public:
  const char* Name() const { return m_Name; }
  int32_t VariantCount() const { return static_cast<int32_t>(m_Variants.size()); }
  // Variant i (null when it failed to load or i is out of range).
  CAnimation* Variant(int32_t i) const;

  static int32_t LiveCount();

 private:
  friend void EnsureVariantSet(CMeshRecord& mesh);
  CAnimVariantSet();
  ~CAnimVariantSet() override;

  char m_Name[32] = {};
  std::vector<CAnimation*> m_Variants;  // one reference each, or null
  CAnimVariantSet* m_Next = nullptr;
};

// For a mesh with flag 0x800 and no set yet: shares the live set of the mesh's name, or makes one
// with the variant count of "aa_<mesh>_v00.anm" in the auto-animated name index (none for 0).
void EnsureVariantSet(CMeshRecord& mesh);

}  // namespace RZ
