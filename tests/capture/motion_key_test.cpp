// Motion keys and key sets: set-up, labels on the grid, update with a fixed dt, and the drawing
// as recorded by the recording renderer side.
#include "capture/motion_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_renderer.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "capture/key_set.h"
#include "capture/motion_grid.h"
#include "engine/foundation/matrix.h"
#include "tests/capture/capture_rig.h"

namespace {

using qimtest::CRecordingCaptureRenderer;
using RZ::CCaptureQuad;
using RZ::CMotionKey;

constexpr float kDt30 = 1.0f / 30.0f;

// Round key masks: every cell set, of the size in the name ("sphere_<n>.raw").
bool SphereMasks(const std::string& path, std::vector<uint8_t>& bytes) {
  // The 7 added below is the length of "sphere_", so atoi starts on the digit and stops at the
  // dot: "sphere_6.raw" gives 6. A name without a digit there gives 0 and is refused by the range
  // check.
  const size_t at = path.find("sphere_");
  if (path.rfind("Data\\Mask\\", 0) != 0 || at == std::string::npos) return false;
  const int n = std::atoi(path.c_str() + at + 7);
  if (n < 1 || n > 7) return false;
  bytes.assign(static_cast<size_t>(n * n), 1);
  return true;
}

// Keys take both their masks and their textures through process-wide hooks. The fixture puts its
// own reader and renderer behind them for one test, and the tests then judge a key by the quads,
// texts and live references left in the renderer.
class MotionKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::SetMaskFileReader(SphereMasks);
    RZ::SetCaptureRenderer(&renderer);
  }
  // The hooks must be emptied here, because the renderer is a member and dies with the fixture; a
  // hook left set would point at a dead object in the next test.
  void TearDown() override {
    RZ::SetCaptureRenderer(nullptr);
    RZ::SetMaskFileReader(nullptr);
  }
  // The returned pointers lead into renderer.quads, so they hold only until the next draw or clear
  // changes that vector.
  std::vector<const CCaptureQuad*> QuadsOfShading(int32_t shading) {
    std::vector<const CCaptureQuad*> out;
    for (const auto& q : renderer.quads)
      if (q.shadingType == shading) out.push_back(&q);
    return out;
  }
  CRecordingCaptureRenderer renderer;
};

// A fresh key already has size 3 and sits in the middle of the 42 x 32 grid, but its mask stays
// empty until Setup is called. Tests that skip Setup can therefore draw and charge a key, but not
// use its mask.
TEST_F(MotionKeyTest, NewKeyDefaults) {
  CMotionKey key;
  EXPECT_EQ(key.size, 3);
  EXPECT_EQ(key.column, 21);
  EXPECT_EQ(key.row, 16);
  EXPECT_EQ(key.label, 1);
  EXPECT_EQ(key.flags, CMotionKey::kEnabled);
  EXPECT_EQ(key.counterCount, 1);
  EXPECT_EQ(key.captionColour, 0xFFFFFFFFu);
  EXPECT_EQ(key.mask.width(), 0);
}

// The stored size is held within 1 to 7, so 9 becomes 7 and both 0 and -4 become 1. The mask is
// then square with that stored size, not the one asked for.
TEST_F(MotionKeyTest, SetupClampsTheSizeAndLoadsTheRoundMask) {
  struct Row {
    int32_t asked, stored;
  } rows[] = {{9, 7}, {0, 1}, {-4, 1}, {1, 1}, {3, 3}, {6, 6}, {7, 7}};
  for (const Row& r : rows) {
    CMotionKey key;
    key.Setup(nullptr, "key_empty.dds", "key_full.dds", r.asked);
    EXPECT_EQ(key.size, r.stored) << r.asked;
    ASSERT_EQ(key.mask.width(), r.stored);
    ASSERT_EQ(key.mask.height(), r.stored);
    // Allocation alone leaves every cell 0, so a set last cell shows that the file was read, and
    // that it was the one for the clamped size.
    EXPECT_TRUE(key.mask.At(r.stored - 1, r.stored - 1)) << "mask file taken for size " << r.stored;
  }
}

