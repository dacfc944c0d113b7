// Animation variant sets: "aa_<mesh>_vNN.anm" of the auto-animated index, shared by mesh name.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/objects/anim_variant_set.h"
#include "engine/objects/animation.h"
#include "engine/objects/animation_cache.h"
#include "engine/objects/mesh_record.h"
#include "engine/render/device.h"
#include "tests/fixtures/anm_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace RZ;

// Writes twelve fan variants and one solo variant to a temporary folder and scans them into the
// auto-animated index, which EnsureVariantSet then searches by mesh name.
class VariantSet : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::testing::SetAnimationFolder(kAnimationFolder);
    const std::string anm = qimtest::WriteAnm(qimtest::SyntheticAnm(3, 4)).bytes;
    char name[64];
    for (int i = 0; i < 12; ++i) {
      std::snprintf(name, sizeof name, "Data/Animations/AutoAnimated/aa_fan_v%02d.anm", i);
      // Variant 5 exists on disk and enters the index, but its bytes are no animation, so it fails
      // only on loading.
      dir_.WriteFile(name, i == 5 ? std::string("broken") : anm);
    }
    dir_.WriteFile("Data/Animations/AutoAnimated/aa_solo_v00.anm", anm);
    // Cleared after the files are written, so the scan reads the folder as it is now.
    qim::fs::ClearFolderCache();
    GetAutoAnimatedIndex().ScanVersioned("Data\\Animations\\AutoAnimated\\", ".anm", false);
  }
  void TearDown() override { GetAutoAnimatedIndex().Clear(); }

  static TRef<CMeshRecord> Mesh(const char* name, bool random) {
    TRef<CMeshRecord> mesh = CMeshRecord::Create(name);
    if (random) mesh->m_Flags |= kMeshRandomAnimations;
    return mesh;
  }

  qimtest::TempDir dir_;
  qimtest::ScopedChdir chdir_{dir_.path()};
};

TEST_F(VariantSet, TwelveVariantsLoadZeroToElevenAndABadOneIsNull) {
  TRef<CMeshRecord> mesh = Mesh("fan", true);
  EnsureVariantSet(*mesh);
  ASSERT_TRUE(mesh->m_VariantSet);
  EXPECT_STREQ(mesh->m_VariantSet->Name(), "fan");
  // The failed variant still counts and keeps its slot, so later numbers do not shift: Variant(11)
  // is still v11.
  ASSERT_EQ(mesh->m_VariantSet->VariantCount(), 12);
  EXPECT_STREQ(mesh->m_VariantSet->Variant(0)->Name(), "aa_fan_v00");
  EXPECT_STREQ(mesh->m_VariantSet->Variant(11)->Name(), "aa_fan_v11");
  EXPECT_EQ(mesh->m_VariantSet->Variant(5), nullptr);
  // An index past the end gives null, just like a failed load, so callers must check every result.
  EXPECT_EQ(mesh->m_VariantSet->Variant(12), nullptr);
}

TEST_F(VariantSet, SharedByMeshNameAndFreedWithTheLastMesh) {
  const int32_t live = CAnimVariantSet::LiveCount();
  {
    TRef<CMeshRecord> a = Mesh("solo", true), b = Mesh("solo", true);
    EnsureVariantSet(*a);
    EnsureVariantSet(*b);
    ASSERT_TRUE(a->m_VariantSet);
    EXPECT_EQ(a->m_VariantSet, b->m_VariantSet);
    // The two references are the two meshes'. Nothing else holds the set, so it is freed when the
    // block ends.
    EXPECT_EQ(a->m_VariantSet->GetRefCount(), 2);
    EXPECT_EQ(CAnimVariantSet::LiveCount(), live + 1);
  }
  EXPECT_EQ(CAnimVariantSet::LiveCount(), live);
}

TEST_F(VariantSet, NoSetWithoutTheFlagOrTheIndexEntry) {
  // Each mesh lacks one condition: fan has files but no flag, and nobody has the flag but no
  // files.
  TRef<CMeshRecord> unflagged = Mesh("fan", false), unknown = Mesh("nobody", true);
  EnsureVariantSet(*unflagged);
  EnsureVariantSet(*unknown);
  EXPECT_FALSE(unflagged->m_VariantSet);
  EXPECT_FALSE(unknown->m_VariantSet);
}

}  // namespace
