/*
 * Keeps one process-wide record of the power state and serves the warnings and the gauge from it.
 * InitBattery decides whether the machine is a laptop, and without that the other steps return
 * early. BatteryCheck refreshes the source and charge, and DrawBatteryGauge reads only those
 * stored values, so drawing never asks the power interface.
 */
#include "game/shell/battery.h"

#include <memory>

#include "capture/capture_renderer.h"
#include "engine/foundation/sound/sound.h"
#include "platform/system/power_status.h"

namespace {

struct CBatteryState {
  qim::sys::IPowerStatus* power = nullptr;
  bool laptop = false;
  int powerSource = 255;
  int percent = 100;
  bool gaugeAllowed = false;
  float pollTimer = 0.0f;
  // Shared by both kinds of warning and started at 0 by InitBattery, so even a nearly empty
  // battery stays silent for the first 30 s. A low warning also delays the next critical one by 30
  // s.
  float sinceWarning = 0.0f;
  RZ::CTextureRecord* gauge = nullptr;
  std::unique_ptr<CSound> low;
  std::unique_ptr<CSound> critical;
  int lowWarnings = 0;
  int criticalWarnings = 0;
};

CBatteryState g_Battery;

constexpr float kPollSeconds = 5.0f;
constexpr float kCriticalEvery = 30.0f;
constexpr float kLowEvery = 90.0f;

// Coordinates are in an 800 x 600 layout: at 1600 x 1200, x = 305 becomes 610. The gauge texture
// must be loaded before the call.
void Quad(float x0, float y0, float x1, float y1, float u0, float u1, uint32_t colour) {
  const float sx = static_cast<float>(RZ::CaptureScreenWidth()) / 800.0f;
  const float sy = static_cast<float>(RZ::CaptureScreenHeight()) / 600.0f;
  RZ::CCaptureQuad q;
  q.shadingType = RZ::kShadingSprite;
  q.baseTexture = g_Battery.gauge;
  q.colour = colour;
  q.x0 = x0 * sx;
  q.y0 = y0 * sy;
  q.x1 = x1 * sx;
  q.y1 = y1 * sy;
  q.u0 = u0;
  q.u1 = u1;
  RZ::CaptureDrawQuad(q);
}

}  // namespace

void InitBattery() {
  g_Battery.low.reset();
  g_Battery.critical.reset();
  g_Battery.power = qim::sys::GetPowerInterface();
  g_Battery.laptop = false;
  g_Battery.powerSource = 255;
  g_Battery.percent = 100;
  g_Battery.pollTimer = 0.0f;
  g_Battery.sinceWarning = 0.0f;
  g_Battery.lowWarnings = g_Battery.criticalWarnings = 0;
  if (g_Battery.power == nullptr) return;
  g_Battery.laptop = g_Battery.power->IsLaptop();
  // Only the source is read here; the percentage stays at 100 until the first poll.
  if (g_Battery.laptop) g_Battery.powerSource = g_Battery.power->GetPowerSrc();
}

void BatteryCheck(float dt) {
  if (!g_Battery.laptop || g_Battery.power == nullptr) return;
  g_Battery.sinceWarning += dt;
  g_Battery.pollTimer += dt;
  if (g_Battery.pollTimer < kPollSeconds) return;
  g_Battery.pollTimer = 0.0f;
  g_Battery.powerSource = g_Battery.power->GetPowerSrc();
  int percent = g_Battery.power->GetPercentBatteryLife();
  // A negative reading becomes 0 and so falls in the critical range.
  g_Battery.percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  if (g_Battery.powerSource != qim::sys::kPowerOnBattery) return;
  bool critical = false;
  if (g_Battery.percent <= 6) {
    if (g_Battery.sinceWarning < kCriticalEvery) return;
    critical = true;
  } else if (g_Battery.percent <= 13) {
    if (g_Battery.sinceWarning < kLowEvery) return;
  } else {
    return;
  }
  g_Battery.sinceWarning = 0.0f;
  // Both sounds are built at the first warning, so a machine that never warns never loads them.
  if (g_Battery.low == nullptr) g_Battery.low = std::make_unique<CSound>("snd_battery_low.wav");
  if (g_Battery.critical == nullptr) g_Battery.critical = std::make_unique<CSound>("snd_battery_critical.wav");
  if (critical) {
    g_Battery.critical->Play(1.0f);
    ++g_Battery.criticalWarnings;
  } else {
    g_Battery.low->Play(1.0f);
    ++g_Battery.lowWarnings;
  }
}

void DrawBatteryGauge() {
  if (!g_Battery.laptop || !g_Battery.gaugeAllowed || g_Battery.powerSource != qim::sys::kPowerOnBattery) return;
  if (g_Battery.gauge == nullptr) g_Battery.gauge = RZ::CaptureLoadTexture("batteryb.dds");
  // The split between green and red: at 50 % it lies at 400, halfway from 309 to 491. At 100 % the
  // red part has no width.
  const float end = 309.0f + (491.0f - 309.0f) * static_cast<float>(g_Battery.percent) / 100.0f;
  Quad(305.0f, 581.0f, 495.0f, 598.0f, 0.0f, 1.0f, 0xFFFFFFFFu);
  Quad(309.0f, 585.0f, end, 594.0f, 0.0f, 0.5f, 0xFF00FF00u);
  Quad(end, 585.0f, 491.0f, 594.0f, 0.5f, 1.0f, 0xFFFF0000u);
}

void FreeBattery() {
  RZ::CaptureReleaseTexture(g_Battery.gauge);
  g_Battery.low.reset();
  g_Battery.critical.reset();
}

void SetBatteryGaugeAllowed(bool allowed) { g_Battery.gaugeAllowed = allowed; }

namespace battery_testing {
int BatteryPercent() { return g_Battery.percent; }
bool IsOnBattery() { return g_Battery.powerSource == qim::sys::kPowerOnBattery; }
int LowWarnings() { return g_Battery.lowWarnings; }
int CriticalWarnings() { return g_Battery.criticalWarnings; }
}  // namespace battery_testing