// Follows the reference count through a second Setup and the key's destruction. The inner block is
// needed so that the key is gone before the last count is taken.
TEST_F(MotionKeyTest, SetupHoldsItsTexturesAndReleasesTheOldOnes) {
  {
    CMotionKey key;
    key.Setup("key_left.dds", "key_empty.dds", "key_full.dds", 7);
    EXPECT_EQ(renderer.NameOf(key.GetIcon()), "key_left.dds");
    EXPECT_EQ(renderer.NameOf(key.GetBase()), "key_empty.dds");
    EXPECT_EQ(renderer.NameOf(key.GetFill()), "key_full.dds");
    EXPECT_EQ(renderer.NameOf(key.GetFillMask()), "key_alpha.dds");
    // Three textures are named in the call; the fourth is the fill mask, which Setup fetches by
    // itself.
    EXPECT_EQ(renderer.LiveReferences(), 4);
    key.Setup(nullptr, "key_empty.dds", nullptr, 7);
    EXPECT_EQ(key.GetIcon(), nullptr);
    EXPECT_EQ(key.GetFill(), nullptr);
    // The second Setup names only a body texture, so what remains is that one and the fill mask.
    // The four old references must have been given back.
    EXPECT_EQ(renderer.LiveReferences(), 2);
  }
  EXPECT_EQ(renderer.LiveReferences(), 0);
}

// An icon that fails to load costs the key only its icon quad. The failure is not remembered: once
// the texture can be found, a second Setup with the same names brings the icon back as the third
// and last quad.
TEST_F(MotionKeyTest, AnIconKeyWithoutItsIconDrawsBodyAndFillOnly) {
  renderer.missing = {"key_left.dds"};
  CMotionKey key;
  key.Setup("key_left.dds", "key_empty.dds", "key_full.dds", 3);
  key.Draw(nullptr);
  EXPECT_EQ(renderer.quads.size(), 2u);
  renderer.missing.clear();
  key.Setup("key_left.dds", "key_empty.dds", "key_full.dds", 3);
  renderer.quads.clear();
  key.Draw(nullptr);
  ASSERT_EQ(renderer.quads.size(), 3u);
  EXPECT_EQ(renderer.NameOf(renderer.quads[2].baseTexture), "key_left.dds");
  EXPECT_EQ(renderer.quads[2].colour, 0xFFFFFFFFu);
}

// Unlike a missing icon, a missing fill texture does not remove its quad; the fill is still
// recorded, with a null texture.
TEST_F(MotionKeyTest, MissingTexturesLeaveAKeyThatDrawsUntextured) {
  renderer.missing = {"key_full.dds"};
  CMotionKey key;
  key.Setup(nullptr, "key_empty.dds", "key_full.dds", 3);
  key.Draw(nullptr);
  const auto fills = QuadsOfShading(RZ::kShadingKeyFill);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->baseTexture, nullptr);
}

// The first cell is the key's cell minus size / 2, rounded down. Size 3 at column 21 covers 20 to
// 22; size 7 at column 40 would cover 37 to 43 and is cut at 41, the last column.
TEST_F(MotionKeyTest, PaintLabelCoversTheMaskCentredOnTheKey) {
  struct Row {
    int32_t size, column, row;
    int32_t c0, r0, c1, r1;  // inclusive cells expected, clipped to the grid
  } rows[] = {
      {3, 21, 16, 20, 15, 22, 17}, {4, 10, 10, 8, 8, 11, 11},  // even size: trunc(2) to the left and up
      {7, 3, 14, 0, 11, 6, 17},    {7, 1, 1, 0, 0, 4, 4},      // partly off the grid: clipped, no wrap
      {7, 40, 30, 37, 27, 41, 31},
  };
  for (const Row& r : rows) {
    CMotionKey key;
    key.Setup(nullptr, nullptr, nullptr, r.size);
    key.column = r.column;
    key.row = r.row;
    key.label = 9;
    uint8_t map[RZ::kGridCells] = {};
    key.PaintLabel(map);
    // The whole map is compared, not just the key's area, so a label that wrapped to the opposite
    // edge would be caught as well.
    for (int32_t y = 0; y < RZ::kGridRows; ++y) {
      for (int32_t x = 0; x < RZ::kGridColumns; ++x) {
        const bool inside = x >= r.c0 && x <= r.c1 && y >= r.r0 && y <= r.r1;
        ASSERT_EQ(map[y * RZ::kGridColumns + x], inside ? 9 : 0)
            << "size " << r.size << " at " << r.column << "," << r.row << " cell " << x << "," << y;
      }
    }
  }
  // A key that is switched off leaves the map untouched, even though its mask is loaded.
  CMotionKey off;
  off.Setup(nullptr, nullptr, nullptr, 3);
  off.SetEnabled(false);
  uint8_t map[RZ::kGridCells] = {};
  off.PaintLabel(map);
  for (uint8_t v : map) ASSERT_EQ(v, 0);
}

