// Meshes and objects made in memory for the object tests, and a fixture that leaves the draw
// lists, the camera, the shadow slots and the live objects as it found them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/clock.h"
#include "engine/foundation/ref_counted.h"
#include "engine/objects/animation.h"
#include "engine/objects/mesh_draw.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/objects/shadows.h"
#include "engine/objects/skeleton.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/foundation/frame_clock.h"
#include "engine/render/frame_bracket.h"
#include "tests/fixtures/anm_writer.h"

namespace objtest {

// A loaded mesh of that name whose box spans centre +- half.
inline RZ::TRef<RZ::CMeshRecord> MakeMesh(const char* name, const CVector3& centre = {0.0f, 0.0f, 0.5f},
                                          const CVector3& half = {0.5f, 0.5f, 0.5f}, bool loaded = true) {
  RZ::TRef<RZ::CMeshRecord> mesh = RZ::CMeshRecord::Create(name);
  mesh->m_Bounds.SetMinMax(centre - half, centre + half);
  if (loaded) mesh->m_Flags |= RZ::kMeshLoaded;
  return mesh;
}

// A chain of `bones` bones, each 0.1 above its parent (bind matrices are translations), with an
// id of its own so that skeletons of different tests are not shared.
inline RZ::TRef<RZ::CSkeleton> MakeSkeleton(int bones, uint32_t id) {
  std::vector<RZ::CBoneRecord> records(static_cast<size_t>(bones));
  for (int i = 0; i < bones; ++i) {
    std::snprintf(records[static_cast<size_t>(i)].name, sizeof records[0].name, "bone%d", i);
    records[static_cast<size_t>(i)].parent = i - 1;
    records[static_cast<size_t>(i)].matrix.SetTranslation(CVector3(0.0f, 0.0f, 0.1f * static_cast<float>(i)));
  }
  return RZ::CSkeleton::Get(id, records);
}

inline RZ::TRef<RZ::CMeshRecord> MakeSkinnedMesh(const char* name, int bones, uint32_t id) {
  RZ::TRef<RZ::CMeshRecord> mesh = MakeMesh(name, {0.0f, 0.0f, 0.9f}, {0.4f, 0.4f, 0.9f});
  mesh->m_Skeleton = MakeSkeleton(bones, id);
  mesh->m_Flags |= RZ::kMeshHasSkeleton;
  return mesh;
}

// Releases an object's maker's reference at the end of a scope.
struct ObjectDeleter {
  void operator()(RZ::Object* o) const {
    if (o != nullptr) o->Release();
  }
};
using ObjectPtr = std::unique_ptr<RZ::Object, ObjectDeleter>;
inline ObjectPtr NewObject() { return ObjectPtr(RZ::Object::Create()); }

// A parsed animation (one reference, held by the pointer).
struct AnimationDeleter {
  void operator()(RZ::CAnimation* a) const {
    if (a != nullptr) a->Release();
  }
};
using AnimationPtr = std::unique_ptr<RZ::CAnimation, AnimationDeleter>;
inline AnimationPtr ParseAnm(const qimtest::AnmFile& file, const char* name = "test") {
  const qimtest::AnmImage image = qimtest::WriteAnm(file);
  return AnimationPtr(
      RZ::ParseAnimation(reinterpret_cast<const uint8_t*>(image.bytes.data()), image.bytes.size(), name));
}
// The synthetic character animation of `bones` tracks and `frames` frames.
inline AnimationPtr SyntheticAnimation(int bones, int frames, uint32_t seed) {
  return ParseAnm(qimtest::SyntheticAnm(bones, frames, seed));
}

// A scene as an object sees it: a frame delta and a time that the test moves.
class TestScene : public RZ::IObjectScene {
 public:
  int32_t FrameDeltaMs() const override { return dt; }
  int32_t SceneTimeMs() const override { return time; }
  void Step() { time += dt; }
  int32_t dt = 16;
  int32_t time = 0;
};

// Runs frames on the manual clock: each Step moves it by ms and runs the frame tick (so the frame
// delta the controllers read is ms).
class FrameClock {
 public:
  FrameClock() {
    ::ResetTimer();
    ::SetManualClock(1'000'000'000);
    ::InitTimer();
    RZ::ResetFrameClock();
    RZ::ResetFrameCounter();
  }
  ~FrameClock() {
    ::SetClockSource(nullptr);
    ::ResetTimer();
  }
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;
  void Step(int32_t ms) {
    ::AdvanceManualClock(static_cast<int64_t>(ms) * 1'000'000);
    RZ::FrameTick();
  }
};

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::ClearDrawLists();
    RZ::GetCamera().SetDefaults();
    RZ::GetCamera().SetLookAt(CVector3(0.0f, -10.0f, 1.0f), CVector3(0.0f, 0.0f, 1.0f), 0.0f);
    RZ::InitShadows();
    RZ::testing::MeshDrawCounts() = {};
    m_LiveBefore = RZ::testing::LiveObjectCount();
  }
  void TearDown() override {
    RZ::ClearDrawLists();
    RZ::ReleaseShadows();
    RZ::testing::SetMeshDrawObserver(nullptr, nullptr);
    EXPECT_EQ(RZ::testing::LiveObjectCount(), m_LiveBefore) << "an object of the test is still alive";
  }
  int m_LiveBefore = 0;
};

}  // namespace objtest
