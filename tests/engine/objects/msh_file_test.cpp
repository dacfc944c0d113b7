// ".msh" files written by the fixture writer and read back: every optional field in its place,
// packed and plain vertices, the "zcmp" wrapper, and damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/objects/mesh_record.h"
#include "engine/objects/msh_file.h"
#include "tests/engine/objects/mesh_test_util.h"
#include "tests/fixtures/msh_writer.h"
#include "tests/fixtures/pak_writer.h"

namespace {

using namespace RZ;
using qimtest::MshFileDesc;
using qimtest::MshGroup;

// A file that uses every optional part of the format.
MshFileDesc RichFile(uint32_t skeletonId = 77) {
  // Optional parts are added to a plain quad, with values chosen so that a field read from the
  // wrong place shows up. The damage tests start from this same description and spoil one thing at
  // a time.
  MshFileDesc d = qimtest::MshQuad(2.0f);
  d.textures = {"Base.DDS", "second.dds"};
  d.materials.push_back(qimtest::MshMaterial::Textured(1));
  d.materials[1].bytes[14] = 0x04;  // the 24-byte form
  d.materials[1].bytes[20] = 3;     // u speed
  d.flagsA = 0x08 | 0x40;
  d.pivots = true;
  d.pivotNames = {"body", "wheel_ca_"};
  d.subObjects[0].groups[0].keys = std::array<int32_t, 3>{11, 12, 13};
  // Second coordinates and skin records are matched to vertices by position, so each list has four
  // entries for the four vertices.
  d.subObjects[0].groups[0].second = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  d.subObjects[0].groups[0].pairs = {{1, 5}, {2, 6}};
  d.subObjects[0].groups[0].skin = {{}, {}, {}, {}};
  d.subObjects[0].groups[0].skin[2].bones[0] = 1;
  d.subObjects[0].showHide = std::array<int16_t, 2>{3, 0};

  qimtest::MshSubObject packed;
  packed.matrix = qimtest::MshTranslation(5, 0, 0);
  MshGroup g;
  g.material = 1;
  // Six pairs of limits in order: the position minimum and maximum (three floats each), then the
  // minimum and maximum of the first and second texture coordinates (two each).
  g.range = std::array<float, 14>{-1, -2, -3, 1, 2, 3, 0, 0, 1, 1, 0, 0, 2, 2};
  // Eight 16-bit values per vertex: position, normal and texture coordinates. The first vertex
  // lies at the bottom of each range and the second at the top, which makes the decoded values
  // easy to predict.
  g.packed = {{0, 0, 0, 0, 0, 0, 0, 0},
              {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535},
              {32768, 0, 65535, 32768, 32768, 65535, 0, 65535}};
  g.packedSecond = {{0, 0}, {65535, 65535}, {0, 65535}};
  g.triangles = {0, 1, 2};
  packed.groups.push_back(g);
  d.subObjects.push_back(packed);

  d.skeletonId = skeletonId;
  // The root has parent -1, and the child names its parent by index.
  d.bones = {{"root", -1, qimtest::MshIdentity()}, {"child", 0, qimtest::MshTranslation(0, 0, 1)}};
  d.namedPoints = {{"_sp_pavement_0", qimtest::MshTranslation(1, 2, 3)}, {"hand", qimtest::MshIdentity()}};
  for (int i = 0; i < 7; ++i) {
    // The z of the first point equals the block number, so blocks stored in the wrong slot would
    // be noticed.
    d.geometry[i] = qimtest::MshGeometryBlock{{{0, 0, float(i)}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}};
  }
  qimtest::MshCaster caster;
  caster.bounds = true;
  caster.outlines = {{{1, 2, 3, 4}, {{0, 0, 0}, {2, 1, 0}, {-1, 3, 1}}}, {{0, 0, 0, 0}, {{9, 9, 9}, {-2, 0, 0}}}};
  // Far away from the other points on purpose: if these were counted, the caster bounds would
  // change plainly.
  caster.extra = {{5, 6, 7, 8}, {{100, 100, 100}}};
  d.caster = caster;
  d.matrices = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  d.linkedNames = {"hat", "glove"};
  d.spare = 0x12345678;
  return d;
}

// Used for both the plain and the wrapped file, so the two must give the same contents. A failed
// ASSERT leaves this function but not the calling test, and the size checks come first so that the
// indexing after them stays in range.
void ExpectRichContents(const CMshFile& f) {
  ASSERT_EQ(f.m_TextureNames.size(), 2u);
  EXPECT_EQ(f.m_TextureNames[0], "base.dds");  // names are lower-cased
  ASSERT_EQ(f.m_Materials.size(), 2u);
  EXPECT_EQ(f.m_Materials[1][20], 3);
  ASSERT_EQ(f.m_SubObjects.size(), 2u);
  const CMshGroup& a = f.m_SubObjects[0].m_Groups[0];
  EXPECT_EQ(a.m_Keys[0], 11);
  EXPECT_EQ(a.m_Keys[2], 13);
  EXPECT_EQ(a.m_Triangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  ASSERT_EQ(a.m_Vertices.size(), 4u);
  EXPECT_EQ(a.m_Vertices[2].x, 2.0f);
  EXPECT_EQ(a.m_Vertices[2].v, 1.0f);
  ASSERT_EQ(a.m_SecondCoords.size(), 4u);
  EXPECT_EQ(a.m_SecondCoords[1].u2, 1.0f);
  ASSERT_EQ(a.m_Skin.size(), 4u);
  EXPECT_EQ(a.m_Skin[2].bone[0], 1);
  ASSERT_EQ(a.m_Pairs.size(), 2u);
  EXPECT_EQ(a.m_Pairs[1].vertex, 2);
  EXPECT_EQ(a.m_Pairs[1].value, 6);
  EXPECT_EQ(f.m_SubObjects[0].m_Show, 3);
  const CMshGroup& p = f.m_SubObjects[1].m_Groups[0];
  EXPECT_TRUE(p.m_Packed);
  ASSERT_EQ(p.m_Vertices.size(), 3u);
  // Packed vertices are already decoded at this point. A raw 0 gives the minimum, here -1 for x,
  // while normals use a fixed span of -1 to 1 and take nothing from the stored range.
  EXPECT_EQ(p.m_Vertices[0].x, -1.0f);
  EXPECT_EQ(p.m_Vertices[0].nx, -1.0f);
  EXPECT_FLOAT_EQ(p.m_Vertices[1].z, 3.0f);
  EXPECT_FLOAT_EQ(p.m_Vertices[1].ny, 1.0f);
  EXPECT_EQ(p.m_SecondCoords[0].u2, 0.0f);
  // The second coordinates have limits of their own: 65535 maps to 2 here, not to the 1 of the
  // first set.
  EXPECT_FLOAT_EQ(p.m_SecondCoords[1].v2, 2.0f);
  EXPECT_EQ(f.m_SubObjects[1].m_Matrix.m[3][0], 5.0f);
  EXPECT_EQ(f.m_SkeletonId, 77u);
  ASSERT_EQ(f.m_Bones.size(), 2u);
  EXPECT_STREQ(f.m_Bones[1].name, "child");
  EXPECT_EQ(f.m_Bones[1].parent, 0);
  EXPECT_EQ(f.m_Bones[1].matrix.m[3][2], 1.0f);
  EXPECT_EQ(f.m_PivotNames, (std::vector<std::string>{"body", "wheel_ca_"}));
  ASSERT_EQ(f.m_NamedPoints.size(), 2u);
  EXPECT_EQ(f.m_NamedPoints[0].m_Matrix.m[3][1], 2.0f);
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(f.m_Geometry[i]) << i;
    EXPECT_EQ(f.m_Geometry[i]->m_Points[0].z, float(i));
    EXPECT_EQ(f.m_Geometry[i]->TriangleCount(), 1);
  }
  ASSERT_TRUE(f.m_Caster);
  ASSERT_EQ(f.m_Caster->m_Outlines.size(), 2u);
  EXPECT_EQ(f.m_Caster->m_Outlines[0].m_Values[3], 4u);
  EXPECT_EQ(f.m_Caster->m_Extra.m_Points[0].x, 100.0f);
  ASSERT_EQ(f.m_Matrices.size(), 1u);
  EXPECT_EQ(f.m_Matrices[0].m[3][3], 16.0f);
  EXPECT_EQ(f.m_LinkedNames, (std::vector<std::string>{"hat", "glove"}));
  EXPECT_EQ(f.m_Spare, 0x12345678u);
}

TEST(MshFile, EveryOptionalPartReadsBackInPlace) {
  const std::string bytes = qimtest::WriteMshFile(RichFile());
  CMshFile f;
  // The parser fills a plain description of the file, so its output can be checked without
  // creating a record.
  ASSERT_TRUE(ParseMshImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), f));
  ExpectRichContents(f);
}

