// Capture-device choice, format negotiation and the start paths, over a fake capture backend;
// then the same code over GStreamer with the test cameras.
#include "capture/webcam_capture.h"

#include "capture/webcam_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/registry_key.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/shell_services.h"
#include "platform/registry/settings_store.h"
#include "platform/video/capture_devices.h"
#include "platform/video/test_cameras.h"
#include "tests/support/temp_dir.h"

namespace {

using qim::video::CaptureFormat;
using qim::video::StartOutcome;
using RZ::CWebcamCapture;

// ---- fakes ---------------------------------------------------------------------------------

struct Tried {
  int32_t width, height;
  // Needed so that whole lists of tried sizes can be compared with EXPECT_EQ, order included.
  bool operator==(const Tried& o) const { return width == o.width && height == o.height; }
};

// A camera's format settings held in plain fields. A test fills in what is supported and how a
// refusal behaves, runs the negotiation, then reads back the list of tries and the final format.
class FakeStreamConfig : public qim::video::IStreamConfig {
 public:
  CaptureFormat current{640, 480, 30.0f};
  // Affects GetFormat only. SetFormat still accepts sizes while this is false, which lets a test
  // fail just the read-back after a successful set.
  bool readable = true;
  std::vector<Tried> supported;  // sizes accepted
  // A camera that drops to this size whenever a size is refused (0 x 0: keeps its format).
  Tried on_refusal{0, 0};
  // Accepts, yet reads back another size.
  bool lies = false;
  // Sizes in the order they were asked for, refused ones included.
  std::vector<Tried> tried;

