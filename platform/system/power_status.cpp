/*
 * Answers the battery questions from one of three sources. GetPowerInterface prefers the pointer
 * set through testing::SetPowerInterface; otherwise ProcessPower chooses between a fake and the
 * SDL reader on its first call and keeps that choice. The SDL reader queries again on each call,
 * so its answers follow the machine, while the fake's stay fixed.
 */
#include "platform/system/power_status.h"

#include <SDL.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qim::sys {
namespace {

class CSdlPowerStatus final : public IPowerStatus {
 public:
  bool IsLaptop() override {
    const SDL_PowerState state = Read(nullptr);
    // These states imply a battery; "no battery" and "unknown" both count as not a laptop.
    return state == SDL_POWERSTATE_ON_BATTERY || state == SDL_POWERSTATE_CHARGING || state == SDL_POWERSTATE_CHARGED;
  }
  int GetPowerSrc() override { return Read(nullptr) == SDL_POWERSTATE_ON_BATTERY ? kPowerOnBattery : kPowerOnMains; }
  int GetPercentBatteryLife() override {
    int percent = -1;
    Read(&percent);
    // SDL gives -1 when it cannot tell the charge, and that is reported as full.
    if (percent < 0) return 100;
    return percent > 100 ? 100 : percent;
  }

 private:
  static SDL_PowerState Read(int* percent) {
    int seconds = 0, value = -1;
    const SDL_PowerState state = SDL_GetPowerInfo(&seconds, &value);
    if (percent != nullptr) *percent = value;
    return state;
  }
};

class CFakePowerStatus final : public IPowerStatus {
 public:
  CFakePowerStatus(int percent, bool charging) : m_Percent(percent), m_Charging(charging) {}
  bool IsLaptop() override { return true; }
  int GetPowerSrc() override { return m_Charging ? kPowerOnMains : kPowerOnBattery; }
  int GetPercentBatteryLife() override { return m_Percent; }

 private:
  int m_Percent;
  bool m_Charging;
};

IPowerStatus* g_TestPower = nullptr;

IPowerStatus* ProcessPower() {
  // The environment is read once, so changing the variable later has no effect.
  static std::unique_ptr<IPowerStatus> power = []() -> std::unique_ptr<IPowerStatus> {
    int percent = 0;
    bool charging = false;
    const char* fake = std::getenv("QIM_FAKE_BATTERY");
    if (fake != nullptr && ParseFakeBattery(fake, &percent, &charging)) {
      return std::make_unique<CFakePowerStatus>(percent, charging);
    }
    return std::make_unique<CSdlPowerStatus>();
  }();
  return power.get();
}

}  // namespace

bool ParseFakeBattery(const char* text, int* percent, bool* charging) {
  if (text == nullptr) return false;
  std::string_view in(text);
  bool isCharging = false;
  const size_t comma = in.find(',');
  if (comma != std::string_view::npos) {
    if (in.substr(comma + 1) != "charging") return false;
    isCharging = true;
    in = in.substr(0, comma);
  }
  int value = 0;
  const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), value);
  // The number must fill the whole text, so "50%" is refused. "37,charging" gives 37 and true,
  // "150" gives 100, and "37," already failed above. The outputs are written only on success.
  if (error != std::errc() || end != in.data() + in.size() || in.empty()) return false;
  if (value < 0) value = 0;
  if (value > 100) value = 100;
  *percent = value;
  *charging = isCharging;
  return true;
}

IPowerStatus* GetPowerInterface() { return g_TestPower != nullptr ? g_TestPower : ProcessPower(); }

namespace testing {
// The pointer is not owned: the caller keeps the object alive until it sets another or null.
void SetPowerInterface(IPowerStatus* power) { g_TestPower = power; }
}  // namespace testing

}  // namespace qim::sys
