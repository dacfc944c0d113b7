// Mesh loading benchmarks.
//   ColdLoad: GetMesh of a 1 MB ".msh" (8 groups of 2,000 vertices and 3,600 triangles, skinned,
//     with pivots and named points) and its ".inf", with no record alive: read, parse, shared
//     lists (hash and content check), assembly rules, extra information.
//   ColdLoadPacked: the same mesh with packed vertices (about 0.62 MB).
//   WarmFetch: GetMesh of the same name while a shared record is alive.
//   ParseOnly: the file image decoded into its parts, no record.
//   SharedListLookup: the 64 KB vertex list of a group found again by hash and content.
//   AssimpObj (with assimp): the same positions, normals, coordinates and triangles as an OBJ
//     file read by assimp without post-processing, as a peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/foundation/name_hash.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/msh_file.h"
#include "engine/objects/shared_geometry.h"
#include "platform/fs/path.h"
#include "tests/fixtures/inf_writer.h"
#include "tests/fixtures/msh_writer.h"

#ifdef QIM_BENCH_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#endif

namespace {

// The groups are split evenly over two sub-objects, so the count must be even. Triangle indices
// are 16 bits wide, which limits the vertices in a group to 65,536.
constexpr int kGroups = 8;
constexpr int kVertices = 2000;
constexpr int kTriangles = 3600;

// Describes the test mesh in memory. packed changes only how the vertices are stored; skin,
// triangles, bones and names are the same in both forms.
qimtest::MshFileDesc BigMesh(bool packed) {
  qimtest::MshFileDesc d;
  d.textures = {"bench_a.dds", "bench_b.dds"};
  d.materials = {qimtest::MshMaterial::Textured(0), qimtest::MshMaterial::Textured(1)};
  d.pivots = true;
  d.skeletonId = 424242;
  // Each bone refers to the one before it, from -1 for the first to 28 for the last, which forms a
  // single chain of 30.
  for (int b = 0; b < 30; ++b)
    d.bones.push_back({"bone" + std::to_string(b), b - 1, qimtest::MshTranslation(0, 0, 0.1f)});
  for (int s = 0; s < 2; ++s) {
    qimtest::MshSubObject sub;
    sub.matrix = qimtest::MshTranslation(float(s), 0, 0);
    for (int g = 0; g < kGroups / 2; ++g) {
      qimtest::MshGroup group;
      // Alternates between 0 and 1, the two materials listed above.
      group.material = static_cast<uint32_t>(g & 1);
      group.influence = 1;
      // Shifts x by a different amount in each group, such as 12 for s = 1, g = 2. Without it the
      // groups would have identical vertices and could end up sharing one list.
      const float offset = float(s * 10 + g);
      if (packed) {
        group.range = std::array<float, 14>{-1, -1, -1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
        for (int v = 0; v < kVertices; ++v) {
          // 7919 is odd, so q doesn't repeat within a group, and g and s give each group a
          // different start. For v, g and s all 1, q is 8067. The multiples below wrap at 16 bits:
          // q = 30000 times 3 is stored as 24464.
          const uint16_t q = static_cast<uint16_t>((v * 7919 + g * 131 + s * 17) & 0xFFFF);
          group.packed.push_back({q, static_cast<uint16_t>(q * 3), static_cast<uint16_t>(q * 5), 32768, 32768, 65535, q,
                                  static_cast<uint16_t>(q >> 1)});
        }
      } else {
        for (int v = 0; v < kVertices; ++v) {
          const float a = float(v) * 0.01f;
          group.vertices.push_back({std::sin(a) + offset, std::cos(a), a * 0.001f, 0, 0, 1, a, 1.0f - a});
        }
      }
      // The weights add up to 1, and v % 30 stays within the 30 bones made above.
      for (int v = 0; v < kVertices; ++v) group.skin.push_back({{0.7f, 0.3f, 0, 0}, {uint8_t(v % 30), 1, 0, 0}});
      // The remainders keep each index below kVertices. t = 500 gives 500, 501 and 1502; from t =
      // 2000 on the triangles repeat from the first, 0, 1, 2.
      for (int t = 0; t < kTriangles; ++t) {
        group.triangles.push_back(static_cast<uint16_t>(t % kVertices));
        group.triangles.push_back(static_cast<uint16_t>((t + 1) % kVertices));
        group.triangles.push_back(static_cast<uint16_t>((t * 7 + 2) % kVertices));
      }
      sub.groups.push_back(std::move(group));
    }
    d.subObjects.push_back(std::move(sub));
  }
  d.pivotNames = {"body", "arm_sa_"};
  d.namedPoints = {{"hand", qimtest::MshIdentity()}, {"head", qimtest::MshTranslation(0, 0, 1.7f)}};
  return d;
}

// The plain mesh as OBJ text: one "o" per group, positions, normals and coordinates, faces.
std::string ObjText(const qimtest::MshFileDesc& d) {
  // Reads only the unpacked vertices, so it needs a mesh made with packed set to false; a packed
  // one would give faces without any points.
  std::string out;
  char line[160];
  // OBJ indices start at 1 and run on through the whole file, not per object. base therefore grows
  // by each group's vertex count: index 0 of the second group is written as 2001.
  size_t base = 1;
  int group = 0;
  for (const qimtest::MshSubObject& s : d.subObjects) {
    for (const qimtest::MshGroup& g : s.groups) {
      out += "o group" + std::to_string(group++) + "\n";
      for (const qimtest::MshVertex& v : g.vertices) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvn %.6f %.6f %.6f\nvt %.6f %.6f\n", v.x, v.y, v.z, v.nx,
                      v.ny, v.nz, v.u, v.v);
        out += line;
      }
      for (size_t t = 0; t + 2 < g.triangles.size(); t += 3) {
        const size_t a = base + g.triangles[t], b = base + g.triangles[t + 1], c = base + g.triangles[t + 2];
        // Position, coordinate and normal share one number because each vertex writes exactly one
        // of each.
        std::snprintf(line, sizeof line, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", a, a, a, b, b, b, c, c, c);
        out += line;
      }
      base += g.vertices.size();
    }
  }
  return out;
}

// Writes the test files into a temporary folder, makes that the working directory of the process
// and removes the folder on destruction. The relative mesh folder set in the constructor depends
// on that directory change.
class MeshFiles {
 public:
  MeshFiles() {
    char templ[] = "/tmp/qim-bench-mesh-XXXXXX";
    dir_ = mkdtemp(templ);
    std::filesystem::create_directories(dir_ + "/Data/Meshes/ExtraInfo");
    Put("Data/Meshes/bench_big.msh", qimtest::WriteMshFile(BigMesh(false)));
    Put("Data/Meshes/bench_packed.msh", qimtest::WriteMshFile(BigMesh(true)));
    // Both meshes get the same extra information. The zero byte at the end of the properties is
    // added by hand, since a string built from a literal stops before its terminator.
    const std::string inf = qimtest::WriteInfFile(
        {{2, qimtest::InfLightMapPayload({{"_fp_min", {-1, -1, 0}}, {"_fp_max", {1, 1, 0}}})},
         {12, qimtest::InfNamedPointsPayload({{"hand", {}}, {"foot", {}}})},
         {13, qimtest::InfPropertiesPayload(std::string("[smi:1,1][isdrawinlist2notlist1]") + '\0')}});
    Put("Data/Meshes/ExtraInfo/bench_big.inf", inf);
    Put("Data/Meshes/ExtraInfo/bench_packed.inf", inf);
    Put("bench_big.obj", ObjText(BigMesh(false)));
    if (chdir(dir_.c_str()) != 0) std::perror("chdir");
    // Comes after the files are written and the directory is changed, so that lookups don't rest
    // on folder contents remembered from before.
    qim::fs::ClearFolderCache();
    RZ::SetMeshFolder("Data\\Meshes");
    size_ = std::filesystem::file_size(dir_ + "/Data/Meshes/bench_big.msh");
  }
  ~MeshFiles() {
    // The error code form reports failure without throwing, which matters in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  size_t size() const { return size_; }
  std::string Path(const char* rel) const { return dir_ + "/" + rel; }
  // Returns the whole file as bytes. A short read gives an empty string, and file_size throws if
  // the file doesn't exist.
  std::string Read(const char* rel) const {
    std::FILE* f = std::fopen((dir_ + "/" + rel).c_str(), "rb");
    std::string s(std::filesystem::file_size(dir_ + "/" + rel), '\0');
    if (f != nullptr) {
      if (std::fread(s.data(), 1, s.size(), f) != s.size()) s.clear();
      std::fclose(f);
    }
    return s;
  }

 private:
  // A file that can't be opened is passed over silently; for bench_big.msh the size query in the
  // constructor then throws.
  void Put(const std::string& rel, const std::string& bytes) {
    std::FILE* f = std::fopen((dir_ + "/" + rel).c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string dir_;
  size_t size_ = 0;
};

// Built on first use and kept until the program exits, so the benchmarks share one set of files
// and writing them isn't repeated.
MeshFiles& Files() {
  static MeshFiles files;
  return files;
}

void ColdLoad(benchmark::State& state, const char* name) {
  // Called for its side effects: the files and the mesh folder must be in place before GetMesh.
  Files();
  for (auto _ : state) {
    // The reference ends with each pass, so the next one has to load again, provided nothing else
    // holds the mesh. Letting go of the record is timed too.
    RZ::TRef<RZ::CMeshRecord> mesh = RZ::GetMesh(name, true);
    benchmark::DoNotOptimize(mesh.Get());
    // Two is the number of sub-objects BigMesh writes.
    if (mesh->m_SubMeshes.size() != 2) state.SkipWithError("mesh did not load");
  }
}
void BM_ColdLoad(benchmark::State& state) {
  ColdLoad(state, "bench_big.msh");
  state.counters["file_MB"] = double(Files().size()) / 1e6;
}
void BM_ColdLoadPacked(benchmark::State& state) { ColdLoad(state, "bench_packed.msh"); }

void BM_WarmFetch(benchmark::State& state) {
  Files();
  // This reference keeps the record alive through the loop; without it each pass would be a cold
  // load.
  RZ::TRef<RZ::CMeshRecord> held = RZ::GetMesh("bench_big.msh", true);
  for (auto _ : state) {
    RZ::TRef<RZ::CMeshRecord> mesh = RZ::GetMesh("bench_big.msh", true);
    benchmark::DoNotOptimize(mesh.Get());
  }
}

void BM_ParseOnly(benchmark::State& state) {
  // The file is read before timing starts, so disk access isn't measured.
  const std::string bytes = Files().Read("Data/Meshes/bench_big.msh");
  for (auto _ : state) {
    // A new object each time lets parsing start from an empty result; building and destroying it
    // count towards the time.
    RZ::CMshFile file;
    benchmark::DoNotOptimize(RZ::ParseMshImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_SharedListLookup(benchmark::State& state) {
  std::vector<RZ::CMeshVertex> v(kVertices);
  for (int i = 0; i < kVertices; ++i) v[size_t(i)] = {float(i), 1, 2, 0, 0, 1, 0, 0};
  // Eight values of four bytes make 32 for each vertex, 64,000 in total. This must match the size
  // of the data in v, as the hash reads that many bytes.
  const int32_t bytes = kVertices * 32;
  const int32_t key = static_cast<int32_t>(HashBytes(v.data(), size_t(bytes)));
  // Held for the whole loop, so each lookup finds an existing list instead of making one.
  RZ::TRef<RZ::CSharedVertexList> held = RZ::CSharedVertexList::Get(bytes, key, RZ::ShareKey::kHash, v, {});
  for (auto _ : state) {
    // The hash is computed again in each pass because a real lookup pays for it as well.
    const int32_t k = static_cast<int32_t>(HashBytes(v.data(), size_t(bytes)));
    RZ::TRef<RZ::CSharedVertexList> again = RZ::CSharedVertexList::Get(bytes, k, RZ::ShareKey::kHash, v, {});
    benchmark::DoNotOptimize(again.Get());
  }
}

#ifdef QIM_BENCH_ASSIMP
void BM_AssimpObj(benchmark::State& state) {
  const std::string path = Files().Path("bench_big.obj");
  for (auto _ : state) {
    // The importer owns the scene it returns, so each pass frees the scene as well as reading it.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    // ObjText writes one object for each group, so eight meshes are expected.
    if (scene == nullptr || scene->mNumMeshes != kGroups) state.SkipWithError("assimp did not read the OBJ file");
    benchmark::DoNotOptimize(scene);
  }
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_AssimpObj)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK(BM_ColdLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColdLoadPacked)->Unit(benchmark::kMicrosecond);
// With no unit given, this one is reported in nanoseconds, the library's default.
BENCHMARK(BM_WarmFetch);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedListLookup)->Unit(benchmark::kMicrosecond);
