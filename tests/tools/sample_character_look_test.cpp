// The presenter's rig under the head look-at: for targets all around him, at several heights and
// with and without the whole-body turn, the head stays on the neck above the chest, the chest
// turns about the upright instead of bending, and the head's turn goes towards the target without
// passing it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/clock.h"
#include "engine/foundation/frame_clock.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/animation.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/msh_file.h"
#include "engine/objects/object.h"
#include "engine/objects/skeleton.h"
#include "engine/render/frame_bracket.h"
#include "platform/fs/path.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& enginePath) {
  std::vector<uint8_t> bytes;
  FILE* f = qim::fs::OpenForRead(enginePath);
  if (f == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

float Dot(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const CVector3& a) { return std::sqrt(Dot(a, a)); }
CVector3 Flat(CVector3 v) {
  v.z = 0.0f;
  const float l = Length(v);
  return l > 0.0f ? v * (1.0f / l) : v;
}
float AngleBetween(const CVector3& a, const CVector3& b) {
  const float c = Dot(a, b) / (Length(a) * Length(b));
  return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
}

class SampleCharacterLook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(m_Old, sizeof m_Old), nullptr);
    ASSERT_EQ(chdir(QIM_SAMPLE_DATA_DIR), 0) << "no sample data folder at " << QIM_SAMPLE_DATA_DIR;
    qim::fs::ClearFolderCache();
    const std::vector<uint8_t> mesh = ReadAll("Data\\Meshes\\hero.msh");
    m_Hero = RZ::CMeshRecord::Create("hero");
    ASSERT_TRUE(RZ::BuildMeshFromBytes(*m_Hero, mesh.data(), mesh.size(), false, true));
    ASSERT_TRUE(m_Hero->m_Skeleton);
    ::ResetTimer();
    ::SetManualClock(1'000'000'000);
    ::InitTimer();
    RZ::ResetFrameClock();
    RZ::ResetFrameCounter();
  }
  void TearDown() override {
    for (RZ::CAnimation* a : m_Animations) a->Release();
    ::SetClockSource(nullptr);
    ::ResetTimer();
    ASSERT_EQ(chdir(m_Old), 0);
    qim::fs::ClearFolderCache();
  }
  RZ::CAnimation* Load(const char* name) {
    const std::vector<uint8_t> bytes = ReadAll(std::string("Data\\Animations\\") + name);
    RZ::CAnimation* a = RZ::ParseAnimation(bytes.data(), bytes.size(), name);
    if (a != nullptr) m_Animations.push_back(a);
    return a;
  }
  void Step(int32_t ms) {
    ::AdvanceManualClock(static_cast<int64_t>(ms) * 1'000'000);
    RZ::FrameTick();
  }
  RZ::CMatrix43 Model(const std::vector<RZ::CMatrix43>& pose, int bone) const {
    return RZ::CMatrix43::Product(m_Hero->m_Skeleton->m_Bones[static_cast<size_t>(bone)].m_Bind,
                                  pose[static_cast<size_t>(bone)]);
  }

  char m_Old[4096] = {};
  RZ::TRef<RZ::CMeshRecord> m_Hero;
  std::vector<RZ::CAnimation*> m_Animations;
};

TEST_F(SampleCharacterLook, TheHeadStaysOnTheNeckAndTurnsTowardsTargetsAllAround) {
  constexpr float kPi = 3.14159265f;
  for (const char* clip : {"idle_male.anm", "run_action_sprint_out.anm"}) {
    RZ::CAnimation* anim = Load(clip);
    ASSERT_NE(anim, nullptr) << clip;
    for (bool whole : {true, false}) {
      for (float height : {0.6f, 1.7f, 3.0f}) {
        for (int k = 0; k < 12; ++k) {
          const float bearing = static_cast<float>(k) * kPi / 6.0f;
          const CVector3 target(3.0f * std::cos(bearing), 3.0f * std::sin(bearing), height);
          SCOPED_TRACE(std::string(clip) + (whole ? " whole" : " head") + " height " + std::to_string(height) +
                       " bearing " + std::to_string(k * 30));
          RZ::Object* looker = RZ::Object::Create();
          RZ::Object* still = RZ::Object::Create();
          looker->SetMesh(m_Hero.Get());
          still->SetMesh(m_Hero.Get());
          looker->GetAnimController()->Play(anim);
          still->GetAnimController()->Play(anim);
          looker->GetAnimController()->SetLookTarget(&target, 100000, whole, nullptr);
          std::vector<RZ::CMatrix43> pose(RZ::kPoseMatrixCount), plain(RZ::kPoseMatrixCount);
          for (int frame = 0; frame < 60; ++frame) {
            Step(25);
            looker->GetAnimController()->SetTime(400);
            still->GetAnimController()->SetTime(400);
            ASSERT_TRUE(looker->GetAnimController()->Pose(pose.data()));
            ASSERT_TRUE(still->GetAnimController()->Pose(plain.data()));
          }
          const RZ::CMatrix43 head = Model(pose, 29), neck = Model(pose, 4), chest = Model(pose, 3);
          const RZ::CMatrix43 head0 = Model(plain, 29), neck0 = Model(plain, 4), chest0 = Model(plain, 3);
          // On the neck, above the chest.
          EXPECT_NEAR(Length(head.Translation() - neck.Translation()),
                      Length(head0.Translation() - neck0.Translation()), 0.01f);
          EXPECT_GT(head.Translation().z, chest.Translation().z + 0.25f);
          // The head's up axis stays within a right angle of the world's up.
          EXPECT_GT(head.Row(0).z, 0.2f);
          // The chest turns about the upright: its up axis tilts little.
          const CVector3 chestUp = neck.Translation() - chest.Translation();
          const CVector3 chestUp0 = neck0.Translation() - chest0.Translation();
          const CVector3 up(0.0f, 0.0f, 1.0f);
          EXPECT_LT(std::fabs(AngleBetween(chestUp, up) - AngleBetween(chestUp0, up)), 0.2f) << "the chest bends";
          const CVector3 neckUp = head.Translation() - neck.Translation();
          const CVector3 neckUp0 = head0.Translation() - neck0.Translation();
          EXPECT_LT(std::fabs(AngleBetween(neckUp, up) - AngleBetween(neckUp0, up)), 0.35f) << "the neck bends";
          // The face (against the head's second axis) turns towards the target, not past it.
          const CVector3 face = Flat(head.Row(1) * -1.0f), face0 = Flat(head0.Row(1) * -1.0f);
          const CVector3 toTarget = Flat(target - head.Translation());
          const float before = AngleBetween(face0, toTarget), after = AngleBetween(face, toTarget);
          if (before > 0.2f && before < 2.8f) {
            EXPECT_LT(after, before) << "the head turns away";
          }
          EXPECT_LE(AngleBetween(face0, face), before + 0.15f) << "the head turns past the target";
          // The chest (facing towards its bow tie) takes the body's share: a fifth of the look's
          // three angles on the spine and again on the chest with the whole-body turn (about two
          // fifths of the turn, a little more seen from above when the look also bends down), and
          // none without it.
          const CVector3 chestFace = Flat(Model(pose, 19).Translation() - chest.Translation());
          const CVector3 chestFace0 = Flat(Model(plain, 19).Translation() - chest0.Translation());
          EXPECT_LE(AngleBetween(chestFace0, chestFace), (whole ? 0.5f * before : 0.0f) + 0.05f);
          looker->Release();
          still->Release();
        }
      }
    }
  }
}

}  // namespace
