// Mesh records: fetching by name from the mesh folder, sharing, missing files, properties and the
// materials a file's records set up.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/objects/mesh_record.h"
#include "engine/render/material.h"
#include "tests/engine/objects/mesh_test_util.h"
#include "tests/fixtures/inf_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace RZ;

// Tests how a mesh record is fetched by name and how the contents of its file become materials,
// flags, bounds and textures. The MeshFolder fixture works in a temporary directory: a test writes
// a file there and calls GetMesh, which shortens the path to a name, looks for a live record when
// sharing applies, and otherwise loads. The remaining tests skip the disk and build a record
// straight from fixture bytes, or create an empty one and fill in fields by hand. Records are
// reference counted, so the lifetime of the local handles is part of what is tested.
class MeshFolder : public ::testing::Test {
 protected:
  // The folder is relative, and it resolves inside the temporary directory because the members
  // below are constructed before SetUp runs.
  void SetUp() override { SetMeshFolder("Data\\Meshes"); }
  void Write(const std::string& name, const std::string& bytes) { dir_.WriteFile("Data/Meshes/" + name, bytes); }
  // Must stay ahead of chdir_, which is initialised from its path. Destruction runs in reverse, so
  // the working directory is restored before the folder is deleted.
  qimtest::TempDir dir_;
  qimtest::ScopedChdir chdir_{dir_.path()};
};

TEST_F(MeshFolder, PathAndBareNameFetchedSharedGiveOneRecord) {
  Write("props/Crate.msh", qimtest::WriteMshFile(qimtest::MshQuad()));
  TRef<CMeshRecord> a = GetMesh("props\\Crate.MSH", true);
  ASSERT_TRUE(a);
  // The folder and the extension are dropped and the rest is lower-cased.
  EXPECT_STREQ(a->Name(), "crate");
  EXPECT_EQ(a->m_SubMeshes.size(), 1u);
  // The file lies in "props", so a bare name could not lead to it directly. The record is found by
  // its name among the live ones.
  TRef<CMeshRecord> b = GetMesh("crate", true);
  EXPECT_EQ(a, b);
  // The two references are a and b. The list of live records does not hold a counted one, or a
  // record could not be freed with its last user.
  EXPECT_EQ(a->GetRefCount(), 2);
}

TEST_F(MeshFolder, MissingFileGivesAnEmptyRecordAndUnsharedFetchesMakeNewOnes) {
  TRef<CMeshRecord> a = GetMesh("nothing_here", false);
  ASSERT_TRUE(a);
  // A missing file still counts as loaded, so code that waits for a record to finish does not wait
  // for ever.
  EXPECT_EQ(a->m_Flags & (kMeshLoaded | kMeshMissing), kMeshLoaded | kMeshMissing);
  EXPECT_TRUE(a->m_SubMeshes.empty());
  EXPECT_EQ(a->GetProperty("x").Length(), 0u);  // returns at once
  TRef<CMeshRecord> b = GetMesh("nothing_here", false);
  EXPECT_NE(a, b);
  // Without a name there is no record at all, unlike a name whose file is absent.
  EXPECT_FALSE(GetMesh(nullptr, true));
  EXPECT_FALSE(GetMesh("", true));
}

TEST_F(MeshFolder, SetAndFacNamesAreAlwaysShared) {
  Write("set_room.msh", qimtest::WriteMshFile(qimtest::MshQuad()));
  // Sharing is not asked for, but the "set_" prefix forces it. The second fetch, without the
  // extension, must then find the same record.
  TRef<CMeshRecord> a = GetMesh("set_room.msh", false);
  EXPECT_NE(a->m_Flags & kMeshShared, 0u);
  EXPECT_NE(a->m_Flags & kMeshSetName, 0u);
  TRef<CMeshRecord> b = GetMesh("set_room", true);
  EXPECT_EQ(a, b);
}