TEST(MshFile, ZcmpWrappedCopyReadsTheSame) {
  const std::string packed = qimtest::ZcmpFile(qimtest::WriteMshFile(RichFile()));
  size_t size = 0;
  bool wasPacked = false;
  // The unpacked image has its own length, returned through size. That length, not the packed one,
  // must go to the parser.
  auto image = UnpackMshBytes(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), &size, &wasPacked);
  ASSERT_TRUE(image);
  EXPECT_TRUE(wasPacked);
  CMshFile f;
  ASSERT_TRUE(ParseMshImage(image.get(), size, f));
  ExpectRichContents(f);
  // Building a record takes the wrapped bytes as they are and does the unpacking itself.
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("zipped", packed);
  EXPECT_EQ(mesh->m_SubMeshes.size(), 2u);
}

TEST(MshFile, CasterBoundsUseTheOddRule) {
  CMshFile f;
  const std::string bytes = qimtest::WriteMshFile(RichFile());
  ASSERT_TRUE(ParseMshImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), f));
  // First point of outline 0 (0,0,0), then points 1.. of every outline: (2,1,0), (-1,3,1), (-2,0,0).
  // The first point of outline 1 (9,9,9) and the extra outline are left out.
  EXPECT_EQ(f.m_Caster->m_Centre.x, 0.0f);
  // The x values are 0, 2, -1 and -2, which gives centre 0 and half extent 2. For y the span is 0
  // to 3, hence 1.5, and for z it is 0 to 1, hence 0.5.
  EXPECT_EQ(f.m_Caster->m_HalfExtents.x, 2.0f);
  EXPECT_EQ(f.m_Caster->m_Centre.y, 1.5f);
  EXPECT_EQ(f.m_Caster->m_HalfExtents.z, 0.5f);
}

