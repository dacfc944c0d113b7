// The settings store with many values, as a damaged or hostile file would hold them:
//   Open: reading and parsing a file of N values (one line each, every tenth name repeated in
//   another case, so the last duplicate must win);
//   Query: one lookup by a name spelled in another case, over a store of N values;
//   Set: one write of the whole store of N values (format, temporary file, rename).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/settings_store.h"

namespace {

std::string ValueName(int i) { return "Value number " + std::to_string(i) + " :"; }

std::string FileText(int n) {
  std::string text = "# Qim settings\n";
  for (int i = 0; i < n; ++i) {
    std::string name = ValueName(i % 10 == 9 ? i - 1 : i);
    if (i % 10 == 9)
      for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    text += name + "\tdword\t" + "01020304\n";
  }
  return text;
}

// A settings folder of its own with one key file of n values.
struct Folder {
  explicit Folder(int n) {
    char templ[] = "/tmp/qim-bench-settings-XXXXXX";
    dir = mkdtemp(templ);
    setenv("QIM_CONFIG_HOME", dir.c_str(), 1);
    const std::string file = qim::SettingsStore::FileForKeyPath("Software\\Bench\\Store");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << FileText(n);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

void BM_SettingsOpen(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qim::SettingsStore::ForgetLoadedStores();
    qim::SettingsStore* s = qim::SettingsStore::Open("Software\\Bench\\Store");
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SettingsOpen)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SettingsQuery(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Folder folder(n);
  qim::SettingsStore::ForgetLoadedStores();
  qim::SettingsStore* s = qim::SettingsStore::Open("Software\\Bench\\Store");
  std::vector<std::string> names;
  for (int i = 0; i < 256; ++i) {
    std::string name = ValueName((i * 7919) % n);
    for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    names.push_back(name);
  }
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s->Size(names[i++ & 255]));
}
BENCHMARK(BM_SettingsQuery)->Arg(100)->Arg(80000);

void BM_SettingsSet(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  qim::SettingsStore::ForgetLoadedStores();
  qim::SettingsStore* s = qim::SettingsStore::Open("Software\\Bench\\Store");
  uint32_t v = 0;
  for (auto _ : state) {
    ++v;
    benchmark::DoNotOptimize(s->Set("Count Run :", qim::SettingType::Dword, &v, sizeof v));
  }
}
BENCHMARK(BM_SettingsSet)->Arg(100)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
