// Shared pieces of the font and text tests: adding a font written by the test-side ".fnt" writer,
// and a fixture that starts from no fonts, shared page sets of a chosen size and captured draws.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/render/text/font.h"
#include "engine/render/text/font_setup.h"
#include "engine/render/text/glyph_cache.h"
#include "engine/render/text/text_draw.h"
#include "engine/render/text/text_state.h"
#include "tests/fixtures/fnt_writer.h"

namespace qimtest {

// Serialises a test font and hands it to the font system as if read from a file.
inline RZ::CFont* AddFntFont(const char* name, const FntFont& font, const RZ::FontSetup* setup = nullptr) {
  const std::string bytes = SerializeFnt(font);
  return RZ::CFontSys::AddFontFromMemory(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), setup);
}

// No fonts, `count` big and small shared pages of `size` x `size`, draws captured, the text matrix
// lowered and the clip rectangle 640 x 480.
class CapturedTextTest : public ::testing::Test {
 protected:
  CapturedTextTest(int32_t count, int32_t size) : count_(count), size_(size) {}

  void SetUp() override {
    RZ::CFontSys::DestroyAllFonts();
    RZ::CFontSys::CreateSharedPageSets(count_, count_, size_, size_);
    RZ::SetTextDrawCapture(true);
    RZ::ClearCapturedTextDraws();
    RZ::SetTextMatrixRaised(false);
    RZ::SetTextClipRect(CRect(0, 0, 640, 480));
  }
  void TearDown() override {
    RZ::CFontSys::DestroyAllFonts();
    RZ::CFontSys::DestroySharedPageSets();
    RZ::SetTextDrawCapture(false);
    RZ::ClearCapturedTextDraws();
    RZ::SetTextMatrixRaised(false);
  }
  static RZ::CFont* Add(const char* name, const FntFont& font) { return AddFntFont(name, font); }

 private:
  int32_t count_;
  int32_t size_;
};

}  // namespace qimtest