// Under full motion the counter runs 0, 1, 2 and back to 0. Each step raises kValueChanged and
// starts the charge again from zero within the same Update.
TEST_F(MotionKeyTest, CounterStepsThroughItsValuesAndFlagsEachStep) {
  CMotionKey key;
  key.Setup(nullptr, nullptr, nullptr, 6);
  key.SetCounter(3, "SELECT_LEVEL");
  EXPECT_EQ(key.caption.View(), u"SELECT_LEVEL");  // no table loaded: the key itself
  std::vector<int32_t> values;
  // The limit of 200 updates, about 6.7 seconds of key time, makes a counter that never steps fail
  // the comparison below instead of looping for ever.
  for (int i = 0; i < 200 && values.size() < 3; ++i) {
    key.Update(kDt30, 1.0f);
    if ((key.flags & CMotionKey::kValueChanged) != 0) {
      values.push_back(key.counterValue);
      EXPECT_EQ(key.charge.charge, 0.0f);
      // Cleared by the test, so that the next pass through the loop reports a new step and not
      // this one again.
      key.flags &= ~CMotionKey::kValueChanged;
    }
  }
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 0}));
}

// A count of 0 is raised to 1, which leaves 0 as the only value the counter can hold, however long
// the motion lasts.
TEST_F(MotionKeyTest, CounterOfNoValuesStaysAtZero) {
  CMotionKey key;
  key.SetCounter(0, "X");
  EXPECT_EQ(key.counterCount, 1);
  for (int i = 0; i < 60; ++i) key.Update(kDt30, 1.0f);
  EXPECT_EQ(key.counterValue, 0);
}

TEST_F(MotionKeyTest, DisabledLookNeverShowsACharge) {
  CMotionKey key;
  key.Setup(nullptr, "key_empty.dds", "key_full.dds", 3);
  // Builds up a real charge first; otherwise the zeros checked below would prove nothing about the
  // flag.
  for (int i = 0; i < 5; ++i) key.Update(kDt30, 1.0f);
  ASSERT_GT(key.charge.charge, 0.0f);
  // From the first update with this flag the charge must be exactly zero, with no gradual
  // discharge, although the motion stays at its maximum.
  key.flags |= CMotionKey::kDisabledLook;
  for (int i = 0; i < 30; ++i) {
    key.Update(kDt30, 1.0f);
    ASSERT_EQ(key.charge.charge, 0.0f);
  }
  renderer.quads.clear();
  key.Draw(nullptr);
  const auto fills = QuadsOfShading(RZ::kShadingKeyFill);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->sv1, 0.0f);  // empty fill
  EXPECT_EQ(fills[0]->colour, 0x40FFFFFFu);
}

// Two updates with full motion leave the charge state idle, so the key must have returned before
// touching its charge.
TEST_F(MotionKeyTest, AKeyThatIsNotEnabledIsNeitherUpdatedNorDrawn) {
  CMotionKey key;
  key.SetEnabled(false);
  key.Update(kDt30, 1.0f);
  key.Update(kDt30, 1.0f);
  EXPECT_EQ(key.charge.state, RZ::CKeyCharge::kIdle);
  key.Draw(nullptr);
  EXPECT_TRUE(renderer.quads.empty());
}

// Reset does not run the key down over time: charge, previous charge, state and highlight are all
// back at their start values without another Update.
TEST_F(MotionKeyTest, ResetEmptiesAtOnce) {
  CMotionKey key;
  for (int i = 0; i < 10; ++i) key.Update(kDt30, 1.0f);
  ASSERT_GT(key.highlight.Value(), 0.0f);
  key.Reset();
  EXPECT_EQ(key.charge.charge, 0.0f);
  EXPECT_EQ(key.charge.previousCharge, 0.0f);
  EXPECT_EQ(key.charge.state, RZ::CKeyCharge::kIdle);
  EXPECT_EQ(key.highlight.Value(), 0.0f);
}

