// The assembly rules a mesh's name, pivots and property tags trigger, and the standard seams.
#include <gtest/gtest.h>

#include "engine/objects/mesh_assembly.h"
#include "engine/objects/mesh_info.h"
#include "engine/objects/mesh_record.h"
#include "engine/render/material.h"
#include "tests/engine/objects/mesh_test_util.h"
#include "tests/fixtures/inf_writer.h"

namespace {

using namespace RZ;
using qimtest::MshFileDesc;

// Two sub-objects with pivots.
MshFileDesc TwoPivots(const char* first, const char* second) {
  MshFileDesc d = qimtest::MshQuad();
  // The copy is taken before either matrix is set, so both sub-objects start from the same quad
  // and differ only in their pivots.
  d.subObjects.push_back(d.subObjects[0]);
  d.subObjects[0].matrix = qimtest::MshTranslation(3, 0, 0);
  // The first pivot lies 3 units from the origin and the second only 1. Tests that depend on which
  // sub-object becomes the main one rely on these distances, so moving a pivot changes their
  // results.
  d.subObjects[1].matrix = qimtest::MshTranslation(0, 1, 0);
  d.pivots = true;
  d.pivotNames = {first, second};
  return d;
}

// Packs the property text into an in-memory inf file, reads it into the mesh, then runs the tag
// rules. The read has to come first because the rules work on what it stored.
void AfterInfo(CMeshRecord& mesh, const std::string& properties) {
  // The appended zero byte becomes part of the string, so the payload carries its terminator.
  const std::string inf = qimtest::WriteInfFile({{13, qimtest::InfPropertiesPayload(properties + '\0')}});
  ReadMeshExtraInfo(mesh, reinterpret_cast<const uint8_t*>(inf.data()), inf.size());
  assembly::ApplyRulesAfterExtraInfo(mesh);
}

// Gender and standard part are separate answers: 0 is male, 1 female, 2 neither. "cos_m_suit_fat"
// still counts as male but is no standard part, while "generic_head" is standard without a gender.
// "x_latex_f_head_v1" contains "_f_" and yet yields 2.
TEST(MeshAssembly, GenderAndStandardPartsByName) {
  const struct {
    const char* name;
    int gender;
    bool standard;
  } cases[] = {
      {"cos_m_suit", 0, true},        {"cos_m_suit_fat", 0, false}, {"cos_f_dress_enh", 1, false},
      {"head_f_anna", 1, true},       {"head_m_bob", 0, true},      {"latex_m_head_v2", 0, true},
      {"x_latex_f_head_v1", 2, true}, {"generic_head", 2, true},    {"crate", 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetMeshGender(c.name), c.gender) << c.name;
    EXPECT_EQ(IsStandardPart(c.name), c.standard) << c.name;
  }
}

// Three meshes are built from one description, and only the two whose names make them standard
// heads may be welded. Each pair holds a vertex and a seam position s; s is held to rows 0 to 9,
// so 12 reads row 9 and -4 reads row 0.
TEST(MeshAssembly, SeamsWeldPairedVerticesOnAPrivateCopy) {
  MshFileDesc d = qimtest::MshQuad();
  // Four default skin records, one per vertex, give the weld weights and bones to overwrite as
  // well as positions.
  d.subObjects[0].groups[0].skin = {{}, {}, {}, {}};
  d.subObjects[0].groups[0].pairs = {{1, 12}, {2, -4}, {9, 3}};    // s 12 uses row 9; vertex 9 is not there
  TRef<CMeshRecord> plain = meshtest::BuildMesh("seam_plain", d);  // same vertices, not a standard part
  TRef<CMeshRecord> male = meshtest::BuildMesh("head_m_seam", d);
  TRef<CMeshRecord> female = meshtest::BuildMesh("head_f_seam", d);
  const CMeshPart& gm = male->m_SubMeshes[0].m_Groups[0];
  const CMeshPart& gp = plain->m_SubMeshes[0].m_Groups[0];
  EXPECT_NE(gm.m_VertexList, gp.m_VertexList);
  EXPECT_EQ(gp.Vertices()[1].x, 1.0f);  // the other mesh's vertices are untouched
  // For row 9 the male position is entry 9, the male normal entry 19 and the female position entry
  // 29, so these blocks lie ten entries apart.
  EXPECT_EQ(gm.Vertices()[1].x, GetSeamTableEntry(9).x);
  EXPECT_EQ(gm.Vertices()[1].nz, GetSeamTableEntry(19).z);
  EXPECT_EQ(gm.Vertices()[2].y, GetSeamTableEntry(0).y);
  // Vertex 0 is in no pair and must keep its place.
  EXPECT_EQ(gm.Vertices()[0].x, 0.0f);
  EXPECT_EQ(female->m_SubMeshes[0].m_Groups[0].Vertices()[1].z, GetSeamTableEntry(29).z);
  const CSkinRecord& s = gm.SkinRecords()[1];
  // The welded vertex is split between two bones, 0.85 + 0.15 = 1, while the plain mesh keeps its
  // full weight on the first.
  EXPECT_EQ(s.weight[0], 0.85f);
  EXPECT_EQ(s.weight[1], 0.15f);
  EXPECT_EQ(s.bone[0], 3);
  EXPECT_EQ(s.bone[3], 4);
  EXPECT_EQ(gp.SkinRecords()[1].weight[0], 1.0f);
}

// One description is reused under several names, so the name and the skin alone decide whether its
// skeleton is kept.
TEST(MeshAssembly, SkeletonForKsNamesOrSkinnedGroupsButNeverTheGatehouse) {
  MshFileDesc d = qimtest::MshQuad();
  d.skeletonId = 9500;
  d.bones = {{"root", -1, qimtest::MshIdentity()}};
  EXPECT_TRUE(meshtest::BuildMesh("_ks_rig", d)->m_Skeleton);
  EXPECT_FALSE(meshtest::BuildMesh("plain_rig", d)->m_Skeleton);
  // From here on the group is skinned, which is enough for an ordinary name. The unskinned checks
  // have to stay above this line.
  d.subObjects[0].groups[0].skin = {{}, {}, {}, {}};
  EXPECT_TRUE(meshtest::BuildMesh("skinned_rig", d)->m_Skeleton);
  EXPECT_FALSE(meshtest::BuildMesh("fac_gatehouse", d)->m_Skeleton);
  TRef<CMeshRecord> glasses = meshtest::BuildMesh("acc_glasses_round", d);
  EXPECT_FALSE(glasses->m_Skeleton);
  // For glasses the skin goes along with the skeleton, although the description supplies both.
  EXPECT_FALSE(glasses->m_SubMeshes[0].m_Groups[0].IsSkinned());
  EXPECT_NE(glasses->m_Flags & kMeshGlasses, 0u);
}

// "_ca_" in a pivot name links and carries the sub-object, but the car body role needs the name to
// stop there: "carbody_ca_x" gets no body flag. "door_sa_ca_" is linked without being carried.
TEST(MeshAssembly, PivotNamesMakeLinkedSubObjectsAndCarParts) {
  const struct {
    const char* pivot;
    uint32_t flags;
    uint32_t meshFlags;
  } cases[] = {
      {"carbody_ca_", kSubMeshLinked | kSubMeshCarried | kSubMeshCarBody, kMeshCarBody},
      {"carbody_ca_x", kSubMeshLinked | kSubMeshCarried, 0},
      {"flwheel_ca_", kSubMeshLinked | kSubMeshCarried | kSubMeshWheel | kSubMeshFrontLeftWheel, 0},
      {"frwheel_ca_", kSubMeshLinked | kSubMeshCarried | kSubMeshWheel | kSubMeshFrontRightWheel, 0},
      {"rearwheels_ca_", kSubMeshLinked | kSubMeshCarried | kSubMeshWheel | kSubMeshRearWheels, 0},
      {"door_sa_ca_", kSubMeshLinked, 0},
      {"plain", 0, 0},
  };
  for (const auto& c : cases) {
    TRef<CMeshRecord> mesh = meshtest::BuildMesh("car", TwoPivots("base", c.pivot));
    // The tested pivot is the one nearer the origin, so it is also marked main; that bit is masked
    // out to compare just the name's flags.
    EXPECT_EQ(mesh->m_SubMeshes[1].m_Flags & ~kSubMeshMain, c.flags) << c.pivot;
    EXPECT_EQ(mesh->m_Flags & kMeshCarBody, c.meshFlags) << c.pivot;
  }
}

TEST(MeshAssembly, MainSubObjectIsThePivotNearestTheOrigin) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("main", TwoPivots("a", "b"));
  EXPECT_EQ(mesh->m_SubMeshes[0].m_Flags & kSubMeshMain, 0u);
  EXPECT_NE(mesh->m_SubMeshes[1].m_Flags & kSubMeshMain, 0u);
  // Translations sit in row 3, so the inverse of a shift by +1 in y holds -1 there.
  EXPECT_EQ(mesh->m_Pivots[1].m_Inverse.m[3][1], -1.0f);
  MshFileDesc marked = TwoPivots("a", "b");
  // A mark in the file outranks distance: sub-object 0 becomes main although its pivot is 3 units
  // away against 1.
  marked.subObjects[0].flags1 = 0x02;
  TRef<CMeshRecord> m2 = meshtest::BuildMesh("main2", marked);
  EXPECT_NE(m2->m_SubMeshes[0].m_Flags & kSubMeshMain, 0u);
  EXPECT_EQ(m2->m_SubMeshes[1].m_Flags & kSubMeshMain, 0u);
}

