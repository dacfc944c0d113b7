// Scenes for the runtime tests: written with the scene writer into a temporary data folder and
// loaded through LoadScene, as the game loads them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"
#include "tests/engine/scene/fake_scene_object.h"
#include "tests/fixtures/flm_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace qimtest {

struct SceneDeleter {
  void operator()(RZ::CScene* s) const {
    if (s != nullptr) s->Delete();
  }
};
using ScenePtr = std::unique_ptr<RZ::CScene, SceneDeleter>;

inline FlmElement Elem(int32_t id, std::vector<FlmLink> links, int32_t endTick = -1, uint32_t kind = 0) {
  FlmElement e;
  e.kind = kind;
  e.id = id;
  e.links = std::move(links);
  e.endTick = endTick;
  return e;
}

inline FlmSetObject SetObj(int32_t id, int32_t first, int32_t role = 4, uint32_t kind = 5, uint32_t slot = 0) {
  FlmSetObject s;
  s.kind = kind;
  s.id = id;
  s.role = role;
  s.firstElement = first;
  s.entrySlot = slot;
  return s;
}

// Props of the tests get no 3-D objects unless a test sets a factory of its own.
class NoObjectFactory : public RZ::ISceneObjectFactory {
 public:
  RZ::TRef<RZ::ISceneObject> CreateObject(const char*) override { return RZ::TRef<RZ::ISceneObject>(); }
};

class SceneTest : public ::testing::Test {
 protected:
  SceneTest() : m_Chdir(m_Dir.path()) { RZ::SetSceneObjectFactory(&m_NoObjects); }
  ~SceneTest() override {
    RZ::SetSceneObjectFactory(nullptr);
    RZ::SetSceneTickTime(0);
  }

  void Write(const std::string& name, const FlmScene& scene) {
    m_Dir.WriteFile("Data/Scene/" + name, BuildFlm(scene).bytes);
    qim::fs::ClearFolderCache();
  }
  ScenePtr Load(const std::string& name, const FlmScene& scene) {
    Write(name, scene);
    return ScenePtr(RZ::LoadScene(name.c_str()));
  }
  // Load, place at the origin and activate, as the game driver does.
  ScenePtr Start(const FlmScene& scene, const std::string& name = "test.flm") {
    ScenePtr s = Load(name, scene);
    s->Place(CVector3(0, 0, 0), 0.0f, nullptr);
    s->ActivateAll();
    return s;
  }
  static void Ticks(RZ::CScene& s, int n) {
    for (int i = 0; i < n; ++i) s.Tick();
  }

  NoObjectFactory m_NoObjects;
  TempDir m_Dir;
  ScopedChdir m_Chdir;
};

}  // namespace qimtest
