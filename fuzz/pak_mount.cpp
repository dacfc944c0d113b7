// Mounts an archive image from memory, then looks up, lists and reads every entry it claims.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/pak_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Starts with no archive mounted, so front() below is the one made from this input.
  ClosePakFiles();
  if (MountPakImage("fuzz.pak", std::vector<uint8_t>(data, data + size))) {
    const RZ::CPakFile* pak = GetPakSearchOrder().front();
    std::vector<std::string> names;
    // The full names are copied out first; the lookups below then work from these strings alone.
    for (const RZ::PakEntry& e : pak->entries) {
      const char* folder = pak->names.data() + e.FolderOffset();
      names.push_back(std::string(folder) + e.name);
    }
    for (const std::string& n : names) {
      std::unique_ptr<uint8_t[]> out;
      uint32_t got = 0;
      ReadPackedFile(n.c_str(), out, got);
      // Room for 64 bytes whatever length the entry claims, so longer entries exercise the size
      // limit.
      char small[64];
      ReadFromPaks(n.c_str(), small, sizeof small);
      GetPackedFileLength(n.c_str());
    }
    std::set<std::string> listed;
    ListPakFiles("", "*", listed, true);
    ListPakFiles("data\\", "*.?", listed, false);
    FindFileEntry("data\\missing.bin");
  }
  // Runs after a refused mount too, so nothing carries over into the next input.
  ClosePakFiles();
  return 0;
}