  bool GetFormat(CaptureFormat* f) override {
    if (!readable) return false;
    *f = current;
    return true;
  }
  bool SetFormat(int32_t w, int32_t h, float fps) override {
    tried.push_back({w, h});
    // Each request has to ask for 30 frames a second, even when the camera's current rate is
    // lower, such as 15.
    EXPECT_EQ(fps, 30.0f);
    for (const Tried& s : supported) {
      if (s.width == w && s.height == h) {
        // With lies set, a request for 352x288 returns true but leaves 353x288 as the current
        // format.
        current = lies ? CaptureFormat{w + 1, h, 30.0f} : CaptureFormat{w, h, 30.0f};
        return true;
      }
    }
    // Runs only after the whole supported list has failed to match. The rate is kept, so a refused
    // try on 640x480 at 30 can leave 176x144 at 30.
    if (on_refusal.width > 0) current = {on_refusal.width, on_refusal.height, current.fps};
    return false;
  }
};

// The state behind the fake backend: the answers it gives at each step and a record of what was
// asked. It lives outside the backend because a capture object owns its backend, and the test
// still has to set and inspect these values.
struct FakeWorld {
  bool build_ok = true;
  bool list_ok = true;
  std::vector<std::u16string> names{u"Cam A", u"Cam B"};
  bool select_ok = true;
  bool has_config = true;
  FakeStreamConfig config;
  bool connect_ok = true;
  StartOutcome run = StartOutcome::kRunning;
  // Stays -1 until SelectDevice is called, so a test can tell "no device was touched" from "device
  // 0 was chosen".
  int selected = -1;
  bool connected = false;
  int runs = 0;
  int stops = 0;
  qim::video::FrameSink* sink = nullptr;
};

// The backend factory takes no arguments, so the fakes find their world through this pointer. They
// use it without a null check, so it has to be set for as long as any fake backend can still be
// called.
FakeWorld* g_world = nullptr;

class FakeBackend : public qim::video::ICaptureBackend {
 public:
  bool BuildGraph() override { return g_world->build_ok; }
  bool ListDevices(size_t max, std::vector<std::u16string>* names) override {
    if (!g_world->list_ok) return false;
    // Respects the caller's limit as a real backend would: with 40 names and a limit of 31, the
    // first 31 are returned.
    names->assign(g_world->names.begin(), g_world->names.begin() + std::min(max, g_world->names.size()));
    return true;
  }
  bool SelectDevice(size_t index) override {
    // The index is recorded even when the selection is set to fail, so the tests can see which
    // device was attempted.
    g_world->selected = static_cast<int>(index);
    return g_world->select_ok;
  }
  qim::video::IStreamConfig* StreamConfig() override { return g_world->has_config ? &g_world->config : nullptr; }
  bool Connect(qim::video::FrameSink* sink) override {
    g_world->sink = sink;
    g_world->connected = g_world->connect_ok;
    return g_world->connect_ok;
  }
  StartOutcome Run() override {
    ++g_world->runs;
    return g_world->run;
  }
  void Stop() override { ++g_world->stops; }
};

// Used both as the registered factory, for tests that go through StartWebcam, and called directly
// by tests that build their own capture object.
std::unique_ptr<qim::video::ICaptureBackend> MakeFake() { return std::make_unique<FakeBackend>(); }

// What the chooser was called with, and what it answers.
struct ChooserLog {
  int calls = 0;
  int32_t count = 0;
  std::u16string n0, n1, n2;
  bool n2_null = false;
  // The index the chooser will return; -1 stands for no choice made.
  int32_t answer = -1;
} g_chooser;

// The shell's camera chooser, recording what it is asked.
class CChooserShell final : public RZ::CNullShellServices {
 public:
  int32_t ChooseCaptureDevice(int32_t count, const CSmallWString* n0, const CSmallWString* n1,
                              const CSmallWString* n2) override {
    ++g_chooser.calls;
    g_chooser.count = count;
    g_chooser.n0 = n0 ? std::u16string(n0->View()) : u"";
    g_chooser.n1 = n1 ? std::u16string(n1->View()) : u"";
    // A missing third name and an empty one both end up as an empty string below, so the null case
    // is recorded separately.
    g_chooser.n2_null = n2 == nullptr;
    g_chooser.n2 = n2 ? std::u16string(n2->View()) : u"";
    return g_chooser.answer;
  }
};
CChooserShell g_chooserShell;

// Writes raw bytes rather than text, so that tests can store values with odd lengths or embedded
// zeros.
void StoreBytes(const std::string& bytes) {
  RZ::CRegistryKey key;
  key.WriteBinary(RZ::kCaptureDeviceNameValue, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void StoreName(std::u16string_view name) {
  std::string bytes;
  // Each UTF-16 unit is stored low byte first and no terminator is added: "C" becomes the bytes 43
  // 00, and "Cam B" takes 10 bytes.
  for (char16_t u : name) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  StoreBytes(bytes);
}

std::string StoredBytes() {
  RZ::CRegistryKey key;
  // The buffer gets the stored value's own size, so a comparison with the result covers length as
  // well as content.
  std::string bytes(key.GetValueSize(RZ::kCaptureDeviceNameValue), '\0');
  key.ReadBinary(RZ::kCaptureDeviceNameValue, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// One space as a UTF-16 unit, low byte first. The explicit length of 2 is needed because a string
// built from the bare literal would stop at the zero byte and hold one byte only.
const std::string kBlank("\x20\x00", 2);

// Gives each test a fresh fake world, chooser log and settings directory, and hooks the fakes into
// the global backend factory and shell. TearDown undoes those hooks, because they would otherwise
// reach into later tests.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings directory differs from test to test, so stores loaded by an earlier one must
    // not be used again.
    qim::SettingsStore::ForgetLoadedStores();
    g_world = &world;
    g_chooser = ChooserLog();
    RZ::SetCaptureBackendFactory(MakeFake);
    RZ::SetShellServices(&g_chooserShell);
    RZ::SetCameraError(RZ::kCameraErrorNone);
    // 352x288 is left out on purpose of the accepted sizes: the fake starts at 640x480, is refused
    // 352x288 and settles on 320x240, the size the tests below expect.
    world.config.supported = {{320, 240}, {176, 144}, {160, 120}};
  }
  void TearDown() override {
    // Has to come before g_world is cleared, since releasing the capture stops its backend and the
    // fake's Stop writes to the world.
    RZ::FreeWebcam();
    RZ::SetCaptureBackendFactory(nullptr);
    RZ::SetShellServices(nullptr);
    RZ::SetCameraError(RZ::kCameraErrorNone);
    g_world = nullptr;
    qim::SettingsStore::ForgetLoadedStores();
  }

  // Builds and starts a capture object over the fake world.
  bool Start(CWebcamCapture& capture) {
    // A failed build is only recorded here and the start is still tried, as the helper returns a
    // value and cannot use ASSERT.
    EXPECT_TRUE(capture.BuildCaptureGraph());
    return capture.StartCapture();
  }

  qimtest::TempDir dir;
  // Declared after dir because it takes its path. Members are also destroyed in reverse order, so
  // the variable is restored before the directory object goes away.
  qimtest::ScopedEnv config_home{"QIM_CONFIG_HOME", dir.path().c_str()};
  FakeWorld world;
};

// ---- device choice -------------------------------------------------------------------------

TEST_F(CaptureTest, DeviceChoiceTable) {
  struct Case {
    const char* what;
    std::vector<std::u16string> names;
    std::u16string stored;  // empty: nothing stored
    int32_t answer;
    int want_device;
    int want_calls;
    int32_t want_count;
    bool want_n2_null;
    // The index found through the stored name or given by the chooser. It is -1 when device 0 was
    // taken without either, which is how a fallback differs from a real choice of device 0.
    int want_matched;
  };
  // A sole device is taken without asking. Otherwise the stored name is looked up with case
  // respected, and the chooser is asked only if nothing matches. Its answer must be a valid index:
  // with two devices, 2 and -7 both lead to device 0 with no match. When two devices share the
  // stored name, the later index is taken.
  const std::vector<Case> cases = {
      {"one device, any stored name", {u"Cam A"}, u"Other", 0, 0, 0, 0, false, -1},
      {"stored name chooses the second", {u"Cam A", u"Cam B"}, u"Cam B", 0, 1, 0, 0, false, 1},
      {"unknown name asks the chooser", {u"Cam A", u"Cam B"}, u"Other", 1, 1, 1, 2, true, 1},
      {"no stored name asks too", {u"Cam A", u"Cam B"}, u"", 0, 0, 1, 2, true, 0},
      {"chooser gives none", {u"Cam A", u"Cam B"}, u"", -1, 0, 1, 2, true, -1},
      {"chooser out of range", {u"Cam A", u"Cam B"}, u"", 2, 0, 1, 2, true, -1},
      {"chooser far out of range", {u"Cam A", u"Cam B"}, u"", 1000000, 0, 1, 2, true, -1},
      {"chooser negative", {u"Cam A", u"Cam B"}, u"", -7, 0, 1, 2, true, -1},
      {"five devices, three names", {u"A", u"B", u"C", u"D", u"E"}, u"X", 4, 4, 1, 5, false, 4},
      {"equal names: the later wins", {u"Cam", u"Cam", u"Other"}, u"Cam", 0, 1, 0, 0, false, 1},
      {"case differs: no match", {u"cam a", u"Cam A"}, u"CAM A", 0, 0, 1, 2, true, 0},
      {"blank stored name asks again", {u"Cam A", u"Cam B"}, u" ", -1, 0, 1, 2, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qim::SettingsStore::ForgetLoadedStores();
    // Assigning over the member keeps its address, so g_world remains valid while the previous
    // row's results are wiped.
    world = FakeWorld();
    world.config.supported = {{320, 240}};
    world.names = c.names;
    g_chooser = ChooserLog();
    g_chooser.answer = c.answer;
    {
      RZ::CRegistryKey key;
      // The rows share one settings directory. Writing an empty value removes the name left by the
      // previous row, so that a row with no stored name really starts without one.
      key.WriteBinary(RZ::kCaptureDeviceNameValue, nullptr, 0);
    }
    if (!c.stored.empty()) StoreName(c.stored);

    CWebcamCapture capture(MakeFake());
    ASSERT_TRUE(Start(capture));
    EXPECT_EQ(world.selected, c.want_device);
    EXPECT_EQ(capture.GetChosenDevice(), c.want_device);
    EXPECT_EQ(capture.GetMatchedDevice(), c.want_matched);
    EXPECT_EQ(g_chooser.calls, c.want_calls);
    EXPECT_EQ(capture.GetDeviceCount(), static_cast<int32_t>(c.names.size()));
    // Rows that expect a call have at least two devices, so reading names[1] is within bounds;
    // names[2] is read only when a third name is expected.
    if (c.want_calls) {
      EXPECT_EQ(g_chooser.count, c.want_count);
      EXPECT_EQ(g_chooser.n0, c.names[0]);
      EXPECT_EQ(g_chooser.n1, c.names[1]);
      EXPECT_EQ(g_chooser.n2_null, c.want_n2_null);
      if (!c.want_n2_null) {
        EXPECT_EQ(g_chooser.n2, c.names[2]);
      }
    }
    EXPECT_FALSE(capture.IsCameraTaken());
  }
}

// With no shell set, an unknown stored name ends the same way as a chooser that gives no answer:
// device 0, and no match recorded.
TEST_F(CaptureTest, NoChooserTakesTheFirst) {
  RZ::SetShellServices(nullptr);
  StoreName(u"Other");
  CWebcamCapture capture(MakeFake());
  ASSERT_TRUE(Start(capture));
  EXPECT_EQ(world.selected, 0);
  EXPECT_EQ(capture.GetMatchedDevice(), -1);
}

TEST_F(CaptureTest, NamelessDevicesGetTheUnknownName) {
  world.names = {u"", u"Cam B"};
  CWebcamCapture capture(MakeFake());
  ASSERT_TRUE(Start(capture));
  // The text table's entry, or the key itself while no table is loaded.
  EXPECT_EQ(capture.GetDeviceName(0), GetText("UNKNOW_DEVICE_NAME"));
  EXPECT_FALSE(capture.GetDeviceName(0).IsEmpty());
  EXPECT_EQ(capture.GetDeviceName(1).View(), u"Cam B");
  // Two devices make 0 and 1 the valid indices. One past the end and a negative index give an
  // empty name.
  EXPECT_TRUE(capture.GetDeviceName(2).IsEmpty());
  EXPECT_TRUE(capture.GetDeviceName(-1).IsEmpty());
}

TEST_F(CaptureTest, AtMost31Devices) {
  world.names.clear();
  // The letters wrap after 26, so "Cam A" appears again at index 26. That does no harm here,
  // because nothing is stored and the device is chosen by index.
  for (int i = 0; i < 40; ++i) world.names.push_back(u"Cam " + std::u16string(1, u'A' + i % 26));
  // The last index that a list of 31 allows, so the limit is checked at its edge.
  g_chooser.answer = 30;
  CWebcamCapture capture(MakeFake());
  ASSERT_TRUE(Start(capture));
  EXPECT_EQ(capture.GetDeviceCount(), 31);
  EXPECT_EQ(g_chooser.count, 31);
  EXPECT_EQ(world.selected, 30);
}

// The stored value is read with its real size.
TEST_F(CaptureTest, StoredNameBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    int want_device;
  };
  // The length is spelled out because the text contains zero bytes: five characters at two bytes
  // each.
  const std::string cam_b("C\0a\0m\0 \0B\0", 10);
  std::string long_name;
  // Builds 300 characters, 600 bytes, to check that an overlong value simply fails to match.
  for (int i = 0; i < 300; ++i) long_name += std::string("x\0", 2);
  // The "Z" row has 11 bytes, read as five whole units with the odd byte ignored. The row with an
  // embedded zero has seven units, but the sixth is zero, so the name ends after "Cam B". A single
  // byte makes no whole unit and matches nothing.
  const std::vector<Case> cases = {
      {"exact", cam_b, 1},
      {"odd trailing byte dropped", cam_b + "Z", 1},
      {"embedded zero ends it", cam_b + std::string("\0\0Q\0", 4), 1},
      {"one byte is nothing", std::string("C"), 0},
      {"long value never matches", long_name, 0},
  };
  // Without a chooser the two outcomes are easy to tell apart: a match selects device 1, anything
  // else falls back to device 0.
  RZ::SetShellServices(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreBytes(c.bytes);
    // Cleared so that the previous row's index cannot satisfy this row's check.
    world.selected = -1;
    CWebcamCapture capture(MakeFake());
    ASSERT_TRUE(Start(capture));
    EXPECT_EQ(world.selected, c.want_device);
  }
}

// ---- start paths ---------------------------------------------------------------------------

TEST_F(CaptureTest, StartPathsTable) {
  struct Case {
    const char* what;
    void (*setup)(FakeWorld&);
    // A camera in use elsewhere counts as a successful start. Callers have to look at
    // IsCameraTaken as well as the return value.
    bool want_start;
    bool want_taken;
    bool want_blank;  // the stored name became " "
    int want_runs;
  };
  // The rows fail at successive steps: listing, selecting, format, connecting, running. A failure
  // before a device is picked leaves the stored name alone, and one after it blanks the name, so
  // the next start does not go straight back to that device. A refused connection is reported as
  // taken, just like a busy result from Run, but without Run having been called.
  const Case cases[] = {
      {"runs", [](FakeWorld&) {}, true, false, false, 1},
      {"no devices", [](FakeWorld& w) { w.names.clear(); }, false, false, false, 0},
      {"no enumerator", [](FakeWorld& w) { w.list_ok = false; }, false, false, false, 0},
      {"cannot connect", [](FakeWorld& w) { w.connect_ok = false; }, true, true, true, 0},
      {"busy at run", [](FakeWorld& w) { w.run = StartOutcome::kTaken; }, true, true, true, 1},
      {"run fails", [](FakeWorld& w) { w.run = StartOutcome::kFailed; }, false, false, true, 1},
      {"device cannot be taken", [](FakeWorld& w) { w.select_ok = false; }, false, false, true, 0},
      {"no size at all",
       [](FakeWorld& w) {
         // The current size is empty and every size tried is refused, so there is nothing to start
         // with.
         w.config.current = {0, 0, 30.0f};
         w.config.supported.clear();
       },
       false, false, true, 0},
      {"absurd size",
       [](FakeWorld& w) {
         // Nothing smaller is accepted, so the camera keeps 8192x8192, and the start turns that
         // down before connecting.
         w.config.current = {8192, 8192, 30.0f};
         w.config.supported.clear();
       },
       false, false, true, 0},
      {"format unreadable", [](FakeWorld& w) { w.config.readable = false; }, false, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world = FakeWorld();
    world.config.supported = {{320, 240}};
    c.setup(world);
    // Stored afresh for each row, since failing rows overwrite it with a blank. It also matches
    // the first device, which keeps the chooser out of this test.
    StoreName(u"Cam A");
    CWebcamCapture capture(MakeFake());
    EXPECT_EQ(Start(capture), c.want_start);
    EXPECT_EQ(capture.IsCameraTaken(), c.want_taken);
    EXPECT_EQ(StoredBytes() == kBlank, c.want_blank);
    EXPECT_EQ(world.runs, c.want_runs);
  }
}

// After a failed build, StartCapture has to return before it selects or runs anything, and the
// getters must still answer, with null or zero.
TEST_F(CaptureTest, NothingStartsOnAGraphThatWasNotBuilt) {
  world.build_ok = false;
  CWebcamCapture capture(MakeFake());
  EXPECT_FALSE(capture.BuildCaptureGraph());
  EXPECT_FALSE(capture.StartCapture());
  EXPECT_EQ(world.selected, -1);
  EXPECT_EQ(world.runs, 0);
  EXPECT_EQ(capture.GetRenderer(), nullptr);
  EXPECT_EQ(capture.GetAverageFps(), 0.0f);
  EXPECT_EQ(capture.GetFpsSampleCount(), 0);
}

TEST_F(CaptureTest, TheStoreTakesTheNegotiatedSizeBeforeConnecting) {
  CWebcamCapture capture(MakeFake());
  ASSERT_TRUE(Start(capture));
  // The object passed to Connect is the capture's own frame store, already holding the negotiated
  // 320x240 by the time it is checked.
  ASSERT_EQ(world.sink, capture.GetRenderer());
  EXPECT_EQ(capture.GetRenderer()->GetWidth(), 320);
  EXPECT_EQ(capture.GetRenderer()->GetHeight(), 240);
  capture.Release();
  // A lower bound, because the number of Stop calls is not part of the contract, only that there
  // is one.
  EXPECT_GE(world.stops, 1);
  EXPECT_EQ(capture.GetRenderer(), nullptr);
  // A second release must be harmless, as the renderer is already gone.
  capture.Release();
}

// ---- the handle and the pending error ------------------------------------------------------

TEST_F(CaptureTest, HandleLifecycleAndPendingError) {
  RZ::StartWebcam();
  ASSERT_NE(RZ::GetWebcam(), nullptr);
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNone);
  // Starting is done in two steps. StartWebcam creates the handle with no size yet;
  // StartWebcamCapture picks the device, fills in the size and attaches the renderer.
  EXPECT_EQ(RZ::GetWebcam()->width, 0);
  RZ::StartWebcamCapture();
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNone);
  EXPECT_EQ(RZ::GetWebcam()->width, 320);
  EXPECT_EQ(RZ::GetWebcam()->height, 240);
  EXPECT_NE(RZ::GetWebcam()->renderer, nullptr);
  RZ::FreeWebcam();
  EXPECT_EQ(RZ::GetWebcam(), nullptr);
  RZ::StartWebcamCapture();  // no handle: nothing happens
  // Freeing twice is allowed, and does nothing the second time.
  RZ::FreeWebcam();
}

TEST_F(CaptureTest, AFailedGraphLeavesErrorOneAndIsNeverStarted) {
  world.build_ok = false;
  RZ::StartWebcam();
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNoCamera);
  // The error was already set by StartWebcam. This call must neither touch a device nor clear the
  // error.
  RZ::StartWebcamCapture();
  EXPECT_EQ(world.selected, -1);
  EXPECT_EQ(world.runs, 0);
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNoCamera);
}