TEST(MshFile, CasterOfSinglePointOutlinesKeepsTheFirstPoint) {
  MshFileDesc d = qimtest::MshQuad();
  qimtest::MshCaster c;
  // Neither outline has a point after its first, so (1, 2, 3) is the one point that counts. The
  // bounds shrink to it, with zero extents, and (7, 7, 7) has no effect.
  c.outlines = {{{}, {{1, 2, 3}}}, {{}, {{7, 7, 7}}}};
  d.caster = c;
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("caster1", d);
  ASSERT_TRUE(mesh->m_Caster);
  EXPECT_EQ(mesh->m_Caster->m_Centre.y, 2.0f);
  EXPECT_EQ(mesh->m_Caster->m_HalfExtents.x, 0.0f);
}

TEST(PackedVertex, ZerosGiveTheMinimumAndAllOnesTheMaximum) {
  // The minima of u and v differ from 0 so that an ignored lower limit would show.
  CPackedVertexRange r{{-1, -2, -3}, {1, 2, 3}, {0.5f, 0.25f}, {1, 1}, {0, 0}, {1, 1}};
  CPackedVertex zero{};
  CMeshVertex v;
  DecodePackedVertex(zero, r, v);
  // A raw 0 adds nothing to the minimum, so exact comparison works. At the top of the range the
  // scaling may round, so the checks there allow for that.
  EXPECT_EQ(v.x, -1.0f);
  EXPECT_EQ(v.z, -3.0f);
  EXPECT_EQ(v.nx, -1.0f);
  EXPECT_EQ(v.nz, -1.0f);
  EXPECT_EQ(v.u, 0.5f);
  CPackedVertex ones;
  for (auto& q : ones.q) q = 65535;
  DecodePackedVertex(ones, r, v);
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.y, 2.0f);
  EXPECT_FLOAT_EQ(v.nx, 1.0f);
  EXPECT_FLOAT_EQ(v.ny, 1.0f);
  EXPECT_FLOAT_EQ(v.v, 1.0f);
}

// Every prefix of a rich file is a clean failure: an empty record marked loaded, never a crash.
TEST(MshFile, EveryTruncationGivesAnEmptyLoadedRecord) {
  const std::string bytes = qimtest::WriteMshFile(RichFile());
  // Runs from the empty file to one byte short, so the cut falls inside each field in turn.
  for (size_t n = 0; n < bytes.size(); ++n) {
    TRef<CMeshRecord> mesh = meshtest::BuildMesh("cut", bytes.substr(0, n));
    ASSERT_TRUE(mesh->IsLoaded()) << n;
    ASSERT_EQ(mesh->m_Flags & kMeshMissing, 0u) << n;
    ASSERT_TRUE(mesh->m_SubMeshes.empty()) << n;
    // The texture names come early in the file, so many of the cuts leave them whole. They must
    // still not stay on the record: a failed parse leaves nothing half filled.
    ASSERT_EQ(mesh->TextureCount(), 0) << n;
  }
  // The uncut bytes must load, or the loop would prove nothing.
  TRef<CMeshRecord> whole = meshtest::BuildMesh("whole", bytes);
  EXPECT_EQ(whole->m_SubMeshes.size(), 2u);
}

