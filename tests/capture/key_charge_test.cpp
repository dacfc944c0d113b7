// The charge rule of a motion key, as timelines of (dt, motion) -> (state, charge).
#include "capture/key_charge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using RZ::CKeyCharge;

// Display step of 60 Hz, about 0.0167 s; the 30 Hz step below is twice as long and stands for one
// camera frame.
constexpr float kDt60 = 1.0f / 60.0f;
constexpr float kDt30 = 1.0f / 30.0f;

// One row of a timeline: the inputs of a single Update, then the state and charge expected right
// after it.
struct Step {
  float dt;
  float motion;
  int32_t state;
  float charge;
};

// Takes the key by reference and does not reset it, so a timeline carries on from the state the
// caller left and a second call can continue the first.
void RunTimeline(CKeyCharge& key, const std::vector<Step>& steps) {
  int i = 0;
  for (const Step& s : steps) {
    key.Update(s.dt, s.motion);
    EXPECT_EQ(key.state, s.state) << "step " << i;
    EXPECT_NEAR(key.charge, s.charge, 1e-5f) << "step " << i;
    ++i;
  }
}

TEST(KeyCharge, NewChargeIsIdleAndEmpty) {
  CKeyCharge key;
  EXPECT_EQ(key.state, CKeyCharge::kIdle);
  EXPECT_EQ(key.charge, 0.0f);
  EXPECT_EQ(key.chargeRate, 1.3f);
  EXPECT_EQ(key.dischargeRate, 0.65f);
  EXPECT_FALSE(key.IsCharging());
}

TEST(KeyCharge, FirstMotionOnlyArmsThenEachMotionAdds) {
  CKeyCharge key;
  // 1.3 / 30 = 0.0433 per update. The first row expects only the change of state, so after three
  // updates the charge is 2 * 0.0433 = 0.0867.
  const float add = kDt30 * 1.3f;
  RunTimeline(key, {{kDt30, 1.0f, CKeyCharge::kGrace, 0.0f},
                    {kDt30, 1.0f, CKeyCharge::kGrace, add},
                    {kDt30, 1.0f, CKeyCharge::kGrace, 2 * add}});
  EXPECT_NEAR(key.charge, 0.0867f, 1e-4f);
  EXPECT_TRUE(key.IsCharging());
}

TEST(KeyCharge, MotionInEverySecondUpdateKeepsCharging) {
  // A 30 Hz camera on a 60 Hz display: the gap update stays in grace.
  CKeyCharge key;
  float last = 0.0f;
  for (int i = 0; i < 60; ++i) {
    key.Update(kDt60, (i % 2) == 0 ? 0.5f : 0.0f);
    EXPECT_NE(key.state, CKeyCharge::kDischarging) << i;
    EXPECT_GE(key.charge, last) << i;
    last = key.charge;
  }
  // Of the 30 updates with motion, the one at i = 0 arms and the other 29 add: 29 * 0.0217 =
  // 0.628. That stays below 1, so the cap plays no part.
  EXPECT_NEAR(key.charge, 29 * kDt60 * 1.3f, 1e-4f);
}

TEST(KeyCharge, HoldsForTheGraceTimeThenDischargesToIdle) {
  CKeyCharge key;
  key.state = CKeyCharge::kGrace;
  key.charge = 0.05f;
  // 0.0833 s of grace keeps the charge; the sixth update (0.1 s) starts the discharge.
  for (int i = 0; i < 6; ++i) {
    key.Update(kDt60, 0.0f);
    EXPECT_EQ(key.charge, 0.05f) << i;
  }
  EXPECT_EQ(key.state, CKeyCharge::kDischarging);
  // The fall per update is 0.65 / 60 = 0.0108. Four falls take 0.05 down to 0.0067; the fifth is
  // larger than what is left, so the charge stops at exactly zero and the key goes idle.
  const float fall = kDt60 * 0.65f;
  RunTimeline(key, {{kDt60, 0.0f, CKeyCharge::kDischarging, 0.05f - fall},
                    {kDt60, 0.0f, CKeyCharge::kDischarging, 0.05f - 2 * fall},
                    {kDt60, 0.0f, CKeyCharge::kDischarging, 0.05f - 3 * fall},
                    {kDt60, 0.0f, CKeyCharge::kDischarging, 0.05f - 4 * fall},
                    {kDt60, 0.0f, CKeyCharge::kIdle, 0.0f}});
  EXPECT_FALSE(key.IsCharging());
}

TEST(KeyCharge, MotionDuringDischargeRearmsWithoutAdding) {
  CKeyCharge key;
  key.state = CKeyCharge::kDischarging;
  key.charge = 0.5f;
  // The arming update neither adds nor falls: the charge stays at 0.5, and the second motion adds
  // to it.
  RunTimeline(key, {{kDt30, 1.0f, CKeyCharge::kGrace, 0.5f}, {kDt30, 1.0f, CKeyCharge::kGrace, 0.5f + kDt30 * 1.3f}});
}

TEST(KeyCharge, FillsToExactlyOne) {
  CKeyCharge key;
  int updates = 0;
  // The limit of 1000 updates ends the loop if the charge never reaches 1, so the test fails
  // instead of hanging.
  while (key.charge < 1.0f && updates < 1000) {
    key.Update(kDt30, 1.0f);
    ++updates;
  }
  EXPECT_EQ(key.charge, 1.0f);
  // One arming update, then 1 / (1.3 / 30) = 23.1 -> 24 adding updates.
  EXPECT_EQ(updates, 25);
  key.Update(kDt30, 1.0f);
  EXPECT_EQ(key.charge, 1.0f);
  EXPECT_TRUE(key.IsCharging());  // full and not falling
}

TEST(KeyCharge, DisabledKeyStaysAtZeroEvenInGraceWithMotion) {
  CKeyCharge key;
  key.state = CKeyCharge::kGrace;
  key.charge = 0.4f;
  key.SetDisabled(true);
  for (int i = 0; i < 5; ++i) {
    key.Update(kDt60, 1.0f);
    EXPECT_EQ(key.charge, 0.0f) << i;
    EXPECT_EQ(key.previousCharge, 0.0f) << i;
    EXPECT_EQ(key.state, CKeyCharge::kIdle) << i;
    EXPECT_FALSE(key.IsCharging()) << i;
  }
  // The disabled updates left the key idle, so after enabling it needs a fresh arming update
  // before motion adds again.
  key.SetDisabled(false);
  key.Update(kDt60, 1.0f);  // arms only
  EXPECT_EQ(key.charge, 0.0f);
  key.Update(kDt60, 1.0f);
  EXPECT_GT(key.charge, 0.0f);
}

TEST(KeyCharge, IsChargingTable) {
  struct Row {
    float previous, charge;
    bool disabled, expected;
  } rows[] = {
      {0.0f, 0.0f, false, false},  // empty
      {0.2f, 0.3f, false, true},   // rising
      {0.3f, 0.3f, false, true},   // holding in grace
      {0.3f, 0.2f, false, false},  // falling
      {0.2f, 0.3f, true, false},   // disabled
  };
  for (const Row& r : rows) {
    CKeyCharge key;
    // Both charges are set by hand and Update is not called, so the row tests the comparison
    // alone.
    key.previousCharge = r.previous;
    key.charge = r.charge;
    key.SetDisabled(r.disabled);
    EXPECT_EQ(key.IsCharging(), r.expected) << r.previous << " -> " << r.charge;
  }
}

}  // namespace