TEST_F(CaptureTest, AFailedStartSetsErrorOne) {
  // The graph itself builds, so the error here can only come from the second step, which finds no
  // device to select.
  world.names.clear();
  RZ::StartWebcam();
  RZ::StartWebcamCapture();
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNoCamera);
  EXPECT_EQ(RZ::GetWebcam()->width, 0);
}

TEST_F(CaptureTest, ATakenCameraStartsWithoutError) {
  // StartCapture returns true for a taken camera, so no error is set and the taken flag is the
  // only sign of it.
  world.run = StartOutcome::kTaken;
  RZ::StartWebcam();
  RZ::StartWebcamCapture();
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNone);  // the view turns it into error 2
  EXPECT_TRUE(RZ::GetWebcam()->capture->IsCameraTaken());
}

// ---- format negotiation --------------------------------------------------------------------

TEST(FormatWalk, SizesTriedInOrder) {
  struct Case {
    const char* what;
    CaptureFormat current;
    std::vector<Tried> supported;
    Tried on_refusal;
    std::vector<Tried> want_tried;
    // The format the fake holds after the walk, whether it was set by an accepted try, changed by
    // a refusal or left alone.
    Tried want_final;
  };
  // The sizes on offer are 352x288, 320x240, 176x144 and 160x120, and only those smaller than the
  // current one are tried. The rate decides the direction: at 15 the smallest goes first, at 20
  // the largest smaller one, and at 22 or 30 a current size of 352x288 or less is left as it is. A
  // rate of zero or below counts as unknown, and then only a large picture is changed. So 320x240
  // at 20 tries 176x144, then 160x120.
  const std::vector<Case> cases = {
      {"640x480 at 30: 352x288 first", {640, 480, 30}, {{352, 288}}, {0, 0}, {{352, 288}}, {352, 288}},
      {"640x480 at 30: then 320x240 when refused",
       {640, 480, 30},
       {{320, 240}},
       {0, 0},
       {{352, 288}, {320, 240}},
       {320, 240}},
      {"640x480 at 30: all refused",
       {640, 480, 30},
       {},
       {0, 0},
       {{352, 288}, {320, 240}, {176, 144}, {160, 120}},
       {640, 480}},
      {"320x240 at 30: no change", {320, 240, 30}, {{160, 120}}, {0, 0}, {}, {320, 240}},
      {"352x288 at 22: no change", {352, 288, 22}, {{160, 120}}, {0, 0}, {}, {352, 288}},
      {"320x240 at 15: smallest first", {320, 240, 15}, {{160, 120}, {176, 144}}, {0, 0}, {{160, 120}}, {160, 120}},
      {"320x240 at 20: largest smaller first",
       {320, 240, 20},
       {{160, 120}},
       {0, 0},
       {{176, 144}, {160, 120}},
       {160, 120}},
      {"160x120 at 10: nothing smaller", {160, 120, 10}, {{160, 120}}, {0, 0}, {}, {160, 120}},
      {"rate unknown, large: size decides", {1280, 720, 0}, {{352, 288}}, {0, 0}, {{352, 288}}, {352, 288}},
      {"rate unknown, small: no change", {320, 240, 0}, {{160, 120}}, {0, 0}, {}, {320, 240}},
      {"negative rate counts as unknown", {320, 240, -5}, {{160, 120}}, {0, 0}, {}, {320, 240}},
      {"no size: largest of the table first", {0, 0, 30}, {{320, 240}}, {0, 0}, {{352, 288}, {320, 240}}, {320, 240}},
      // A camera that falls back to 176x144 on a refused try: the walk compares with the format
      // read back, so 320x240 (larger than the new current) is passed over.
      {"refusal changes the current format",
       {640, 480, 30},
       {{160, 120}},
       {176, 144},
       {{352, 288}, {160, 120}},
       {160, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeStreamConfig config;
    config.current = c.current;
    config.supported = c.supported;
    config.on_refusal = c.on_refusal;
    // A static call on the fake alone, so no device, graph or settings are involved.
    CWebcamCapture::NegotiateFormat(config);
    EXPECT_EQ(config.tried, c.want_tried);
    EXPECT_EQ(config.current.width, c.want_final.width);
    EXPECT_EQ(config.current.height, c.want_final.height);
  }
}

TEST(FormatWalk, AcceptedOnlyWhenReadBackMatches) {
  FakeStreamConfig config;
  config.supported = {{352, 288}, {320, 240}};
  config.lies = true;  // accepts, then reports a width one larger
  // The set succeeds, but 353 is read back instead of 352, and the try counts as refused.
  EXPECT_FALSE(CWebcamCapture::TrySetFormat({352, 288}, config));
  config.lies = false;
  EXPECT_TRUE(CWebcamCapture::TrySetFormat({320, 240}, config));
  config.readable = false;
  // The size is supported and the set succeeds, yet without a readable format there is no proof of
  // it, so the answer is false.
  EXPECT_FALSE(CWebcamCapture::TrySetFormat({320, 240}, config));
  EXPECT_FALSE(CWebcamCapture::TrySetFormat({100, 100}, config));
  FakeStreamConfig unreadable;
  unreadable.readable = false;
  CWebcamCapture::NegotiateFormat(unreadable);
  // The walk needs the current size and rate to decide anything. When they cannot be read, it
  // gives up without a single try.
  EXPECT_TRUE(unreadable.tried.empty());
}

// ---- over GStreamer, with the test cameras -------------------------------------------------

class TestCameraCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    qim::SettingsStore::ForgetLoadedStores();
    // Removes the fake factory, so these tests go through the default backend and the cameras
    // described in the environment variable.
    RZ::SetCaptureBackendFactory(nullptr);
    RZ::SetShellServices(&g_chooserShell);
    g_chooser = ChooserLog();
    RZ::SetCameraError(RZ::kCameraErrorNone);
    // Rate measurements outlive a single capture, so they are cleared to keep earlier frames out
    // of this test's average.
    RZ::ResetFrameRateWindow();
  }
  void TearDown() override {
    RZ::FreeWebcam();
    RZ::SetShellServices(nullptr);
    RZ::SetCameraError(RZ::kCameraErrorNone);
    qim::SettingsStore::ForgetLoadedStores();
  }
  qimtest::TempDir dir;
  qimtest::ScopedEnv config_home{"QIM_CONFIG_HOME", dir.path().c_str()};
};