// Pairs a label for failure messages with a change to the description. A plain function pointer is
// enough because the lambdas capture nothing.
struct DamagedCase {
  const char* what;
  void (*damage)(MshFileDesc&);
};

TEST(MshFile, CountsBeyondTheBytesLeftStopTheParse) {
  // The count fields override the number that is written and leave the data as it was. Some are
  // large enough to wrap: 0x04000000 matrices of 64 bytes make 2^32, which is 0 in 32-bit
  // arithmetic and would pass a careless size check.
  const DamagedCase cases[] = {
      {"version 11", [](MshFileDesc& d) { d.version = 11; }},
      {"texture count", [](MshFileDesc& d) { d.textureCountField = 0x7FFFFFFF; }},
      {"material count", [](MshFileDesc& d) { d.materialCountField = 0xFFFFFFFF; }},
      {"sub-object count", [](MshFileDesc& d) { d.subObjectCountField = 0x10000000; }},
      {"triangle count", [](MshFileDesc& d) { d.subObjects[0].groups[0].triangleCountField = 0x40000000; }},
      {"vertex count", [](MshFileDesc& d) { d.subObjects[0].groups[0].vertexCountField = 0xFFFFFFFF; }},
      {"caster size past the file", [](MshFileDesc& d) { d.caster->sizeField = 1u << 30; }},
      {"pair count", [](MshFileDesc& d) { d.subObjects[0].groups[0].pairCountField = 0x20000000; }},
      {"bone count", [](MshFileDesc& d) { d.boneCountField = 0x01000000; }},
      {"matrix count", [](MshFileDesc& d) { d.matrixCountField = 0x04000000; }},
      {"linked-name count", [](MshFileDesc& d) { d.linkedCountField = 3; }},
  };
  for (const DamagedCase& c : cases) {
    MshFileDesc d = RichFile();
    c.damage(d);
    TRef<CMeshRecord> mesh = meshtest::BuildMesh("damaged", d);
    EXPECT_TRUE(mesh->IsLoaded()) << c.what;
    EXPECT_TRUE(mesh->m_SubMeshes.empty()) << c.what;
    // The bones may have been read before the damage was met, but the record must not claim a
    // skeleton. The file was found, so it is not missing either.
    EXPECT_EQ(mesh->m_Flags & (kMeshMissing | kMeshHasSkeleton), 0u) << c.what;
  }
}

TEST(MshFile, InconsistentCasterIsDroppedAndTheMeshStillLoads) {
  // Here the damage stays within the caster. The block states its own size, so the reader can drop
  // the contents and carry on behind it, unlike the counts in the test above.
  const DamagedCase cases[] = {
      {"size below the contents", [](MshFileDesc& d) { d.caster->sizeField = 40; }},
      {"outline count too high", [](MshFileDesc& d) { d.caster->countField = 60000; }},
      {"first outline without points", [](MshFileDesc& d) { d.caster->outlines[0].points.clear(); }},
      {"no outlines", [](MshFileDesc& d) { d.caster->outlines.clear(); }},
  };
  for (const DamagedCase& c : cases) {
    MshFileDesc d = RichFile();
    c.damage(d);
    std::string bytes = qimtest::WriteMshFile(d);
    // With a stated size below its contents the reader goes on after the stated size: cut the
    // block there so that the rest of the file follows it.
    if (d.caster->sizeField) {
      // Writing the block again on its own gives the exact bytes to search for, which saves
      // working out its offset in the file.
      const std::string block = qimtest::WriteMshCasterBlock(*d.caster);
      const size_t at = bytes.find(block);
      ASSERT_NE(at, std::string::npos);
      // Keeps the first 40 bytes and removes the rest of the block, so that the stated size is
      // true for what follows.
      bytes.erase(at + *d.caster->sizeField, block.size() - *d.caster->sizeField);
    }
    TRef<CMeshRecord> mesh = meshtest::BuildMesh("caster", bytes);
    EXPECT_TRUE(mesh->IsLoaded()) << c.what;
    EXPECT_FALSE(mesh->m_Caster) << c.what;
    EXPECT_EQ(mesh->m_SubMeshes.size(), 2u) << c.what;
    // The linked names come out complete only if reading went on at the right byte.
    EXPECT_EQ(mesh->m_LinkedNames.size(), 2u) << c.what;
  }
}

