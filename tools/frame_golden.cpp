// Records the golden picture of the frame test: frame_golden [output.ppm]
#include <cstdio>
#include <string>

#include "tests/engine/render/frame_golden_scene.h"

// Renders the scene of the frame test, reduces it to one value set per block and writes that small
// picture as a PPM; a failed render or write gives exit code 1.
int main(int argc, char** argv) {
  // The default path is relative, so run it from the folder that contains tests.
  const std::string out = argc > 1 ? argv[1] : "tests/engine/render/golden/frame_800x600.ppm";
  std::vector<uint32_t> picture;
  std::string error;
  if (!qimtest::RenderGoldenFrame(&picture, &error)) {
    std::fprintf(stderr, "frame_golden: %s\n", error.c_str());
    return 1;
  }
  const std::vector<uint8_t> blocks = qimtest::BlockAverages(picture);
  if (!qimtest::WritePpm(out, qimtest::kGoldenWidth / qimtest::kGoldenBlock,
                         qimtest::kGoldenHeight / qimtest::kGoldenBlock, blocks)) {
    std::fprintf(stderr, "frame_golden: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("wrote %s\n", out.c_str());
  return 0;
}
