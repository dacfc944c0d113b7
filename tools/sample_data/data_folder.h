// The folder being made: writes each file under OUT/Data/... from its engine path and keeps the
// manifest (path, size, the screen or game that uses it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qimdata {

class CDataFolder {
 public:
  // `root` is OUT; files go to OUT/Data/...
  explicit CDataFolder(std::string root) : m_root(std::move(root)) {}

  // `path` in engine form ("Data\Textures\blue.dds"). False (and a message) when it cannot be
  // written. `user` defaults to the catalogue's entry for the path.
  bool Write(const std::string& path, const std::string& bytes, const std::string& user = "");
  // Writes OUT/Data/MANIFEST.txt: one line per file, "path<TAB>size<TAB>user", sorted by path.
  bool WriteManifest() const;

  struct Entry {
    std::string path;
    uint64_t size = 0;
    std::string user;
  };
  const std::vector<Entry>& Entries() const { return m_entries; }
  bool Has(const std::string& path) const;
  uint64_t TotalBytes() const;
  int Failures() const { return m_failures; }

 private:
  std::string m_root;
  std::vector<Entry> m_entries;
  int m_failures = 0;
};

// The generators, one per kind of data. Each writes its files and returns false on a failure.
bool WriteTexts(CDataFolder& out);     // system.txt, the text table, the problems pages
bool WriteFonts(CDataFolder& out);     // FontSetup.txt and the .fnt faces
bool WritePictures(CDataFolder& out);  // every DDS texture
bool WriteMasks(CDataFolder& out);     // motion masks, BubblesMaze levels, MadMirror maps
bool WriteSounds(CDataFolder& out);    // WAV sound effects
bool WriteMusic(CDataFolder& out);     // Ogg music
// With `pngFolder` set, WritePictures also writes a PNG of every picture there (for a look by eye).
void SetPicturePreviewFolder(const std::string& pngFolder);

// Every character the text table uses, in both languages, plus the literals the game draws.
std::u16string TextCharacters();

}  // namespace qimdata