// The margin is 1/256 = 0.00390625 on both sides of 0..1. So 1.003 and -0.0039 still count as
// inside, while 1.004 and -0.004 turn wrapping on.
TEST(MeshAssembly, TextureWrapAllowsA256thMargin) {
  const struct {
    float u;
    bool wrap;
  } cases[] = {{1.003f, false}, {1.004f, true}, {-0.0039f, false}, {-0.004f, true}};
  for (const auto& c : cases) {
    MshFileDesc d = qimtest::MshQuad();
    d.subObjects[0].groups[0].vertices[1].u = c.u;
    TRef<CMeshRecord> mesh = meshtest::BuildMesh("wrap", d);
    EXPECT_EQ((mesh->m_Materials[0].m_Flags & kMaterialWrapU) != 0, c.wrap) << c.u;
    EXPECT_EQ(mesh->m_Materials[0].m_Flags & kMaterialWrapV, 0) << c.u;
  }
  MshFileDesc clamp = qimtest::MshQuad();
  clamp.subObjects[0].groups[0].vertices[1].u = 3.0f;
  // This group bit keeps wrapping off even though u = 3 is far outside the margin.
  clamp.subObjects[0].groups[0].h = 0x02;
  EXPECT_EQ(meshtest::BuildMesh("clamped", clamp)->m_Materials[0].m_Flags & kMaterialWrapU, 0);
}