// ---- drawing -------------------------------------------------------------------------------

TEST_F(MotionKeyTest, BodyAndFillOfAHalfChargedKey) {
  CMotionKey key;
  key.Setup("key_left.dds", "key_empty.dds", "key_full.dds", 6);
  key.column = 21;
  key.row = 3;
  // Setting the charge directly keeps the test free of charging times. The highlight stays 0, so
  // no pulse alters the size.
  key.charge.charge = 0.5f;
  key.Draw(nullptr);
  ASSERT_EQ(renderer.quads.size(), 3u);  // body, fill, icon
  // Half the key's side: 0.011904762 is 1 / 84, half a column of the 42-column grid on a 1024-wide
  // screen. For size 6 that is about 73.14, used on both axes so that the key is square.
  const float c = 6 * 1024 * 0.011904762f;
  // The centre of an even-sized key lies on the grid line at its column and row: 21 * 1024 / 42 =
  // 512 and 3 * 768 / 32 = 72. The top edge is thus at about -1.14, and it is not clipped.
  const float x = 21 * 1024 * 0.023809524f, y = 3 * 768 * 0.03125f;
  const CCaptureQuad& body = renderer.quads[0];
  EXPECT_EQ(body.shadingType, RZ::kShadingSprite);
  EXPECT_EQ(renderer.NameOf(body.baseTexture), "key_empty.dds");
  EXPECT_EQ(body.colour, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(body.x0, x - c);
  EXPECT_FLOAT_EQ(body.y0, y - c);
  EXPECT_FLOAT_EQ(body.x1, x + c);
  EXPECT_FLOAT_EQ(body.y1, y + c);
  const CCaptureQuad& fill = renderer.quads[1];
  EXPECT_EQ(fill.shadingType, RZ::kShadingKeyFill);
  EXPECT_EQ(renderer.NameOf(fill.baseTexture), "key_full.dds");
  EXPECT_EQ(renderer.NameOf(fill.secondTexture), "key_alpha.dds");
  EXPECT_TRUE(fill.twoLayer);
  EXPECT_EQ(fill.x0, body.x0);
  EXPECT_EQ(fill.y1, body.y1);
  EXPECT_EQ(fill.u0, 0.0f);
  EXPECT_EQ(fill.v0, 0.0f);
  EXPECT_EQ(fill.u1, 1.0f);
  EXPECT_EQ(fill.v1, 1.0f);
  // The second layer's v range is always one unit long and ends at the fill level, so a charge of
  // 0.5 gives -0.5 to 0.5. The first layer keeps its full 0 to 1 range.
  EXPECT_EQ(fill.su0, 0.0f);
  EXPECT_EQ(fill.sv0, -0.5f);
  EXPECT_EQ(fill.su1, 1.0f);
  EXPECT_EQ(fill.sv1, 0.5f);
}

// kFixedFill replaces the charge by 0, or by 1 when kFixedFillFull is set too. kFixedFillFull
// alone changes nothing, as the last row shows.
TEST_F(MotionKeyTest, FixedFillOverridesTheCharge) {
  struct Row {
    uint32_t flags;
    float charge, level;
  } rows[] = {{0, 0.25f, 0.25f},
              {CMotionKey::kFixedFill, 0.25f, 0.0f},
              {CMotionKey::kFixedFill | CMotionKey::kFixedFillFull, 0.25f, 1.0f},
              {CMotionKey::kFixedFillFull, 0.25f, 0.25f}};
  for (const Row& r : rows) {
    renderer.quads.clear();
    CMotionKey key;
    // The flags are added to the defaults, because a plain assignment would drop kEnabled and
    // nothing would be drawn.
    key.flags |= r.flags;
    key.charge.charge = r.charge;
    key.Draw(nullptr);
    ASSERT_GE(renderer.quads.size(), 2u);
    EXPECT_EQ(renderer.quads[1].sv1, r.level) << r.flags;
    EXPECT_EQ(renderer.quads[1].sv0, r.level - 1.0f) << r.flags;
  }
}

// An odd size needs half a cell more than an even one to match its label cells. Size 7 at column 4
// paints cells 1 to 7, whose edges are 1 and 8 and whose middle is 4.5; size 4 at column 10 paints
// 8 to 11, with its middle at 10.
TEST_F(MotionKeyTest, OddSizesAreCentredOnTheirMiddleCell) {
  CMotionKey key;
  key.Setup(nullptr, nullptr, nullptr, 7);
  key.column = 4;
  key.row = 3;
  key.Draw(nullptr);
  const CCaptureQuad& body = renderer.quads[0];
  EXPECT_FLOAT_EQ((body.x0 + body.x1) * 0.5f, 4.5f * 1024 / 42);
  EXPECT_FLOAT_EQ((body.y0 + body.y1) * 0.5f, 3.5f * 768 / 32);
}

// The corners are scaled first and then moved, so the translation itself is not halved. The left
// edge, about 195.05 on the screen, becomes 195.05 * 0.5 + 100 = 197.52.
TEST_F(MotionKeyTest, CornersGoThroughTheTransform) {
  CMotionKey key;
  key.Setup(nullptr, nullptr, nullptr, 4);
  key.column = 10;
  key.row = 10;
  RZ::CMatrix43 m;
  m.SetScale(0.5f, 0.5f, 1.0f);
  m.SetTranslation(CVector3(100.0f, 50.0f, 0.0f));
  key.Draw(&m);
  const float c = 4 * 1024 * 0.011904762f;
  const float x = 10 * 1024 * 0.023809524f, y = 10 * 768 * 0.03125f;
  const CCaptureQuad& body = renderer.quads[0];
  EXPECT_FLOAT_EQ(body.x0, (x - c) * 0.5f + 100.0f);
  EXPECT_FLOAT_EQ(body.y0, (y - c) * 0.5f + 50.0f);
  EXPECT_FLOAT_EQ(body.x1, (x + c) * 0.5f + 100.0f);
  EXPECT_FLOAT_EQ(body.y1, (y + c) * 0.5f + 50.0f);
}

TEST_F(MotionKeyTest, AChargingKeyPulsesWithTheRingAngle) {
  // The rig is not handed to the key, yet it must be alive during Draw: the key takes the ring
  // angle from the rig's view.
  qimtest::CaptureRig rig(320, 240);
  rig.view->Update(0.125f);  // a quarter of a half turn: pi / 4
  const float a = rig.view->GetRingAngle();
  ASSERT_NEAR(a, 0.7853982f, 1e-5f);
  CMotionKey key;
  key.Setup("key_right.dds", nullptr, nullptr, 3);
  // The highlight scales the pulse; 1 gives the full swing without having to charge the key first.
  key.highlight.Reset(1.0f);
  key.Draw(nullptr);
  const float c = 3 * 1024 * 0.011904762f;
  // The swing is a quarter of the half side. With c about 36.57 and the angle at pi / 4, the half
  // width grows to about 43.04 while the half height, 3 radians ahead, shrinks to about 31.08.
  const float f = c * 0.25f;
  const float hx = c + f * std::cos(a), hy = c + f * std::sin(a + 3.0f);
  const CCaptureQuad& body = renderer.quads[0];
  EXPECT_FLOAT_EQ(body.x1 - body.x0, 2 * hx);
  EXPECT_FLOAT_EQ(body.y1 - body.y0, 2 * hy);
  // The icon's content rectangle swaps the half sizes.
  const CCaptureQuad& icon = renderer.quads[2];
  EXPECT_FLOAT_EQ(icon.x1 - icon.x0, 2 * hy);
  EXPECT_FLOAT_EQ(icon.y1 - icon.y0, 2 * hx);
}

TEST_F(MotionKeyTest, DisabledLookIsSmallerAndFaint) {
  CMotionKey key;
  key.Setup(nullptr, "key_empty.dds", nullptr, 3);
  key.flags |= CMotionKey::kDisabledLook;
  key.highlight.Reset(1.0f);  // no pulse in the disabled look
  key.Draw(nullptr);
  const float c = 3 * 1024 * 0.011904762f;
  // The half side is reduced to 0.7 of its normal length, so the full width is 1.4 * c, about 51.2
  // pixels for size 3. A pulse would show here as unequal width and height.
  EXPECT_NEAR(renderer.quads[0].x1 - renderer.quads[0].x0, 1.4f * c, 1e-3f);
  EXPECT_NEAR(renderer.quads[0].y1 - renderer.quads[0].y0, 1.4f * c, 1e-3f);
  EXPECT_EQ(renderer.quads[0].colour, 0x40FFFFFFu);
}

// The number shown is counterValue + 1. Up to a charge of 0.6 it stands alone; above that the next
// number fades in by (charge - 0.6) / 0.4 and is drawn first, while the current one fades out. At
// 0.8 both have half of 255, cut to 0x7F.
TEST_F(MotionKeyTest, CounterNumbersCrossFadeOverTheLastFortyPercent) {
  struct Row {
    int32_t value;
    float charge;
    std::vector<std::pair<std::u16string, uint32_t>> numbers;
  } rows[] = {
      {0, 0.5f, {{u"1", 0xFFFFFFFFu}}},
      {0, 0.6f, {{u"1", 0xFFFFFFFFu}}},
      {1, 0.8f, {{u"3", 0x7FFFFFFFu}, {u"2", 0x7FFFFFFFu}}},
      {2, 0.8f, {{u"1", 0x7FFFFFFFu}, {u"3", 0x7FFFFFFFu}}},  // after the last value: 1
      {0, 1.0f, {{u"2", 0xFFFFFFFFu}, {u"1", 0x00FFFFFFu}}},
  };
  for (const Row& r : rows) {
    renderer.text.clear();
    CMotionKey key;
    key.SetCounter(3, "SELECT_LEVEL");
    key.counterValue = r.value;
    key.charge.charge = r.charge;
    key.Draw(nullptr);
    std::vector<std::pair<std::u16string, uint32_t>> drawn;
    // The recorder also keeps the fit and end calls and the caption's own draw; only the counter's
    // numbers are wanted, in drawing order.
    for (const auto& t : renderer.text)
      if (t.op == "draw" && t.text != u"SELECT_LEVEL") drawn.push_back({t.text, t.colour});
    EXPECT_EQ(drawn, r.numbers) << "value " << r.value << " charge " << r.charge;
  }
}

TEST_F(MotionKeyTest, CounterBoxesAndCaptionBox) {
  CMotionKey key;
  key.Setup(nullptr, nullptr, nullptr, 6);
  key.column = 21;
  key.row = 3;
  key.SetCounter(3, "SELECT_LEVEL");
  key.Draw(nullptr);
  const float c = 6 * 1024 * 0.011904762f;
  const float x = 21 * 1024 * 0.023809524f, y = 3 * 768 * 0.03125f;
  ASSERT_EQ(renderer.text.size(), 6u);  // fit, draw, end for the number and the caption
  const auto& numberFit = renderer.text[0];
  EXPECT_EQ(numberFit.op, "fit");
  // With a half side of about 73.14 the key is 146.29 wide, so the number's box is about 65.83
  // square and its middle lies about 29.26 below the key's centre.
  EXPECT_NEAR(numberFit.x1 - numberFit.x0, 0.45f * 2 * c, 1e-3f);
  EXPECT_NEAR(numberFit.y1 - numberFit.y0, 0.45f * 2 * c, 1e-3f);
  EXPECT_NEAR((numberFit.x0 + numberFit.x1) * 0.5f, x, 1e-3f);
  EXPECT_NEAR((numberFit.y0 + numberFit.y1) * 0.5f, y + 0.2f * 2 * c, 1e-3f);
  EXPECT_EQ(renderer.text[1].x0, numberFit.x0);  // drawn at the box's top-left
  EXPECT_EQ(renderer.text[1].y0, numberFit.y0);
  EXPECT_EQ(renderer.text[2].op, "end");
  const auto& captionFit = renderer.text[3];
  EXPECT_EQ(captionFit.text, u"SELECT_LEVEL");
  const float w = 2 * c, h = 2 * c;
  // The caption's box reaches a third of the key's width past each side, here from about 390.1 to
  // 633.9, which leaves long captions more room than the key itself has.
  EXPECT_NEAR(captionFit.x0, x - c - w / 3, 1e-3f);
  EXPECT_NEAR(captionFit.x1, x + c + w / 3, 1e-3f);
  EXPECT_NEAR(captionFit.y0, y - c + h / 7, 1e-3f);
  EXPECT_NEAR(captionFit.y1, y - c + h / 7 + h / 3, 1e-3f);
  EXPECT_EQ(renderer.text[4].colour, 0xFFFFFFFFu);
}

TEST_F(MotionKeyTest, CaptionKeyDrawsAShadowThenTheCaptionInTheMiddleThird) {
  CMotionKey key;
  key.Setup(nullptr, nullptr, nullptr, 7);
  key.SetCaption("PLAY", 0xFF00FF00u);
  key.Draw(nullptr);
  const CCaptureQuad& body = renderer.quads[0];
  const float h = body.y1 - body.y0;
  // Shadow and caption share one fit and one end, hence four records and not six. The shadow has
  // to come first, or it would cover the caption.
  ASSERT_EQ(renderer.text.size(), 4u);
  EXPECT_EQ(renderer.text[0].op, "fit");
  EXPECT_FLOAT_EQ(renderer.text[0].x0, body.x0);
  EXPECT_FLOAT_EQ(renderer.text[0].x1, body.x1);
  EXPECT_FLOAT_EQ(renderer.text[0].y0, body.y0 + h / 3);
  EXPECT_FLOAT_EQ(renderer.text[0].y1, body.y1 - h / 3);
  EXPECT_EQ(renderer.text[1].colour, 0x32000000u);
  // The shadow is shifted right and down by a 35th of the key's height: a size 7 key is about
  // 170.67 high, so the shift is about 4.88.
  EXPECT_FLOAT_EQ(renderer.text[1].x0, body.x0 + h / 35);
  EXPECT_FLOAT_EQ(renderer.text[1].y0, body.y0 + h / 3 + h / 35);
  EXPECT_EQ(renderer.text[2].colour, 0xFF00FF00u);
  EXPECT_EQ(renderer.text[2].text, u"PLAY");
  EXPECT_EQ(renderer.text[3].op, "end");
  EXPECT_EQ(renderer.quads.size(), 2u);  // no icon on a caption key
}

TEST_F(MotionKeyTest, KeysDrawInTheViewsLargeTextStyle) {
  qimtest::CaptureRig rig(320, 240);
  CMotionKey key;
  key.SetCaption("EXIT", 0xFFFF0000u);
  key.Draw(nullptr);
  ASSERT_FALSE(renderer.text.empty());
  // The rig's view is not the game's view and has no style; the keys pass what the view holds.
  EXPECT_EQ(renderer.text[0].style, rig.view->GetLargeTextStyle());
}

// ---- key sets ------------------------------------------------------------------------------

TEST_F(MotionKeyTest, KeySetTakesAtMost255Keys) {
  // Labels are the key's index plus one, kept in a byte map where 0 means background, so 255 keys
  // are the most that can be told apart. A null key takes up no place, and the 256th key is
  // dropped. Labels are given out by Update even when the set has no view.
  RZ::CKeySet set(nullptr);
  std::vector<std::unique_ptr<CMotionKey>> keys;
  set.AddKey(nullptr);
  for (int i = 0; i < 256; ++i) {
    keys.push_back(std::make_unique<CMotionKey>());
    set.AddKey(keys.back().get());
  }
  EXPECT_EQ(set.GetKeyCount(), 255);
  EXPECT_EQ(set.GetKey(254), keys[254].get());
  set.Update(kDt30);
  EXPECT_EQ(keys[254]->label, 255);
}

// Two size 3 keys on row 10: a covers columns 9 to 11 and gets label 1, b covers 29 to 31 and gets
// label 2. Tests move chosen cells with Frame and then look at the charges and the label map.
class KeySetMotionTest : public MotionKeyTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since the keys load their masks through the reader that it
    // installs.
    MotionKeyTest::SetUp();
    rig = std::make_unique<qimtest::CaptureRig>(320, 240);
    set = std::make_unique<RZ::CKeySet>(rig->view.get());
    a.Setup(nullptr, nullptr, nullptr, 3);
    a.column = 10;
    a.row = 10;
    b.Setup(nullptr, nullptr, nullptr, 3);
    b.column = 30;
    b.row = 10;
    set->AddKey(&a);
    set->AddKey(&b);
    rig->Step();  // the first frame has nothing to compare with
    set->Update(kDt30);
  }
  // One camera frame in which the cells of the rectangle change, and a key-set update.
  void Frame(int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
    // Switching between 200 and 40 on each call makes the same rectangle differ from the frame
    // before; with a constant shade it would count as motion only once. A negative c0 lights
    // nothing and gives a plain grey frame.
    shade = shade == 200 ? 40 : 200;
    rig->camera.FillGrey(100);
    if (c0 >= 0) rig->camera.LightCells(c0, r0, c1, r1, shade);
    lit = c0 >= 0;
    // The camera frame must be processed before the set is updated, as the set reads the motion of
    // the newest frame.
    rig->Step();
    set->Update(kDt30);
  }
  std::unique_ptr<qimtest::CaptureRig> rig;
  std::unique_ptr<RZ::CKeySet> set;
  CMotionKey a, b;
  uint8_t shade = 40;
  bool lit = false;
};

