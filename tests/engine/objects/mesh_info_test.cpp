// The ".inf" extra information: each chunk, the fallback file, levels of detail, and damaged
// chunk walks.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/objects/mesh_info.h"
#include "engine/objects/mesh_record.h"
#include "tests/engine/objects/mesh_test_util.h"
#include "tests/fixtures/inf_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace RZ;
using qimtest::InfChunk;

// Feeds chunk files made by the fixture writer to the extra-information reader and checks what
// each chunk changes on a mesh record. Most tests build a quad of four vertices first, because
// morph data, levels of detail and extra vertices are matched against the geometry already there.
// Read then applies the bytes directly, and its result tells whether the file as a whole was
// accepted, not whether each chunk was used. The last test goes through LoadMeshExtraInfo instead,
// to check which file on disk is chosen for a name.
bool Read(CMeshRecord& mesh, const std::string& bytes) {
  return ReadMeshExtraInfo(mesh, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Each vertex takes 18 floats, and each float equals its own index, so a test can tell where a
// value came from after the data has been reordered. Four vertices give 72 floats, the last being
// 71.
std::vector<float> MorphData(uint32_t n) {
  std::vector<float> data(static_cast<size_t>(n) * 18);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);
  return data;
}

TEST(MeshInfo, ChunksBecomeTheRecordsExtraInformation) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("info", qimtest::MshQuad());
  // The list mixes chunk types that are interpreted, one that is kept as raw bytes (7) and one
  // that is passed over (3). The chunks after the skipped one show that the walk continues behind
  // it.
  std::vector<InfChunk> chunks = {
      {1, qimtest::InfMorphPayload(4, MorphData(4))},
      {2, qimtest::InfLightMapPayload({{"_fp_min", {-1, -2, 0}}, {"_fp_max", {3, 6, 0}}})},
      {7, std::string(76, 'k')},
      {3, "skipped!"},
      {12, qimtest::InfNamedPointsPayload({{"grip", {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6}}})},
      {13, qimtest::InfPropertiesPayload(std::string("[land above][smi:0,3]") + '\0')},
  };
  ASSERT_TRUE(Read(*mesh, qimtest::WriteInfFile(chunks)));
  ASSERT_TRUE(mesh->m_ExtraInfo.m_Morph);
  EXPECT_EQ(mesh->m_ExtraInfo.m_Morph->m_VertexCount, 4);
  EXPECT_EQ(mesh->m_ExtraInfo.m_Morph->m_Data[71], 71.0f);
  ASSERT_EQ(mesh->m_ExtraInfo.m_LightMapPoints.size(), 2u);
  EXPECT_STREQ(mesh->m_ExtraInfo.m_LightMapPoints[1].m_Name, "_fp_max");
  // One entry shows that type 7 was stored and type 3 was not.
  ASSERT_EQ(mesh->m_ExtraInfo.m_KeptChunks.size(), 1u);
  EXPECT_EQ(mesh->m_ExtraInfo.m_KeptChunks[0].m_Type, 7u);
  EXPECT_EQ(mesh->m_ExtraInfo.m_KeptChunks[0].m_Bytes.size(), 76u);
  ASSERT_EQ(mesh->m_NamedPoints.size(), 1u);
  // A point carries twelve floats, three for each matrix row, so the last three land in row 3 as
  // the translation.
  EXPECT_EQ(mesh->m_NamedPoints[0].m_Matrix.m[3][2], 6.0f);
  // The terminating zero in the chunk does not become part of the text.
  EXPECT_EQ(mesh->m_Properties, "[land above][smi:0,3]");
  // The light-map matrix maps the "_fp_" points to 0..1.
  CMatrix43 lm = mesh->GetLightMapMatrix();
  // x runs from -1 to 3 and y from -2 to 6, so the far corner gives (3 + 1) / 4 = 1 and (6 + 2) /
  // 8 = 1.
  CVector3 p{3, 6, 0};
  lm.TransformPoint(p);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.y, 1.0f);
}

