// CSkeleton: the bones of skinned meshes, shared by the id the mesh file gives.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/matrix.h"
#include "engine/foundation/ref_counted.h"
#include "engine/foundation/small_string.h"

namespace RZ {

struct CBone {
  CSmallString m_Name;
  int32_t m_Index = 0;
  int32_t m_Parent = -1;  // -1 for a root; otherwise an earlier bone
  CMatrix43 m_Bind;
  CMatrix43 m_InverseBind;
};

// A bone as the mesh file gives it (84 bytes: name of 32 characters, parent int32, 4x3 matrix).
struct CBoneRecord {
  char name[32] = {};  // at most 31 characters, terminated
  int32_t parent = -1;
  CMatrix43 matrix;
};

// Skeleton flags: the low byte is the bone count; the layout bits mark 30, 52 and 59 bones.
enum SkeletonFlags : uint32_t {
  kSkeletonBoneCountMask = 0xFF,
  kSkeleton30Bones = 0x100,
  kSkeleton52Bones = 0x200,
  kSkeleton59Bones = 0x400,
};

class CSkeleton : public CRefCounted {
 public:
  // The skeleton of this id when one is alive (the bone records are then not looked at); else a
  // new one from the records: the bone count is taken as a byte (the first count & 255 records
  // are used), each bone's inverse bind matrix is the inverse of its bind matrix, and a parent
  // that is not an earlier bone makes the bone a root.
  static TRef<CSkeleton> Get(uint32_t id, const std::vector<CBoneRecord>& bones);

  int32_t BoneCount() const { return static_cast<int32_t>(m_Flags & kSkeletonBoneCountMask); }
  bool Has30Bones() const { return (m_Flags & kSkeleton30Bones) != 0; }
  // The bone of that name (exact), or -1.
  int32_t FindBone(const char* name) const;

  uint32_t m_Id = 0;
  uint32_t m_Flags = 0;
  std::vector<CBone> m_Bones;

  static int32_t LiveCount();

 private:
  CSkeleton() = default;
  ~CSkeleton() override;
  CSkeleton* m_Next = nullptr;
};

}  // namespace RZ