TEST_F(MeshFolder, RecordIsFreedWithItsLastReference) {
  Write("short_lived.msh", qimtest::WriteMshFile(qimtest::MshQuad()));
  // Counted relative to the present number, since other records may be alive.
  const int32_t live = CMeshRecord::LiveCount();
  {
    TRef<CMeshRecord> a = GetMesh("short_lived", true);
    EXPECT_EQ(CMeshRecord::LiveCount(), live + 1);
  }
  EXPECT_EQ(CMeshRecord::LiveCount(), live);
  // A freed record must also have left the linked list, or this walk would step onto released
  // memory.
  for (CMeshRecord* m = CMeshRecord::First(); m != nullptr; m = m->Next()) EXPECT_STRNE(m->Name(), "short_lived");
}

TEST_F(MeshFolder, WrongVersionLeavesALoadedEmptyRecord) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  d.version = 9;
  Write("old.msh", qimtest::WriteMshFile(d));
  TRef<CMeshRecord> mesh = GetMesh("old.msh", true);
  // Loaded without missing tells a file that was found but refused from one that was not there.
  EXPECT_EQ(mesh->m_Flags & (kMeshLoaded | kMeshMissing), kMeshLoaded);
  EXPECT_TRUE(mesh->m_SubMeshes.empty());
}

TEST_F(MeshFolder, LoadReadsTheExtraInformationAndAppliesItsTags) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  // The tag below names sub-mesh 1, so the file needs a second sub-object.
  d.subObjects.push_back(d.subObjects[0]);
  Write("sm_guest.msh", qimtest::WriteMshFile(d));
  Write("ExtraInfo/sm_guest.inf",
        qimtest::WriteInfFile({{13, qimtest::InfPropertiesPayload(std::string("[smi:1,6][land above]") + '\0')}}));
  TRef<CMeshRecord> mesh = GetMesh("sm_guest.msh", true);
  EXPECT_EQ(mesh->m_Properties, "[smi:1,6][land above]");
  // "[smi:1,6]" gives sub-mesh 1 the index 6.
  EXPECT_EQ(mesh->m_SubMeshes[1].m_Index, 6);
  EXPECT_NE(mesh->m_Flags & kMeshLandAbove, 0u);
  EXPECT_TRUE(mesh->IsReady());
}