TEST(MeshInfo, VersionTwoAddsNothing) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("info_v2", qimtest::MshQuad());
  // The last argument is the file version. A refused version returns false before the property
  // chunk can reach the record.
  EXPECT_FALSE(Read(*mesh, qimtest::WriteInfFile({{13, qimtest::InfPropertiesPayload("[x]")}}, 2)));
  EXPECT_TRUE(mesh->m_Properties.empty());
}

TEST(MeshInfo, MorphOfAnotherVertexCountIsDropped) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("info_morph", qimtest::MshQuad());
  // The chunk is consistent in itself, with five vertices and data for five, but the quad has
  // four, so its floats could not be matched to vertices.
  Read(*mesh, qimtest::WriteInfFile({{1, qimtest::InfMorphPayload(5, MorphData(5))}}));
  EXPECT_FALSE(mesh->m_ExtraInfo.m_Morph);
}

TEST(MeshInfo, NamedPointsMergeByExactName) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  d.namedPoints = {{"a", qimtest::MshIdentity()}, {"b", qimtest::MshIdentity()}};
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("info_points", d);
  // "b" exists and has its matrix replaced in place. "B" differs in case and "c" is new, so both
  // are appended in file order, giving 2 + 2 = 4 points.
  Read(*mesh, qimtest::WriteInfFile({{12, qimtest::InfNamedPointsPayload(
                                              {{"b", {1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 7, 7}}, {"B", {}}, {"c", {}}})}}));
  ASSERT_EQ(mesh->m_NamedPoints.size(), 4u);
  EXPECT_EQ(mesh->m_NamedPoints[1].m_Matrix.m[3][0], 7.0f);
  EXPECT_STREQ(mesh->m_NamedPoints[2].m_Name, "B");
  EXPECT_STREQ(mesh->m_NamedPoints[3].m_Name, "c");
}

TEST(MeshInfo, BadChunkSizesStopTheWalkAndKeepWhatWasRead) {
  const struct {
    const char* what;
    // A size of 0 would keep the walk on the same chunk for good if it were followed, and the
    // largest would carry it far past the end of the bytes.
    uint32_t size;
  } cases[] = {{"size 0", 0}, {"size 7", 7}, {"past the file", 1u << 30}};
  for (const auto& c : cases) {
    TRef<CMeshRecord> mesh = meshtest::BuildMesh("info_walk", qimtest::MshQuad());
    std::vector<InfChunk> chunks = {{13, qimtest::InfPropertiesPayload("[first]")},
                                    {2, qimtest::InfLightMapPayload({{"p", {0, 0, 0}}})},
                                    {12, qimtest::InfNamedPointsPayload({{"late", {}}})}};
    // Only the middle chunk gets a wrong size. The one before it shows what is kept, and the
    // intact one after it shows that the walk has stopped.
    chunks[1].sizeField = c.size;
    // The result is still true, because the file was accepted and its first chunk was applied.
    EXPECT_TRUE(Read(*mesh, qimtest::WriteInfFile(chunks, 1, 1000))) << c.what;
    EXPECT_EQ(mesh->m_Properties, "[first]") << c.what;
    EXPECT_TRUE(mesh->m_ExtraInfo.m_LightMapPoints.empty()) << c.what;
    EXPECT_TRUE(mesh->m_NamedPoints.empty()) << c.what;
  }
}