TEST(MeshAssembly, BackdropTextureMarksItsGroups) {
  MshFileDesc d = qimtest::MshQuad();
  d.textures = {"wall.dds", "bd_sky.dds"};
  // Selects texture 1, "bd_sky.dds", for the material that both groups share. The bit set on the
  // second group is then the only difference, and it exempts that group from the mark.
  d.materials[0].bytes[0] = 1;
  d.subObjects[0].groups.push_back(d.subObjects[0].groups[0]);
  d.subObjects[0].groups[1].h = 0x08;
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("backdrop", d);
  EXPECT_NE(mesh->m_SubMeshes[0].m_Groups[0].m_Flags & kPartBackdropBody, 0u);
  EXPECT_EQ(mesh->m_SubMeshes[0].m_Groups[1].m_Flags & kPartBackdropBody, 0u);
}

TEST(MeshAssembly, PavementPointAndAnimatedMaterial) {
  MshFileDesc d = qimtest::MshQuad();
  d.namedPoints = {{"_sp_pavement_0", qimtest::MshIdentity()}};
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("pavement", d);
  EXPECT_NE(mesh->m_Flags & kMeshPavement, 0u);
  // The test's own reference is the only one, in contrast to the animated mesh below.
  EXPECT_EQ(mesh->GetRefCount(), 1);

  MshFileDesc moving = qimtest::MshQuad();
  moving.materials[0].bytes[14] = 0x04;
  moving.materials[0].bytes[21] = 9;  // v speed
  TRef<CMeshRecord> scroller = meshtest::BuildMesh("scroller", moving);
  // The quad's own v coordinates need no wrapping; the scrolling turns it on.
  EXPECT_NE(scroller->m_Materials[0].m_Flags & kMaterialWrapV, 0);
  EXPECT_EQ(scroller->GetRefCount(), 2);  // the renderer's list of animated materials holds one
}

// Tags apply in order: sub-object 1 becomes 7, the tag for the absent sub-object 5 is passed over,
// and 0 becomes 4. The unreadable "x" ends the run, so the last tag never turns 4 into 9.
TEST(MeshAssembly, SmiTagsRenumberSubObjectsUntilOneIsUnreadable) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("smi", TwoPivots("a", "b"));
  AfterInfo(*mesh, "[smi:1,7][smi:5,1][smi:0,4][smi:x,2][smi:0,9]");
  EXPECT_EQ(mesh->m_SubMeshes[0].m_Index, 4);
  EXPECT_EQ(mesh->m_SubMeshes[1].m_Index, 7);
}

