// The sample films as the game panels run them: one drawn frame of each film's scene work (a
// tick every third frame of 33 ms, the frame step twice, for the panel's two viewports), with the
// presenter bound and the props on their paths. The films come from the sample data folder of
// the build (the sample_data target) and play their clips from it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/objects/animation_cache.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "platform/fs/path.h"
#include "tests/engine/scene/fake_scene_object.h"

namespace {

const char* const kFilms[] = {"ai_donothing.flm", "YellowVsRed.flm", "CleanScreen.flm", "RunningMan.flm",
                              "BubbleMaze.flm",   "asteroid.flm",    "soap_bubble.flm", "Memory.flm",
                              "Taquin.flm",       "baballe.flm"};

void BM_FilmFrame(benchmark::State& state) {
  if (chdir(QIM_SAMPLE_DATA_DIR) != 0) {
    state.SkipWithError("no sample data folder (build the sample_data target)");
    return;
  }
  qim::fs::ClearFolderCache();
  RZ::InitAnimations();
  qimtest::FakeObjectFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  RZ::TRef<qimtest::FakeSceneObject> presenter(new qimtest::FakeSceneObject);
  const char* name = kFilms[state.range(0)];
  RZ::CScene* scene = RZ::LoadScene(name);
  if (scene == nullptr) {
    state.SkipWithError("film missing");
  } else {
    scene->BindObject(0, 0, presenter.Get());
    scene->Place(CVector3(0, 0, 0), 0.0f, nullptr);
    scene->ActivateAll();
    scene->Tick();
    int32_t accumulator = 0;
    int frames = 0;
    for (auto _ : state) {
      // As the game driver steps its scene: ticks of 100 ms from 33 ms frames.
      while (accumulator > 100) {
        if ((++frames & 63) == 0) scene->SetVariable("ai_pos", static_cast<float>(frames % 4) * 0.3f);
        scene->Tick();
        accumulator -= 100;
      }
      RZ::SetSceneTickTime(accumulator);
      accumulator += 33;
      scene->UpdateFrame();
      scene->UpdateFrame();
    }
    state.SetLabel(name);
    state.counters["set_objects"] = scene->GetSetObjectCount();
    scene->BindObject(0, 0, nullptr);
    scene->Delete();
  }
  RZ::SetSceneTickTime(0);
  RZ::SetSceneObjectFactory(nullptr);
  RZ::ShutdownAnimations();
}
BENCHMARK(BM_FilmFrame)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

}  // namespace