TEST_F(TestCameraCapture, StoredNameChoosesTheSecondAndFramesSettleNear30) {
  // Cameras are separated by semicolons and their options by commas. The second one starts at
  // 640x480 and 30 frames a second, which forces the size to be negotiated down.
  qimtest::ScopedEnv cams(qim::video::kTestCamerasVariable, "still,name=Cam A;ball,name=Cam B,current=640x480@30");
  StoreName(u"Cam B");
  RZ::StartWebcam();
  RZ::StartWebcamCapture();
  ASSERT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNone);
  RZ::CWebcam* webcam = RZ::GetWebcam();
  ASSERT_NE(webcam, nullptr);
  EXPECT_EQ(g_chooser.calls, 0);
  EXPECT_EQ(webcam->capture->GetChosenDevice(), 1);
  EXPECT_FALSE(webcam->capture->IsCameraTaken());
  EXPECT_EQ(webcam->width, 352);  // 640x480 at 30 walks down to the first listed smaller size
  EXPECT_EQ(webcam->height, 288);

  // Six measuring windows of at least 334 ms need about 2.3 s of frames.
  auto begin = std::chrono::steady_clock::now();
  // Waits for two samples but gives up after six seconds. The check that follows asks for only
  // one, which leaves some room on a slow machine.
  while (webcam->GetFpsSampleCount() < 2 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(6)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GT(webcam->GetFpsSampleCount(), 0);
  // A wide band around 30, because the frames arrive in real time and thread scheduling shifts the
  // measured rate.
  EXPECT_GT(webcam->GetAverageFps(), 22.0f);
  EXPECT_LT(webcam->GetAverageFps(), 38.0f);
  // A start value no real frame number should equal; the call below overwrites it with the number
  // of the frame it returns.
  int32_t sequence = -100;
  RZ::CFrameAccess frame = webcam->GetNewestFrame(sequence);
  ASSERT_TRUE(frame);
  EXPECT_GT(sequence, 10);
  EXPECT_EQ(frame.width(), 352);
  EXPECT_EQ(frame.height(), 288);
  // The frame has to be let go before FreeWebcam, which destroys the store it came from.
  frame.Release();
  RZ::FreeWebcam();
}

