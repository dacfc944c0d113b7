// The fonts: every face "FontSetup.txt" names, rendered from DejaVu through FreeType.
#include <cstdio>
#include <string>

#include "tests/fixtures/fnt_writer.h"
#include "tools/sample_data/data_folder.h"

namespace qimdata {
namespace {

const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

struct Face {
  const char* name;  // the face name the game asks for
  const char* ttf;   // DejaVu file
  int size;          // bitmap height in pixels (a big glyph band is 41 texels high)
  const char16_t* title;
};

// Raw 8-bit coverage keeps the edges smooth when the large style scales the text up.
const Face kFaces[] = {
    {"default", "DejaVuSans.ttf", 40, u"Qim Sans"},
    {"default_bold", "DejaVuSans-Bold.ttf", 40, u"Qim Sans Bold"},
    {"small", "DejaVuSans.ttf", 26, u"Qim Sans Small"},
};

}  // namespace

bool WriteFonts(CDataFolder& out) {
  // The first entry is the default font, the second the second default font.
  const std::string setup =
      "global bigtextures 2 smalltextures 1 texture_dims 256 256\n"
      "default_font \"default\" bigtextures 8 smalltextures 2 texture_dims 512 512\n"
      "default_font \"default_bold\" bold bigtextures 4 smalltextures 1 texture_dims 512 512\n"
      "default_font \"small\" bigtextures 2 smalltextures 1 texture_dims 256 256\n";
  bool ok = out.Write("Data\\Fonts\\FontSetup.txt", setup);
  const std::u16string codes = TextCharacters();
  for (const Face& f : kFaces) {
    qimtest::FntFont font;
    if (!qimtest::RenderTrueTypeFont(std::string(kDejaVuFolder) + f.ttf, f.size, true, codes, &font)) {
      std::fprintf(stderr, "qim-sample-data: cannot render %s%s (fonts-dejavu-core)\n", kDejaVuFolder, f.ttf);
      ok = false;
      continue;
    }
    font.face = f.title;
    ok = out.Write(std::string("Data\\Fonts\\") + f.name + ".fnt", qimtest::SerializeFnt(font)) && ok;
  }
  return ok;
}

}  // namespace qimdata