TEST(MeshInfo, InnerCountsBeyondTheChunkAreRefused) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("info_inner", qimtest::MshQuad());
  std::string lightMap = qimtest::InfLightMapPayload({{"p", {0, 0, 0}}});
  lightMap[0] = static_cast<char>(0xFF);  // count 255 in a chunk of one point
  // The stated length of 1000 is far more than the five characters that follow.
  std::string text = qimtest::InfPropertiesPayload("[abc]", 1000);
  std::vector<InfChunk> chunks = {{2, lightMap}, {13, text}, {12, qimtest::InfNamedPointsPayload({{"ok", {}}})}};
  Read(*mesh, qimtest::WriteInfFile(chunks));
  EXPECT_TRUE(mesh->m_ExtraInfo.m_LightMapPoints.empty());
  EXPECT_TRUE(mesh->m_Properties.empty());
  EXPECT_EQ(mesh->m_NamedPoints.size(), 1u);  // the walk goes on after a refused chunk
}

TEST(MeshInfo, PropertyTextWithoutTerminatorEndsWithItsChunk) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("info_text", qimtest::MshQuad());
  // Unlike the text in the first test, this one has no closing zero, so the chunk size is the only
  // thing that ends it.
  Read(*mesh, qimtest::WriteInfFile({{13, qimtest::InfPropertiesPayload("[no end]")}}));
  EXPECT_EQ(mesh->m_Properties, "[no end]");
}

// Describes four levels for one group: 0 and 1 are usable, 2 is left empty and 3 has an index out
// of range. The remap holds one entry for each vertex of the quad.
qimtest::InfLodGroup QuadLod(std::vector<uint16_t> remap) {
  qimtest::InfLodGroup g;
  g.levels[0].triangles = {0, 1, 2};
  g.levels[0].key = 5151;
  g.levels[1].triangles = {0, 1, 3};
  g.levels[3].triangles = {0, 1, 9};  // past the vertices: this level draws nothing
  g.remap = std::move(remap);
  return g;
}

TEST(MeshInfo, LevelsOfDetailForSmMeshesWithRemap) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("sm_lod", qimtest::MshQuad());
  // The remap reverses the four vertices, and the morph data must be reordered with them or its
  // offsets would move the wrong vertices. Reversal is its own inverse, so reading the table in
  // either direction gives the same order.
  Read(*mesh, qimtest::WriteInfFile({{1, qimtest::InfMorphPayload(4, MorphData(4))},
                                     {4, qimtest::InfLodPayload(2, {QuadLod({3, 2, 1, 0})})}}));
  const CMeshPart& g = mesh->m_SubMeshes[0].m_Groups[0];
  ASSERT_TRUE(g.HasLevelsOfDetail());
  ASSERT_TRUE(g.m_Lod[0].m_Triangles);
  EXPECT_EQ(g.m_Lod[0].m_TriangleCount, 1);
  EXPECT_EQ(g.m_Lod[0].m_Triangles->Key(), 5151);
  EXPECT_FALSE(g.m_Lod[2].m_Triangles);  // no triangles
  EXPECT_FALSE(g.m_Lod[3].m_Triangles);  // bad indices
  EXPECT_EQ(g.Vertices()[0].y, 1.0f);    // old vertex 3 (0, 1) is now vertex 0
  // Morph target 0, old vertex 0 (floats 0..5) moved to vertex 3.
  EXPECT_EQ(mesh->m_ExtraInfo.m_Morph->m_Data[3 * 6], 0.0f);
  // New vertex 0 holds what was vertex 3, whose six floats in the first target start at 3 * 6 =
  // 18.
  EXPECT_EQ(mesh->m_ExtraInfo.m_Morph->m_Data[0], 18.0f);
}

