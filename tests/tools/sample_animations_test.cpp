// The presenter's clips keep his hands out of his jacket: in every frame of every character clip
// the hand, finger and thumb joints, seen from the chest as it stands in that frame, stay outside
// the torso's box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/objects/animation.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/msh_file.h"
#include "engine/objects/skeleton.h"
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

TEST(SampleAnimations, NoClipPassesAHandThroughTheJacket) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(QIM_SAMPLE_DATA_DIR), 0) << "no sample data folder at " << QIM_SAMPLE_DATA_DIR;
  qim::fs::ClearFolderCache();
  const std::vector<uint8_t> mesh = ReadAll("Data\\Meshes\\hero.msh");
  RZ::TRef<RZ::CMeshRecord> hero = RZ::CMeshRecord::Create("hero");
  ASSERT_TRUE(RZ::BuildMeshFromBytes(*hero, mesh.data(), mesh.size(), false, true));
  ASSERT_TRUE(hero->m_Skeleton);
  const RZ::CMatrix43 chestBind = hero->m_Skeleton->m_Bones[3].m_Bind;
  std::vector<std::string> clips;
  {
    std::ifstream manifest("Data/MANIFEST.txt");
    std::string line;
    while (std::getline(manifest, line)) {
      const std::string path = line.substr(0, line.find('\t'));
      if (path.size() > 4 && path.compare(path.size() - 4, 4, ".anm") == 0) clips.push_back(path);
    }
  }
  // The jacket: a box about the torso (centre (0, 0, 1.28)), a few centimetres of hand included.
  const auto inJacket = [](const CVector3& p) {
    return std::fabs(p.x) < 0.15f && std::fabs(p.y) < 0.2f && std::fabs(p.z - 1.28f) < 0.23f;
  };
  int checked = 0;
  for (const std::string& path : clips) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = ReadAll(path);
    RZ::CAnimation* anim = RZ::ParseAnimation(bytes.data(), bytes.size(), path.c_str());
    ASSERT_NE(anim, nullptr);
    RZ::CAnimPart* part = anim->GetPart(0);
    if (part->TrackCount() == 30 && part->PrepareKeys() != nullptr) {
      for (int frame = 0; frame < part->FrameCount(); ++frame) {
        std::vector<RZ::CMatrix43> pose(part->TrackCount());
        part->SampleFrames(frame, frame, 0.0f, pose.data());
        for (uint32_t i = 0; i < part->TrackCount(); ++i)
          if (part->Parent(i) != 255) pose[i].Multiply(pose[part->Parent(i)]);
        // Each joint brought from the chest's frame in this pose to the chest's frame at rest.
        RZ::CMatrix43 fromChest(RZ::CMatrix43::kUninitialised);
        fromChest.SetInverse(pose[3]);
        fromChest.Multiply(chestBind);
        for (int bone : {8, 12, 13, 14, 15, 16}) {
          CVector3 p = pose[static_cast<size_t>(bone)].Translation();
          fromChest.TransformPoint(p);
          EXPECT_FALSE(inJacket(p)) << "frame " << frame << " bone " << bone << " at " << p.x << ", " << p.y << ", "
                                    << p.z;
        }
      }
      ++checked;
    }
    anim->Release();
  }
  EXPECT_GE(checked, 20);
  ASSERT_EQ(chdir(old), 0);
  qim::fs::ClearFolderCache();
}

}  // namespace
