// qim-sample-data OUT [--preview PNGFOLDER]: makes the game's sample data folder OUT/Data/ from
// code and free inputs (DejaVu fonts, a General MIDI sound font), with OUT/Data/MANIFEST.txt.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/sample_data/catalogue.h"
#include "tools/sample_data/characters.h"
#include "tools/sample_data/data_folder.h"
#include "tools/sample_data/scenes.h"

int main(int argc, char** argv) {
  std::string out, preview;
  for (int i = 1; i < argc; ++i) {
    // A "--preview" without a folder after it falls through to the last branch, as does a second
    // output name. That branch empties the output name and sets argc to 0, which ends the loop and
    // leads to the usage text.
    if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc)
      preview = argv[++i];
    else if (out.empty() && argv[i][0] != '-')
      out = argv[i];
    else
      out.clear(), argc = 0;
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: qim-sample-data OUT [--preview PNGFOLDER]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  qimdata::CDataFolder folder(out);
  // Both folders have to be set before the steps run, because the writers read them as they go. An
  // empty name turns the pictures off.
  qimdata::SetPicturePreviewFolder(preview);
  qimdata::SetMeshPreviewFolder(preview);
  bool ok = true;
  struct Step {
    const char* name;
    bool (*run)(qimdata::CDataFolder&);
  };
  const Step steps[] = {
      {"texts", qimdata::WriteTexts},           {"fonts", qimdata::WriteFonts},   {"pictures", qimdata::WritePictures},
      {"masks", qimdata::WriteMasks},           {"sounds", qimdata::WriteSounds}, {"music", qimdata::WriteMusic},
      {"characters", qimdata::WriteCharacters}, {"props", qimdata::WriteProps},   {"scenes", qimdata::WriteScenes}};
  for (const Step& s : steps) {
    const auto t0 = std::chrono::steady_clock::now();
    // Kept apart from ok so that a failed step doesn't stop the later ones, and one run shows all
    // the failures.
    const bool stepOk = s.run(folder);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("qim-sample-data: %-10s %6.0f ms%s\n", s.name, ms, stepOk ? "" : "  FAILED");
    ok = ok && stepOk;
  }
  // Catches files that no step tried to write, which the steps' own results can't show.
  for (const qimdata::RequiredFile& r : qimdata::RequiredFiles())
    if (!folder.Has(r.path)) {
      std::fprintf(stderr, "qim-sample-data: the game opens %s, which was not made\n", r.path.c_str());
      ok = false;
    }
  // Written last and only after full success, so that it lists the complete folder.
  if (ok) ok = folder.WriteManifest();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("qim-sample-data: %zu files, %.1f MB in %.1f s%s\n", folder.Entries().size(),
              folder.TotalBytes() / 1048576.0, s, ok ? "" : " (FAILED)");
  return ok ? 0 : 1;
}
