// Loading scenes: the folder and name rules, the fallback scene, children with their cycles and
// depth limit, and the creation channels.
#include <gtest/gtest.h>

#include "engine/scene/scene_file.h"
#include "tests/engine/scene/scene_test_support.h"

namespace {

using namespace qimtest;

TEST(ScenePaths, FolderRuleAndAiNames) {
  EXPECT_EQ(RZ::BuildScenePath("042film.flm"), "Data\\Scene\\042\\042film.flm");
  EXPECT_EQ(RZ::BuildScenePath("42film.flm"), "Data\\Scene\\42film.flm");
  EXPECT_EQ(RZ::BuildScenePath("04x.flm"), "Data\\Scene\\04x.flm");
  EXPECT_EQ(RZ::BuildScenePath("123"), "Data\\Scene\\123");  // three characters only
  EXPECT_EQ(RZ::BuildScenePath("1234"), "Data\\Scene\\123\\1234");
  EXPECT_TRUE(RZ::IsAiSceneName("AI_idle.flm"));
  EXPECT_TRUE(RZ::IsAiSceneName("_DEBUGtest.flm"));
  EXPECT_TRUE(RZ::IsAiSceneName("_demo.flm"));
  EXPECT_FALSE(RZ::IsAiSceneName("a_i.flm"));
  EXPECT_FALSE(RZ::IsAiSceneName("ai"));
  EXPECT_FALSE(RZ::IsAiSceneName(nullptr));
}

class SceneLoad : public SceneTest {};

FlmScene Tagged(const std::string& channel) {
  FlmScene sc;
  sc.names = {channel};
  sc.channelKeys = {{}};
  return sc;
}

TEST_F(SceneLoad, MissingScenesFallBackOrGiveNull) {
  EXPECT_EQ(RZ::LoadScene("None.flm"), nullptr);
  EXPECT_EQ(RZ::LoadScene("123x.flm"), nullptr);
  {
    ScenePtr blank(RZ::LoadScene("x.flm"));  // neither x.flm nor the fallback: an empty scene
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetNameCount(), 0);
  }
  Write("ai_donothing.flm", Tagged("fallback"));
  ScenePtr s(RZ::LoadScene("x.flm"));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetName(0), "fallback");
  EXPECT_TRUE(s->IsAi());
  // A numbered scene lives in its own folder.
  m_Dir.WriteFile("Data/Scene/042/042film.flm", BuildFlm(Tagged("numbered")).bytes);
  qim::fs::ClearFolderCache();
  ScenePtr n(RZ::LoadScene("042film.flm"));
  ASSERT_NE(n, nullptr);
  EXPECT_STREQ(n->GetName(0), "numbered");
}

TEST_F(SceneLoad, NamesResolveCaseInsensitivelyOnDisk) {
  Write("bubblemaze.flm", Tagged("maze"));
  ScenePtr s(RZ::LoadScene("BubbleMaze.flm"));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetName(0), "maze");
  EXPECT_FALSE(s->IsAi());
}

TEST_F(SceneLoad, CraneAndDollyChannels) {
  FlmScene sc;
  sc.names = {"ai_crane", "ai_dolly", "sub"};
  sc.channelKeys = {{}, {}};
  sc.fileFlags = 16;  // crane
  sc.subScenes = {2};
  FlmScene sub;
  sub.names = {"ai_crane", "ai_dolly"};
  sub.channelKeys = {{}, {}};
  Write("sub.flm", sub);
  ScenePtr s = Load("main.flm", sc);
  EXPECT_FLOAT_EQ(s->GetVariable("ai_crane"), 1.0f);
  EXPECT_FLOAT_EQ(s->GetVariable("ai_dolly"), 0.0f);
  EXPECT_EQ(s->GetCreationFlags(), RZ::kCreationCrane);
  ASSERT_EQ(s->GetChildCount(), 1);
  RZ::CScene* child = s->GetChild(0);
  EXPECT_TRUE(child->GetFlags() & RZ::kSceneOwnTick);
  EXPECT_TRUE(child->GetFlags() & RZ::kSceneSubScene);
  EXPECT_EQ(child->GetCreationFlags(), RZ::kCreationCrane);
  EXPECT_EQ(child->GetParent(), s.get());
  // The parent's SetVariable reached the child too; a sub-scene loaded alone sets neither.
  EXPECT_FLOAT_EQ(child->GetVariable("ai_crane"), 1.0f);
  ScenePtr alone(RZ::LoadScene("sub.flm", true));
  EXPECT_FLOAT_EQ(alone->GetVariable("ai_crane"), 0.0f);
}