TEST_F(TestCameraCapture, UnknownStoredNameAsksTheChooser) {
  qimtest::ScopedEnv cams(qim::video::kTestCamerasVariable, "still,name=Cam A;still,name=Cam B");
  StoreName(u"Cam Z");
  g_chooser.answer = 1;
  RZ::StartWebcam();
  RZ::StartWebcamCapture();
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNone);
  EXPECT_EQ(g_chooser.calls, 1);
  EXPECT_EQ(g_chooser.count, 2);
  EXPECT_EQ(g_chooser.n1, u"Cam B");
  EXPECT_TRUE(g_chooser.n2_null);
  EXPECT_EQ(RZ::GetWebcam()->capture->GetChosenDevice(), 1);
}

TEST_F(TestCameraCapture, UnusableCameras) {
  struct Case {
    const char* cameras;
    int32_t want_error;
    bool want_taken;
    bool want_blank;
  };
  // A camera that is busy and one that delivers only "bayer" end alike: no error, marked as taken,
  // and the stored name blanked. With no camera at all the error is set and the stored name
  // survives.
  const Case cases[] = {
      {"busy", RZ::kCameraErrorNone, true, true},
      {"bayer", RZ::kCameraErrorNone, true, true},
      {"none", RZ::kCameraErrorNoCamera, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cameras);
    qimtest::ScopedEnv cams(qim::video::kTestCamerasVariable, c.cameras);
    StoreName(u"Test Busy");
    RZ::SetCameraError(RZ::kCameraErrorNone);
    RZ::StartWebcam();
    RZ::StartWebcamCapture();
    EXPECT_EQ(RZ::GetCameraError(), c.want_error);
    EXPECT_EQ(RZ::GetWebcam()->capture->IsCameraTaken(), c.want_taken);
    EXPECT_EQ(StoredBytes() == kBlank, c.want_blank);
    // Frees the handle before the next row changes the list of cameras.
    RZ::FreeWebcam();
  }
}