// All nine cells of a move, so its share is 1, while b sees none. The map is indexed by row * 42 +
// column, which makes a's centre cell 430.
TEST_F(KeySetMotionTest, OnlyTheKeyUnderTheMotionCharges) {
  for (int i = 0; i < 6; ++i) Frame(9, 9, 11, 11);
  EXPECT_GT(a.charge.charge, 0.1f);
  EXPECT_EQ(b.charge.charge, 0.0f);
  EXPECT_FLOAT_EQ(set->GetLabelMotion(1), 1.0f);
  EXPECT_EQ(set->GetLabelMotion(2), 0.0f);
  EXPECT_EQ(set->GetLabelMap()[10 * RZ::kGridColumns + 10], 1);
  EXPECT_EQ(set->GetLabelMap()[10 * RZ::kGridColumns + 30], 2);
}

// Keys are painted in the order they were added. With b moved to columns 10 to 12, it takes over
// columns 10 and 11 from a, and only column 9 keeps label 1.
TEST_F(KeySetMotionTest, LaterKeysWinWhereKeysOverlap) {
  b.column = 11;
  set->Update(kDt30);
  EXPECT_EQ(set->GetLabelMap()[10 * RZ::kGridColumns + 10], 2);
  EXPECT_EQ(set->GetLabelMap()[10 * RZ::kGridColumns + 9], 1);
}