TEST(MeshRecord, NameIsCutTo31Characters) {
  // The name has 36 characters, so the last five are lost.
  TRef<CMeshRecord> mesh = CMeshRecord::Create("abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_EQ(std::strlen(mesh->Name()), 31u);
  TRef<CMeshRecord> unnamed = CMeshRecord::Create(nullptr);
  EXPECT_EQ(std::strncmp(unnamed->Name(), "UNKNOWN ", 8), 0);
}

TEST(MeshRecord, PropertiesNeedTheSeparatorAndAShortValue) {
  TRef<CMeshRecord> mesh = CMeshRecord::Create("props");
  // A value follows ":" or "=". "loose blue" has a space instead, and the value of "long" has 34
  // characters, so it is refused as a whole instead of being cut. HasProperty compares the
  // bracketed text and needs no separator.
  mesh->m_Properties = "[colour:red][size=12][loose blue][long:0123456789012345678901234567890123]";
  EXPECT_STREQ(mesh->GetProperty("colour").Text(), "red");
  EXPECT_STREQ(mesh->GetProperty("size").Text(), "12");
  EXPECT_EQ(mesh->GetProperty("loose").Length(), 0u);
  EXPECT_EQ(mesh->GetProperty("long").Length(), 0u);
  EXPECT_TRUE(mesh->HasProperty("[loose blue]"));
  EXPECT_FALSE(mesh->HasProperty("[land above]"));
}

TEST(MeshRecord, MaterialBytesSetUpTheMaterial) {
  // One material byte is changed per case. Bits in flagsSet must all be on afterwards and bits in
  // flagsClear all off, and a mask of 0 checks nothing.
  struct Case {
    int byte;
    uint8_t value;
    uint8_t type;
    uint8_t flagsSet, flagsClear;
    uint32_t secondFlags;
  };
  const Case cases[] = {
      {14, 0x0A, 3, 0, kMaterialZWrite | kMaterialLighting, 0},  // z-write off and lighting off
      {7, 1, 5, 0, 0, 0},
      {12, 1, 24, 0, kMaterialLighting, 0},
      {14, 0x01, 27, 0, kMaterialLighting, 0x8},
      {14, 0x80, 7, 0, 0, 0},
      {14, 0x40, 3, 0, 0, 0x80},
      {4, 0x05, 11, kMaterialTwoSided, 0, 0},
      {8, 1, 3, kMaterialAlphaTest, 0, 0},
      {4, 0x02, 3, 0, 0, 0x100},
  };
  for (const Case& c : cases) {
    // A fresh description for each case keeps a byte set by one case from affecting the next.
    qimtest::MshFileDesc d = qimtest::MshQuad();
    d.materials[0].bytes[static_cast<size_t>(c.byte)] = c.value;
    TRef<CMeshRecord> mesh = meshtest::BuildMesh("mat", d);
    ASSERT_EQ(mesh->m_Materials.size(), 1u);
    const CMaterial& m = mesh->m_Materials[0];
    EXPECT_EQ(m.m_ShadingType, c.type) << c.byte << " " << int(c.value);
    EXPECT_EQ(m.m_Flags & c.flagsSet, c.flagsSet) << c.byte << " " << int(c.value);
    EXPECT_EQ(m.m_Flags & c.flagsClear, 0) << c.byte << " " << int(c.value);
    EXPECT_EQ(m.m_SecondFlags & c.secondFlags, c.secondFlags) << c.byte << " " << int(c.value);
  }
}

TEST(MeshRecord, SecondTextureTurnsLightingOffAndMarksTheRecord) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  d.textures.push_back("lm_room_0.dds");
  // Slot 2 of the material now refers to texture 1, the one just added.
  d.materials[0].bytes[2] = 1;
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("lit", d);
  const CMaterial& m = mesh->m_Materials[0];
  EXPECT_EQ(m.m_TextureIndex[2], 1);
  EXPECT_NE(m.m_Flags & kMaterialSecondLayer, 0);
  EXPECT_EQ(m.m_Flags & kMaterialLighting, 0);
  EXPECT_NE(mesh->m_Flags & kMeshSecondTexture, 0u);
  EXPECT_NE(mesh->m_Flags & kMeshLightMapVariants, 0u);
}

TEST(MeshRecord, GroupFlagsComeFromTheHeaderBits) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  qimtest::MshGroup& g = d.subObjects[0].groups[0];
  g.g = 0x02 | 0x04 | 0x80;
  g.h = 0x08 | 0x02;
  g.k = 0x01;
  d.materials[0].bytes[0] = 0;
  d.flagsA = 0x08 | 0x10 | 0x20 | 0x40;
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("group_flags", d);
  const CMeshPart& part = mesh->m_SubMeshes[0].m_Groups[0];
  EXPECT_EQ(part.m_Flags & 0x2000u, 0x2000u);
  EXPECT_EQ(part.m_Flags & 0x4000u, 0x4000u);
  EXPECT_EQ(part.m_Flags & 0x40000u, 0x40000u);
  EXPECT_EQ(part.m_Flags & 0x800u, 0x800u);
  EXPECT_EQ(part.m_Flags & 0x100000u, 0x100000u);
  EXPECT_EQ(part.m_Flags & 0x400u, 0x400u);
  // Reflecting: the material becomes type 5 with z-write on, so the group is sorted transparent.
  EXPECT_EQ(mesh->m_Materials[0].m_ShadingType, 5);
  EXPECT_EQ(part.m_Flags & kPartSortedTransparent, kPartSortedTransparent);
  // Other flags may be set as well, since the comparison masks them out, but these six must all be
  // present.
  const uint32_t want =
      kMeshReflecting | kMeshShadowReceiver | kMeshHeaderA3 | kMeshHeaderA4 | kMeshRandomAnimations | kMeshHeaderA6;
  EXPECT_EQ(mesh->m_Flags & want, want);
}