// The whole road with each test picture: camera -> frame store -> camera view -> motion grid.
struct GridRun {
  int valid_updates = 0;
  int most_active_early = 0;  // analysed frames 2..10
  int most_active_late = 0;   // from analysed frame 12 on
  int updates_with_motion = 0;
  int late_updates_with_motion = 0;  // from analysed frame 4 on
};

// Runs the camera for a given number of analysed frames and reports how many grid cells moved,
// split into an early and a late stretch. It polls in real time and gives up after six seconds.
GridRun RunView(const char* cameras, int analysed_frames) {
  GridRun run;
  qimtest::ScopedEnv cams(qim::video::kTestCamerasVariable, cameras);
  // The count of analysed frames is shared by the whole process. Left over from an earlier run, it
  // would end the loop too soon and shift the early and late ranges.
  RZ::ResetMotionProcessState();
  RZ::StartWebcam();
  RZ::StartWebcamCapture();
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNone);
  // EXPECT does not leave the function and ASSERT cannot be used where a value is returned, so the
  // zeroed result is handed back by hand.
  if (RZ::GetCameraError() != RZ::kCameraErrorNone) return run;
  // No texture is passed, since only the motion grid matters here.
  RZ::CWebcamView view(RZ::GetWebcam(), nullptr);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (RZ::MotionProcessState().analysedFrames < analysed_frames && std::chrono::steady_clock::now() < give_up) {
    view.Update(1.0f / 60.0f);
    if (view.IsMotionValid()) {
      ++run.valid_updates;
      int active = 0;
      for (int32_t i = 0; i < RZ::kGridCells; ++i) active += view.GetGrid()[i] != 0;
      // Read after Update, so it already counts the frame whose grid was just examined.
      const int32_t analysed = RZ::MotionProcessState().analysedFrames;
      // Frame 11 falls in neither range, which keeps the changeover itself out of both maximums.
      // Each field keeps the busiest single update, not a sum.
      if (analysed >= 2 && analysed <= 10) run.most_active_early = std::max(run.most_active_early, active);
      if (analysed >= 12) run.most_active_late = std::max(run.most_active_late, active);
      run.updates_with_motion += active > 0;
      if (analysed >= 4) run.late_updates_with_motion += active > 0;
    }
    // Polling about every 5 ms is much faster than a camera at 30 frames a second, so few frames
    // are missed, and the loop does not hog a processor.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A run that hit the time limit shows up here rather than passing with too few frames.
  EXPECT_GE(RZ::MotionProcessState().analysedFrames, analysed_frames);
  return run;
}