TEST(MshFile, BadIndicesInsideGroupsAreMadeSafe) {
  // Each bad value is replaced or dropped where it stands, and the file still loads. Several are
  // planted together because none of them should hide another.
  MshFileDesc d = RichFile(7701);                  // a skeleton id of its own: the bones' names are checked
  d.subObjects[0].groups[0].triangles[4] = 4;      // vertex 4 of 4
  d.subObjects[1].groups[0].material = 9;          // material 9 of 2
  d.materials[0].bytes[0] = 200;                   // texture 200 of 2
  d.subObjects[0].groups[0].skin[3].bones[1] = 2;  // bone 2 of 2
  d.subObjects[0].groups[0].skin[3].weights[1] = 0.5f;
  // The mask has 16 bits and the fields count from 1, so -3 and 17 name no bit. Both become 0,
  // meaning no rule.
  d.subObjects[0].showHide = std::array<int16_t, 2>{-3, 17};
  d.bones[0].name = std::string(40, 'b');  // no terminator in the field
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("bad_indices", d);
  ASSERT_EQ(mesh->m_SubMeshes.size(), 2u);
  const CMeshPart& a = mesh->m_SubMeshes[0].m_Groups[0];
  EXPECT_FALSE(a.m_Triangles);  // the group draws nothing
  EXPECT_EQ(a.m_VertexCount, 4);
  // A material number out of range falls back to the first material.
  EXPECT_EQ(mesh->m_SubMeshes[1].m_Groups[0].MaterialIndex(), 0);
  // 255 stands for no texture, and the shading type drops to 0 with it.
  EXPECT_EQ(mesh->m_Materials[0].m_TextureIndex[0], 255);
  EXPECT_EQ(mesh->m_Materials[0].m_ShadingType, 0);
  ASSERT_TRUE(a.m_Skin);
  EXPECT_EQ(a.m_Skin->m_Records[3].bone[1], 0);
  // The weight is cleared along with the index. Otherwise the vertex would be pulled by bone 0
  // with a weight meant for another bone.
  EXPECT_EQ(a.m_Skin->m_Records[3].weight[1], 0.0f);
  EXPECT_EQ(mesh->m_SubMeshes[0].m_Show, 0);
  EXPECT_EQ(mesh->m_SubMeshes[0].m_Hide, 0);
  ASSERT_TRUE(mesh->m_Skeleton);
  // The name is cut to 31 characters, although its field holds no closing zero to stop at.
  EXPECT_EQ(mesh->m_Skeleton->m_Bones[0].m_Name.Length(), 31u);
}

TEST(MshFile, GeometryBlockPastTheFileStopsTheParse) {
  MshFileDesc d = qimtest::MshQuad();
  d.geometry[0] = qimtest::MshGeometryBlock{{{0, 0, 0}}, {}};
  std::string bytes = qimtest::WriteMshFile(d);
  // The collision block follows the texture name and material at offset 24 + 32 + 20.
  const size_t at = 24 + 32 + 20;
  // The block begins with a number that now reads far too large for the single point stored there,
  // so the parse fails as a whole and no collision is kept.
  bytes[at] = static_cast<char>(0xFF);
  bytes[at + 1] = static_cast<char>(0xFF);
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("geo", bytes);
  EXPECT_TRUE(mesh->IsLoaded());
  EXPECT_TRUE(mesh->m_SubMeshes.empty());
  EXPECT_FALSE(mesh->m_Collision);
}

TEST(MshFile, GeometryBlockWithAnIndexPastItsPointsKeepsNoTriangles) {
  MshFileDesc d = qimtest::MshQuad();
  // Two points allow the indices 0 and 1, so index 2 is out of range. Here the block itself fits
  // the file: its triangles are dropped, its points stay and the mesh loads.
  d.geometry[0] = qimtest::MshGeometryBlock{{{0, 0, 0}, {1, 0, 0}}, {0, 1, 2}};
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("geo2", d);
  ASSERT_TRUE(mesh->m_Collision);
  EXPECT_EQ(mesh->m_Collision->PointCount(), 2);
  EXPECT_EQ(mesh->m_Collision->TriangleCount(), 0);
  EXPECT_EQ(mesh->m_SubMeshes.size(), 1u);
}

}  // namespace