TEST_F(SceneLoad, ChildCyclesAndDepthAreRefused) {
  // a lists itself as a sub-scene and links b; b links a back.
  FlmScene a;
  a.names = {"a", "b.flm"};
  a.subScenes = {0};
  a.linkedChild = 1;
  FlmScene b;
  b.names = {"a"};
  b.linkedChild = 0;
  Write("a.flm", a);
  Write("b.flm", b);
  ScenePtr s(RZ::LoadScene("a.flm"));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetChildCount(), 1);  // b only
  RZ::CScene* child = s->GetChild(0);
  EXPECT_TRUE(child->GetFlags() & RZ::kSceneLinkedChild);
  EXPECT_EQ(child->GetChildCount(), 0);  // b's link back to a is a cycle

  // A chain d0 -> d1 -> ... nests at most kMaxSceneDepth deep.
  for (int i = 0; i < 20; ++i) {
    FlmScene d;
    d.names = {"d" + std::to_string(i + 1)};
    d.subScenes = {0};
    Write("d" + std::to_string(i) + ".flm", d);
  }
  ScenePtr deep(RZ::LoadScene("d0.flm"));
  int depth = 0;
  for (RZ::CScene* c = deep.get(); c->GetChildCount() > 0; c = c->GetChild(0)) ++depth;
  EXPECT_EQ(depth, RZ::kMaxSceneDepth - 1);
}

TEST_F(SceneLoad, TracksAreSharedByName) {
  FlmScene parent;
  parent.names = {"walk", "sub", "other"};
  parent.tracks = {{0, 0, 0}, {2, 0, 0}};
  parent.subScenes = {1};
  FlmScene sub;
  sub.names = {"walk"};
  sub.tracks = {{0, 0, 0}};
  Write("sub.flm", sub);
  ScenePtr s = Load("p.flm", parent);
  ASSERT_EQ(s->GetChildCount(), 1);
  EXPECT_EQ(s->GetTrack(0).shared, 1);
  EXPECT_EQ(s->GetTrack(1).shared, 0);
  EXPECT_EQ(s->GetChild(0)->GetTrack(0).shared, 1);
}

TEST_F(SceneLoad, CompressedAndAiScenesLoad) {
  FlmScene sc = Tagged("zipped");
  m_Dir.WriteFile("Data/Scene/ai_zip.flm", std::string());
  m_Dir.WriteFile("Data/Scene/zip.flm", std::string());
  // A zcmp file written by hand: magic, reserved, sizes, stored flag, then the bytes.
  const std::string plain = BuildFlm(sc).bytes;
  std::string z = "zcmp";
  PutU32(z, 0);
  PutU32(z, static_cast<uint32_t>(plain.size()));
  PutU32(z, static_cast<uint32_t>(plain.size()));
  PutU32(z, 1);
  z += plain;
  m_Dir.WriteFile("Data/Scene/zip.flm", z);
  m_Dir.WriteFile("Data/Scene/ai_zip.flm", z);
  qim::fs::ClearFolderCache();
  for (const char* name : {"zip.flm", "ai_zip.flm"}) {
    ScenePtr s(RZ::LoadScene(name));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->GetName(0), "zipped") << name;
  }
}

}  // namespace