TEST_F(TestCameraCapture, NoiseMovesEverywhereAndIsSuppressedFromTheEleventhFrame) {
  // Sixteen frames are needed because the late maximum starts at frame 12; a shorter run would
  // leave it at 0 without proving anything.
  GridRun run = RunView("noise,sizes=176x144", 16);
  EXPECT_GT(run.most_active_early, 537);
  EXPECT_EQ(run.most_active_late, 0);
}

TEST_F(TestCameraCapture, StillPictureShowsNoMotion) {
  GridRun run = RunView("still,sizes=176x144", 8);
  // Guards the next check: with no valid update at all, the count of late motion would be zero as
  // well.
  EXPECT_GT(run.valid_updates, 0);
  // The picture appears over the black start frame, then nothing changes.
  EXPECT_EQ(run.late_updates_with_motion, 0);
}

TEST_F(TestCameraCapture, MovingBallMovesSomeCells) {
  GridRun run = RunView("ball,sizes=176x144", 16);
  EXPECT_GT(run.updates_with_motion, 0);
  // The late figure is bounded rather than zero, because a moving ball, unlike noise, may still be
  // seen after the eleventh frame.
  EXPECT_LE(run.most_active_late, 537);
}

TEST_F(TestCameraCapture, WithoutTestCamerasAndWithoutACameraThereIsNoCamera) {
  // A null value removes the variable for this test, so real devices are looked for and the result
  // depends on the machine.
  qimtest::ScopedEnv off(qim::video::kTestCamerasVariable, nullptr);
  if (!qim::video::EnumerateCaptureDevices().empty()) GTEST_SKIP() << "this machine has a camera";
  RZ::StartWebcam();
  // Building the graph needs no camera. The missing device is noticed only when the capture is
  // started.
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNone);
  RZ::StartWebcamCapture();
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNoCamera);
  // The handle and its capture object remain after the failed start, so they can still be queried
  // and must still be freed.
  EXPECT_EQ(RZ::GetWebcam()->capture->GetDeviceCount(), 0);
  RZ::FreeWebcam();
}

}  // namespace