namespace {

TEST(MshFile, BadZcmpSizesGiveAnEmptyLoadedRecord) {
  const std::string plain = qimtest::WriteMshFile(qimtest::MshQuad());
  // Only the stated size changes and the compressed data stays good, so a failure comes from
  // comparing the two.
  auto patched = [&](uint32_t unpacked) {
    std::string z = qimtest::ZcmpFile(plain);
    std::memcpy(&z[8], &unpacked, 4);  // "zcmp", then the block: +4 unpacked size
    return z;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"claims 100 MiB", patched(100u << 20)},
      {"claims one byte less", patched(static_cast<uint32_t>(plain.size() - 1))},
      {"claims nothing", patched(0)},
      {"cut short", qimtest::ZcmpFile(plain).substr(0, 20)},
  };
  for (const auto& c : cases) {
    RZ::TRef<RZ::CMeshRecord> mesh = meshtest::BuildMesh("zcmp_bad", c.bytes);
    EXPECT_TRUE(mesh->IsLoaded()) << c.what;
    EXPECT_TRUE(mesh->m_SubMeshes.empty()) << c.what;
  }
  // The same file with its true size loads, which shows that the wrapper itself was not the cause
  // above.
  EXPECT_EQ(meshtest::BuildMesh("zcmp_good", qimtest::ZcmpFile(plain))->m_SubMeshes.size(), 1u);
}

}  // namespace

namespace {

TEST(MshFile, PivotsFlaggedInFlagsCAreReadToo) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  d.subObjects[0].matrix = qimtest::MshTranslation(0, 0, 2);
  // This bit alone announces the pivots, as the pivots field of the description is left alone. A
  // reader that missed it would take the pivot name for the data that comes next.
  d.flagsC = 0x01;
  d.pivotNames = {"only_c_sa_"};
  d.linkedNames = {"after"};
  RZ::TRef<RZ::CMeshRecord> mesh = meshtest::BuildMesh("pivots_c", d);
  ASSERT_EQ(mesh->m_Pivots.size(), 1u);
  EXPECT_STREQ(mesh->m_Pivots[0].m_Name, "only_c_sa_");
  // The pivot takes its matrix from the sub-object with the same index, here a move of 2 along z.
  EXPECT_EQ(mesh->m_Pivots[0].m_Matrix.m[3][2], 2.0f);
  EXPECT_NE(mesh->m_SubMeshes[0].m_Flags & RZ::kSubMeshLinked, 0u);
  ASSERT_EQ(mesh->m_LinkedNames.size(), 1u);  // the names after the pivots are where they should be
  EXPECT_STREQ(mesh->m_LinkedNames[0].Text(), "after");
  // Without pivots the sub-object matrix is not kept.
  qimtest::MshFileDesc none = qimtest::MshQuad();
  none.subObjects[0].matrix = qimtest::MshTranslation(0, 0, 2);
  EXPECT_TRUE(meshtest::BuildMesh("no_pivots", none)->m_Pivots.empty());
}

}  // namespace

namespace {

TEST(MshFile, GroupsWithoutVerticesOrPast16BitIndicesDrawNothing) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  // Appending a vector's own element is allowed: push_back must cope with the storage moving while
  // it copies.
  d.subObjects[0].groups.push_back(d.subObjects[0].groups[0]);
  d.subObjects[0].groups[0].vertices.clear();  // triangles but no vertices
  // A 16-bit index reaches vertices 0 to 65535, which is 65536 of them, so this is one more than
  // can be addressed.
  d.subObjects[0].groups[1].vertices.resize(65537);
  RZ::TRef<RZ::CMeshRecord> mesh = meshtest::BuildMesh("vertex_limits", d);
  // The sub-mesh and both groups stay in place, so group numbers remain valid even though neither
  // group has anything to draw.
  ASSERT_EQ(mesh->m_SubMeshes.size(), 1u);
  const RZ::CMeshPart& none = mesh->m_SubMeshes[0].m_Groups[0];
  const RZ::CMeshPart& many = mesh->m_SubMeshes[0].m_Groups[1];
  EXPECT_FALSE(none.m_Triangles);
  EXPECT_FALSE(none.m_VertexList);
  EXPECT_FALSE(many.m_Triangles);
  EXPECT_FALSE(many.m_VertexList);
}

}  // namespace