TEST(MeshRecord, SubObjectShowAndHideFollowTheHideMask) {
  // Both fields hold a bit number counted from 1, with 0 meaning no rule. Hide 4 reacts to bit 3
  // of the mask, and show 16 needs bit 15, so an empty mask shows the first and hides the second.
  CSubMesh s;
  EXPECT_TRUE(s.IsShownWith(0xFFFF));
  s.m_Hide = 4;
  EXPECT_TRUE(s.IsShownWith(0));
  EXPECT_FALSE(s.IsShownWith(1u << 3));
  s.m_Hide = 0;
  s.m_Show = 16;
  EXPECT_FALSE(s.IsShownWith(0));
  EXPECT_TRUE(s.IsShownWith(1u << 15));
}

TEST(MeshRecord, DrawGroupsCountThroughTheSubObjects) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  d.subObjects.push_back(d.subObjects[0]);
  // Sub-object 0 has one group and sub-object 1 has two. Draw groups count straight on across
  // them, so number 2 is the second group of sub-object 1, and three groups of four vertices make
  // 12.
  d.subObjects[1].groups.push_back(d.subObjects[1].groups[0]);
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("groups", d);
  EXPECT_EQ(mesh->CountDrawGroups(), 3);
  EXPECT_EQ(mesh->GetDrawGroup(2), &mesh->m_SubMeshes[1].m_Groups[1]);
  EXPECT_EQ(mesh->GetDrawGroup(3), nullptr);
  EXPECT_EQ(mesh->GetDrawGroup(-1), nullptr);
  EXPECT_EQ(mesh->TotalVertexCount(), 12);
}

TEST(MeshRecord, BoundsCoverTheVerticesWithTheRadiusLowered) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("bounds", qimtest::MshQuad(2.0f));
  EXPECT_EQ(mesh->m_Bounds.m_Centre.x, 1.0f);
  EXPECT_EQ(mesh->m_Bounds.m_HalfExtents.y, 1.0f);
  EXPECT_EQ(mesh->m_Bounds.m_HalfExtents.z, 0.0f);
  // The flat quad has half extents 1, 1 and 0, so the radius is the square root of 1 + 1 + 0.
  EXPECT_FLOAT_EQ(mesh->m_Bounds.m_Radius, std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(mesh->m_SubMeshes[0].m_Bounds.m_Radius, std::sqrt(2.0f));
}

TEST(MeshRecord, TexturesComeFromTheCacheAndAreSwappedForOverrides) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  d.textures = {"one.dds", "two.dds"};
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("textures", d);
  ASSERT_EQ(mesh->TextureCount(), 2);
  EXPECT_STREQ(mesh->TextureName(1), "two.dds");
  EXPECT_TRUE(mesh->IsReady());  // missing textures count as finished
  // The material asks for texture 0, so with the two entries exchanged it should receive the
  // record's texture 1.
  CTextureRecord* swapped[2] = {mesh->Texture(1), mesh->Texture(0)};
  mesh->SetTextureList(swapped);
  // Materials hold a resolved pointer, so a change of list shows only after this call. A null list
  // brings back the record's own textures.
  mesh->ResolveTextures();
  EXPECT_EQ(mesh->m_Materials[0].m_BaseTexture, swapped[0]);
  mesh->SetTextureList(nullptr);
  mesh->ResolveTextures();
  EXPECT_EQ(mesh->m_Materials[0].m_BaseTexture, mesh->Texture(0));
}

}  // namespace
