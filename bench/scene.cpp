// Reading and ticking a large scene: 500 timeline elements (plain, choice and setup) and 200 set
// objects, each of which always sits in an element, so every tick runs 200 live elements with
// hand-overs, choices and channel writes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"
#include "engine/scene/scene_file.h"
#include "tests/fixtures/flm_writer.h"
#include "tests/engine/scene/fake_scene_object.h"
#include "tests/fixtures/pak_writer.h"

namespace {

using namespace qimtest;

std::string BigScene() {
  FlmScene sc;
  sc.names = {"ai_state", "ai_pos"};
  sc.channelKeys = {{0}, {1}};
  // 200 chains: A (plain, 2..6 ticks) -> B (plain, 2 ticks) -> back to A, with a detour through
  // a choice (A -> C -> B) in the first 60 chains and through a setup (B -> S -> A) in the next 40.
  for (int i = 0; i < 200; ++i) {
    const int32_t a = 1000 + i, b = 2000 + i, c = 3000 + i, s = 4000 + i;
    FlmElement ea;
    ea.id = a;
    ea.endTick = 2 + i % 5;
    ea.links = {{i < 60 ? c : b, 0, 100}};
    ea.trackMask = 0;
    FlmElement eb;
    eb.id = b;
    eb.endTick = 2;
    eb.links = {{(i >= 60 && i < 100) ? s : a, 0, 100}};
    eb.startStops = {a};
    sc.records.push_back(EncodeElement(ea));
    sc.records.push_back(EncodeElement(eb));
    if (i < 60) {
      FlmElement ec;
      ec.kind = 3;
      ec.id = c;
      ec.links = {{b, 0, 0}};
      ec.kindPart = ChoicePart(i % 2, 2);
      ec.tail = ChoiceTail({{{b, 0, 0}}, {{b, 0, 50}}}, {0.5f, 1.0f});
      sc.records.push_back(EncodeElement(ec));
    } else if (i < 100) {
      FlmElement es;
      es.kind = 4;
      es.id = s;
      es.links = {{a, 0, 0}};
      FlmSetup st;
      st.channel = 1;
      st.operation = 0;
      st.operand = static_cast<float>(i % 10) * 0.1f;
      es.kindPart = SetupPart(st);
      sc.records.push_back(EncodeElement(es));
    }
    FlmSetObject p;
    p.kind = i % 3 == 0 ? 6 : 5;
    p.id = 10 + i;
    p.role = 4;
    p.firstElement = a;
    sc.records.push_back(EncodeSetObject(p));
  }
  return BuildFlm(sc).bytes;
}

void BM_ReadScene(benchmark::State& state) {
  const std::string plain = BigScene();
  const std::string file = state.range(0) ? ZcmpFile(plain) : plain;
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> owned;
    const uint8_t* image = nullptr;
    size_t size = 0;
    RZ::UnpackSceneImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &owned, &image, &size);
    RZ::CScene scene;
    scene.ReadFromImage(image, size, "big.flm");
    benchmark::DoNotOptimize(scene.GetElementCount());
  }
  state.SetLabel(state.range(0) ? "zcmp" : "plain");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_ReadScene)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TickScene(benchmark::State& state) {
  const std::string plain = BigScene();
  RZ::CScene scene;
  scene.ReadFromImage(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), "big.flm");
  scene.ActivateAll();
  for (int i = 0; i < 50; ++i) scene.Tick();
  int t = 0;
  for (auto _ : state) {
    RZ::SetSceneTickTime(t++ % 100);
    scene.SetVariable("ai_state", static_cast<float>(t % 7) * 0.15f);
    scene.Tick();
  }
  int live = 0;
  for (int i = 0; i < scene.GetElementCount(); ++i) live += scene.GetElement(i)->GetInput(0) != nullptr;
  state.counters["elements"] = scene.GetElementCount();
  state.counters["live"] = live;
}
BENCHMARK(BM_TickScene)->Unit(benchmark::kMicrosecond);

// The frame step with every set object showing an object: 200 placements per frame.
void BM_UpdateFrame(benchmark::State& state) {
  const std::string plain = BigScene();
  FakeObjectFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  RZ::CScene scene;
  scene.ReadFromImage(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), "big.flm");
  scene.ActivateAll();
  for (int i = 0; i < 50; ++i) scene.Tick();
  int t = 0;
  for (auto _ : state) {
    RZ::SetSceneTickTime(t++ % 100);
    scene.UpdateFrame();
  }
  state.counters["objects"] = static_cast<double>(factory.made.size());
  RZ::SetSceneObjectFactory(nullptr);
}
BENCHMARK(BM_UpdateFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
