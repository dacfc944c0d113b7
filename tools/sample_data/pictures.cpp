// Draws every picture and writes it as DDS under Data\Textures\ .
#include <algorithm>
#include <filesystem>
#include <string>

#include "tools/sample_data/data_folder.h"
#include "tools/sample_data/pictures.h"

namespace qimdata {
namespace {

// Paints the pictures from both lists one by one and stores them as DDS, with a PNG copy beside
// them when a preview folder was set before WritePictures runs.
std::string g_previewFolder;

}  // namespace

void SetPicturePreviewFolder(const std::string& pngFolder) { g_previewFolder = pngFolder; }

bool WritePictures(CDataFolder& out) {
  bool ok = true;
  std::vector<Picture> all = InterfacePictures();
  for (Picture& p : GamePictures()) all.push_back(std::move(p));
  if (!g_previewFolder.empty()) std::filesystem::create_directories(g_previewFolder);
  for (const Picture& p : all) {
    CCanvas canvas(p.width, p.height);
    p.draw(canvas);
    // Write stands left of && so that it still runs after an earlier failure.
    ok = out.Write("Data\\Textures\\" + p.name, ToDds(canvas.Pixels(), p.width, p.height, p.store)) && ok;
    if (!g_previewFolder.empty()) {
      std::string file = p.name;
      std::replace(file.begin(), file.end(), '\\', '_');
      // Cuts the four characters of ".dds": Puzzle\qim.dds is saved as Puzzle_qim.png.
      canvas.SavePng(g_previewFolder + "/" + file.substr(0, file.size() - 4) + ".png");
    }
  }
  ReleaseCanvasFonts();
  return ok;
}

}  // namespace qimdata
