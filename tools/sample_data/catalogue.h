// What the game asks of its data folder: every file name it opens (with the screen or game that
// opens it) and every text key it looks up. Written from the game's own names; the generator
// checks that it wrote each file and each key, and the data tests check the folder against it.
#pragma once

#include <string>
#include <vector>

namespace qimdata {

enum class FileKind {
  kParameters,
  kFontSetup,
  kFont,
  kTextTable,
  kTexture,
  kMask,
  kLevel,
  kMirrorMap,
  kHtml,
  kSound,
  kMusic,
  kMesh,       // ".msh", with its ".inf" when it has one
  kAnimation,  // ".anm"
};

struct RequiredFile {
  std::string path;  // engine form: "Data\Textures\blue.dds"
  FileKind kind;
  std::string user;  // the screens or games that open it
};

// Every file of the folder that the game opens by name.
const std::vector<RequiredFile>& RequiredFiles();
// Every text key the game passes to GetText, IsTextEmpty or a dialog line pattern.
const std::vector<std::string>& RequiredTextKeys();
// "frc" / "eng" names of the problems page and the two languages' column count.
inline constexpr int kLanguageCount = 2;

}  // namespace qimdata
