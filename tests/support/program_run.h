// What the tests that run the whole game program share: the program's binary in the build folder,
// the result of a run, UTF-16 text files for the text table, and the reader of the frame dumps
// (8-bit RGB PNG with unfiltered rows, as the program writes them).
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qimtest {

inline std::string Utf16File(const std::u16string& text) {
  std::string out;
  for (char16_t u : u"\uFEFF" + text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

inline std::string QimBinary() {
  for (const char* p : {"game/app/qim", "game/shell/qim"})
    if (access(p, X_OK) == 0) return p;
  return std::string();
}

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int32_t x, int32_t y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
  }
};

inline uint32_t Be32(const std::string& s, size_t at) {
  return (uint32_t{static_cast<uint8_t>(s[at])} << 24) | (uint32_t{static_cast<uint8_t>(s[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(s[at + 2])} << 8) | static_cast<uint8_t>(s[at + 3]);
}

// Reads the frame dumps the program writes: 8-bit RGB PNG, unfiltered rows.
inline bool ReadDump(const std::string& path, Picture* p) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  if (s.size() < 8 || s.compare(1, 3, "PNG") != 0) return false;
  std::string idat;
  for (size_t at = 8; at + 12 <= s.size();) {
    const uint32_t len = Be32(s, at);
    const std::string type = s.substr(at + 4, 4);
    if (at + 12 + len > s.size()) return false;
    if (type == "IHDR") {
      p->width = static_cast<int32_t>(Be32(s, at + 8));
      p->height = static_cast<int32_t>(Be32(s, at + 12));
    } else if (type == "IDAT") {
      idat.append(s, at + 8, len);
    }
    at += 12 + len;
  }
  std::vector<uint8_t> rows(static_cast<size_t>(p->height) * (static_cast<size_t>(p->width) * 3 + 1));
  uLongf size = rows.size();
  if (uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK) return false;
  p->rgb.clear();
  for (int32_t y = 0; y < p->height; ++y) {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * (p->width * 3 + 1);
    if (row[0] != 0) return false;
    p->rgb.insert(p->rgb.end(), row + 1, row + 1 + p->width * 3);
  }
  return true;
}

}  // namespace qimtest