TEST_F(KeySetMotionTest, BackgroundSweepChargesNoKey) {
  // 42 x 12 = 504 cells of 1344, about 38% of the background: no key charges, and a key in
  // grace goes on to discharge.
  for (int i = 0; i < 4; ++i) Frame(9, 9, 11, 11);
  const float charged = a.charge.charge;
  ASSERT_GT(charged, 0.0f);
  // The sweep covers both keys, whose 18 cells do not count as background: 486 of 1326 cells move,
  // a share of about 0.367, just above 0.35. Twelve frames, 0.4 seconds, give a time to leave its
  // grace and lose charge.
  for (int i = 0; i < 12; ++i) Frame(0, 9, 41, 20);
  EXPECT_GE(set->GetLabelMotion(0), 0.35f);
  EXPECT_LT(a.charge.charge, charged);
  EXPECT_EQ(b.charge.charge, 0.0f);
}

TEST_F(KeySetMotionTest, BackgroundBelowTheLimitStillCharges) {
  // 42 x 10 cells with the keys' 18 inside: 402 of 1326 background cells, about 30%.
  for (int i = 0; i < 8; ++i) Frame(0, 9, 41, 18);
  EXPECT_LT(set->GetLabelMotion(0), 0.35f);
  EXPECT_GT(a.charge.charge, 0.0f);
  EXPECT_GT(b.charge.charge, 0.0f);
}

// The grey jumps between 30 and 220 on each frame, so the cells under both keys change along with
// all the others. Even 20 such frames in a row must not add any charge.
TEST_F(KeySetMotionTest, FullFrameFlashChargesNothing) {
  for (int i = 0; i < 20; ++i) {
    rig->camera.FillGrey(i % 2 == 0 ? 30 : 220);
    rig->Step();
    set->Update(kDt30);
  }
  EXPECT_EQ(a.charge.charge, 0.0f);
  EXPECT_EQ(b.charge.charge, 0.0f);
}

// The map is built anew at each update, so no trace of the old label stays behind. The nine cells
// that move now count among 1335 background cells, as b still holds its own nine.
TEST_F(KeySetMotionTest, DisablingAKeyTakesItOffTheMapAtTheNextUpdate) {
  a.SetEnabled(false);
  Frame(9, 9, 11, 11);
  EXPECT_EQ(set->GetLabelMap()[10 * RZ::kGridColumns + 10], 0);
  // Its cells are background now.
  EXPECT_GT(set->GetLabelMotion(0), 0.0f);
}

}  // namespace
