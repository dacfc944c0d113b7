// Skeletons shared by id, their layout flags and bone records.
#include <gtest/gtest.h>

#include "engine/objects/mesh_record.h"
#include "engine/objects/skeleton.h"
#include "tests/engine/objects/mesh_test_util.h"

namespace {

using namespace RZ;

// Builds a chain: bone i hangs from bone i - 1, the root has parent -1, and bone i's matrix moves
// it i units along z. That makes the expected parents and inverses easy to read off the index.
std::vector<CBoneRecord> Bones(int n) {
  std::vector<CBoneRecord> bones(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::snprintf(bones[static_cast<size_t>(i)].name, 32, "bone%d", i);
    bones[static_cast<size_t>(i)].parent = i - 1;
    bones[static_cast<size_t>(i)].matrix.SetTranslation({0.0f, 0.0f, static_cast<float>(i)});
  }
  return bones;
}

TEST(Skeleton, SameIdSharesEvenWithOtherBones) {
  TRef<CSkeleton> a = CSkeleton::Get(9001, Bones(3));
  TRef<CSkeleton> b = CSkeleton::Get(9001, Bones(5));
  EXPECT_EQ(a, b);
  // The id alone decides: the five bones of the second call are ignored and the first three stay.
  EXPECT_EQ(b->BoneCount(), 3);
  EXPECT_EQ(a->GetRefCount(), 2);
}

TEST(Skeleton, LayoutFlagsMarkThirtyFiftyTwoAndFiftyNineBones) {
  const struct {
    int bones;
    uint32_t flag;
  } cases[] = {{30, kSkeleton30Bones}, {31, 0}, {52, kSkeleton52Bones}, {59, kSkeleton59Bones}, {29, 0}};
  uint32_t id = 9100;
  for (const auto& c : cases) {
    // Each case takes a new id, because an id already in use would return its existing skeleton
    // whatever the bone count.
    TRef<CSkeleton> s = CSkeleton::Get(id++, Bones(c.bones));
    EXPECT_EQ(s->m_Flags & (kSkeleton30Bones | kSkeleton52Bones | kSkeleton59Bones), c.flag) << c.bones;
    EXPECT_EQ(s->BoneCount(), c.bones);
  }
}

TEST(Skeleton, BonesKeepNameParentAndBindMatrixWithItsInverse) {
  std::vector<CBoneRecord> bones = Bones(4);
  // A parent must come earlier in the list than its child, so that one forward pass can handle
  // parents first. Other values become -1, which turns the bone into a root.
  bones[2].parent = 3;    // a later bone cannot be a parent
  bones[3].parent = 200;  // nor a bone that does not exist
  TRef<CSkeleton> s = CSkeleton::Get(9200, bones);
  EXPECT_STREQ(s->m_Bones[1].m_Name.Text(), "bone1");
  EXPECT_EQ(s->m_Bones[1].m_Parent, 0);
  EXPECT_EQ(s->m_Bones[2].m_Parent, -1);
  EXPECT_EQ(s->m_Bones[3].m_Parent, -1);
  EXPECT_EQ(s->m_Bones[3].m_Index, 3);
  // Bone 2's bind matrix moves it by z = 2, so the translation row of the inverse holds -2.
  EXPECT_EQ(s->m_Bones[2].m_InverseBind.m[3][2], -2.0f);
  EXPECT_EQ(s->FindBone("bone3"), 3);
  EXPECT_EQ(s->FindBone("nope"), -1);
}

TEST(Skeleton, BoneCountIsTakenAsAByte) {
  // 258 is 256 + 2, so the low byte leaves 2, and the bone array is cut to the same length as the
  // count.
  TRef<CSkeleton> s = CSkeleton::Get(9300, Bones(258));
  EXPECT_EQ(s->BoneCount(), 2);
  EXPECT_EQ(s->m_Bones.size(), 2u);
}

TEST(Skeleton, FreedWithTheLastMesh) {
  const int32_t live = CSkeleton::LiveCount();
  {
    qimtest::MshFileDesc d = qimtest::MshQuad();
    d.skeletonId = 9400;
    d.bones = {{"root", -1, qimtest::MshIdentity()}};
    // One skin record for each of the quad's four vertices; this is what makes the group count as
    // skinned.
    d.subObjects[0].groups[0].skin = {{}, {}, {}, {}};
    TRef<CMeshRecord> a = meshtest::BuildMesh("skinned_a", d);
    TRef<CMeshRecord> b = meshtest::BuildMesh("skinned_b", d);
    EXPECT_EQ(a->m_Skeleton, b->m_Skeleton);
    EXPECT_NE(a->m_Flags & kMeshHasSkeleton, 0u);
    EXPECT_TRUE(a->m_SubMeshes[0].m_Groups[0].IsSkinned());
    // Two meshes with one id add a single skeleton, and it must go when both references end with
    // the block.
    EXPECT_EQ(CSkeleton::LiveCount(), live + 1);
  }
  EXPECT_EQ(CSkeleton::LiveCount(), live);
}

}  // namespace