TEST(MeshInfo, LevelsOfDetailNeedSmNameLevelTwoAPermutationAndNoTag) {
  // The two results are separate: lod says whether the levels were attached, and remapped whether
  // the vertices changed places.
  struct Case {
    const char* name;
    uint32_t level;
    std::vector<uint16_t> remap;
    const char* properties;
    bool lod;
    bool remapped;
  };
  // Each case breaks one condition. The repeated 3 in "sm_dupe" rules out the reordering alone:
  // moving vertices by that table would lose vertex 2, so the levels are kept with the old order.
  const Case cases[] = {
      {"house", 2, {3, 2, 1, 0}, "", false, false},
      {"sm_low", 1, {3, 2, 1, 0}, "", false, false},
      {"sm_dupe", 2, {3, 3, 1, 0}, "", true, false},
      {"sm_tagged", 2, {3, 2, 1, 0}, "[no lod]", false, false},
  };
  for (const Case& c : cases) {
    TRef<CMeshRecord> mesh = meshtest::BuildMesh(c.name, qimtest::MshQuad());
    std::vector<InfChunk> chunks;
    // The tag goes in ahead of the level chunk, so it has been read by the time the levels are
    // reached.
    if (*c.properties) chunks.push_back({13, qimtest::InfPropertiesPayload(c.properties)});
    chunks.push_back({4, qimtest::InfLodPayload(c.level, {QuadLod(c.remap)})});
    Read(*mesh, qimtest::WriteInfFile(chunks));
    const CMeshPart& g = mesh->m_SubMeshes[0].m_Groups[0];
    EXPECT_EQ(g.HasLevelsOfDetail(), c.lod) << c.name;
    // Vertex 0 of the quad has y = 0 and vertex 3 has y = 1, so y = 1 at index 0 means that the
    // order was reversed.
    EXPECT_EQ(g.Vertices()[0].y == 1.0f, c.remapped) << c.name;
  }
}

TEST(MeshInfo, ExtraVerticesSortAlphaGroupsPerQuadrant) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  d.materials[0].bytes[7] = 1;  // shading type 5
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("alpha", d);
  // One extra vertex of eight floats for each of the four mesh vertices.
  std::vector<std::array<float, 8>> extra(4, std::array<float, 8>{1, 2, 3, 0, 0, 1, 0, 0});
  Read(*mesh, qimtest::WriteInfFile({{5, qimtest::InfExtraVerticesPayload({extra})}}));
  const CMeshPart& g = mesh->m_SubMeshes[0].m_Groups[0];
  EXPECT_EQ(g.m_ExtraVertices.size(), 4u);
  EXPECT_TRUE(g.HasQuadrantLists());
  EXPECT_NE(mesh->m_Flags & kMeshQuadrantSorted, 0u);
  // The quadrant lists are added beside the main list, which keeps its two triangles.
  EXPECT_EQ(g.m_Triangles->TriangleCount(), 2);
}

TEST(MeshInfo, SmMeshWithoutItsOwnFileReadsTheGenericHead) {
  qimtest::TempDir dir;
  // Declared after the directory so that it is destroyed first: the process leaves the folder
  // before the folder is removed.
  qimtest::ScopedChdir chdir(dir.path());
  dir.WriteFile("Data/Meshes/ExtraInfo/generic_head.inf",
                qimtest::WriteInfFile({{13, qimtest::InfPropertiesPayload("[generic]")}}));
  dir.WriteFile("Data/Meshes/ExtraInfo/sm_own.inf",
                qimtest::WriteInfFile({{13, qimtest::InfPropertiesPayload("[own]")}}));
  // An "sm_" name falls back to the generic file when it has none of its own, as "sm_face" does,
  // while "sm_own" keeps its own text. The two listed generic names fall back as well, and "crate"
  // gets nothing.
  const struct {
    const char* name;
    const char* properties;
  } cases[] = {{"sm_face", "[generic]"},
               {"generic_facialskin", "[generic]"},
               {"generic_head_uv_photo", "[generic]"},
               {"sm_own", "[own]"},
               {"crate", ""}};
  for (const auto& c : cases) {
    // The record has no geometry, which is enough here because a property chunk is not matched
    // against vertices.
    TRef<CMeshRecord> mesh = CMeshRecord::Create(c.name);
    LoadMeshExtraInfo(*mesh);
    EXPECT_EQ(mesh->m_Properties, c.properties) << c.name;
  }
}

}  // namespace