TEST(MeshAssembly, AutoCarrierMovesTheMainSubObjectFirst) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("auto", TwoPivots("a", "b"));
  AfterInfo(*mesh, "[auto_ca][land above]");
  EXPECT_NE(mesh->m_Flags & kMeshAutoCarrier, 0u);
  EXPECT_NE(mesh->m_Flags & kMeshLandAbove, 0u);
  EXPECT_NE(mesh->m_SubMeshes[0].m_Flags & kSubMeshMain, 0u);
  // The pivot has to travel with its sub-object; "b" was second before the move.
  EXPECT_STREQ(mesh->m_Pivots[0].m_Name, "b");
}

TEST(MeshAssembly, MunicipalDoorsGetHideNumberFour) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("set_municipal", TwoPivots("hall", "door_sa_"));
  AfterInfo(*mesh, "");
  EXPECT_EQ(mesh->m_SubMeshes[0].m_Hide, 0);
  EXPECT_EQ(mesh->m_SubMeshes[1].m_Hide, 4);
  // Hide number 4 answers to bit 3 of the mask, one less than the number.
  EXPECT_FALSE(mesh->m_SubMeshes[1].IsShownWith(1u << 3));
}

TEST(MeshAssembly, ReflectionOnlyFirstSubObjectLosesItsSecondTexture) {
  MshFileDesc d = qimtest::MshQuad();
  d.textures.push_back("lm.dds");
  d.materials[0].bytes[2] = 1;
  d.subObjects[0].flags2 = 0x04;
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("mirror_floor", d);
  EXPECT_NE(mesh->m_Flags & kMeshReflectionOnlyFirst, 0u);
  // 255 stands for no texture; the slot held index 1, "lm.dds", before the rule cleared it.
  EXPECT_EQ(mesh->m_Materials[0].m_TextureIndex[2], 255);
  EXPECT_EQ(mesh->m_Materials[0].m_Flags & (kMaterialSecondLayer | kMaterialLighting), 0);
}

TEST(MeshAssembly, LightMapMatrixOfAFlatExtentHasAZeroRow) {
  MshFileDesc d = qimtest::MshQuad(2.0f);
  // With every x equal the extent is zero, and scaling by its inverse would divide by zero. The
  // matrix instead sends x to 0, while y, 2 units long, is scaled by 0.5.
  for (auto& v : d.subObjects[0].groups[0].vertices) v.x = 5.0f;  // no extent in x
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("flat", d);
  const CMatrix43 m = mesh->GetLightMapMatrix();
  EXPECT_EQ(m.m[0][0], 0.0f);
  EXPECT_EQ(m.m[3][0], 0.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 0.5f);
  CVector3 p{5, 2, 0};
  m.TransformPoint(p);
  EXPECT_FLOAT_EQ(p.y, 1.0f);
}

}  // namespace

namespace {

TEST(MeshAssembly, SortedMaterialOrdersTrianglesFarToNearPerQuadrant) {
  MshFileDesc d = qimtest::MshQuad();
  qimtest::MshGroup& g = d.subObjects[0].groups[0];
  // Triangle 0 around x = -5, triangle 1 around x = +5.
  g.vertices = {{-6, 0, 0, 0, 0, 1, 0, 0}, {-4, 0, 0, 0, 0, 1, 0, 0}, {-5, 1, 0, 0, 0, 1, 0, 0},
                {4, 0, 0, 0, 0, 1, 0, 0},  {6, 0, 0, 0, 0, 1, 0, 0},  {5, 1, 0, 0, 0, 1, 0, 0}};
  g.triangles = {0, 1, 2, 3, 4, 5};
  d.materials[0].bytes[14] = 0x40;  // second flag bit 7
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("sorted_quadrants", d);
  EXPECT_EQ(mesh->m_Flags & (kMeshQuadrantSorted | kMeshSortedMaterial), kMeshQuadrantSorted | kMeshSortedMaterial);
  const CMeshPart& part = mesh->m_SubMeshes[0].m_Groups[0];
  // Fatal on failure, because the lines below dereference the lists.
  ASSERT_TRUE(part.HasQuadrantLists());
  // Quadrant 0 looks from +x: the triangle at -5 is farther and comes first; quadrant 2 from -x.
  EXPECT_EQ(part.m_Triangles->Triangles()[0], 0);
  // Quadrant 0 uses the part's own triangle list, so the extra lists start at quadrant 1 and index
  // 1 means quadrant 2. A first index of 3 means that triangle 1 leads.
  EXPECT_EQ(part.m_QuadrantLists[1]->Triangles()[0], 3);
  // Sorting only reorders: the list for quadrant 1 still holds both triangles.
  EXPECT_EQ(part.m_QuadrantLists[0]->TriangleCount(), 2);
}

}  // namespace
