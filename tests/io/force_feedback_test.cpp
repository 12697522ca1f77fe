// The control device and force feedback on the headless backend's recording fakes: the effects
// each FORCE command plays, the order of its checks, the checklist of devices, and a change of
// device making the effects anew on the new one.
#include "io/force_feedback.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "io/io_commands.h"
#include "io/joystick_state.h"
#include "platform/headless/fake_control_devices.h"
#include "platform/headless/scripted_input.h"
#include "resources/command_ids.h"
#include "runtime/checklist.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

using platform::ForceEffect;
using platform::ForceEffectKind;
using platform::kEffectEndless;
using platform::headless::RecordedForceCall;
using Kind = RecordedForceCall::Kind;

class ForceFeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    ReleaseForceEffects();
    ResetChecklist();
    Reset();
  }
  static void Reset() {
    platform::headless::ResetHeadlessPlatform();
    ForceFeedbackState = ForceFeedbackStateRecord{};
    ControlDeviceName.clear();
    PendingErrorCode = 0;
    PendingErrorIsWarning = 0;
  }

  // Runs a command's handler on hand-made words: [command][operands...]. Answers where it goes on.
  static std::ptrdiff_t Run(int32_t id, std::vector<int32_t> numbers) {
    std::vector<ValueCell> cells(numbers.size());
    std::vector<DecodedWord> words(numbers.size() + 2);
    for (std::size_t i = 0; i != numbers.size(); ++i) {
      cells[i].i = numbers[i];
      words[i + 1].cell = &cells[i];
    }
    return Dispatch(id, words.data());
  }
  static std::ptrdiff_t RunText(int32_t id, const std::string& text) {
    ValueCell cell{};
    StoreStringResult(cell, text);
    std::array<DecodedWord, 3> words{};
    words[1].cell = &cell;
    const std::ptrdiff_t moved = Dispatch(id, words.data());
    FreeText(cell.s);
    return moved;
  }
  static std::ptrdiff_t Dispatch(int32_t id, DecodedWord* words) {
    for (const CommandRegistration& row : kControlDeviceFamily.rows) {
      if (row.id == id) return row.handler(words) - words;
    }
    ADD_FAILURE() << "no handler for " << id;
    return 0;
  }

  // A force-feedback stick chosen, with the recording of its set-up dropped.
  static void ChooseStick(const std::string& name = "Force Stick") {
    platform::headless::AttachFakeControlDevice(name, true);
    RunText(kCmdSetControlDevice, name);
    platform::headless::ClearRecordedForceCalls();
  }
  // The parameters of the last effect made or changed.
  static RecordedForceCall LastEffect() {
    const auto& calls = platform::headless::RecordedForceCalls();
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
      if (call->kind == Kind::Create || call->kind == Kind::Update) return *call;
    }
    return {};
  }
};

// Each command's effect as the device receives it: magnitudes x 100, polar hundredths of a
// degree, and lengths in microseconds, 0 ms endless and any other delay + 50 ms.
TEST_F(ForceFeedbackTest, EachCommandPlaysItsEffect) {
  ChooseStick();
  const struct {
    int32_t id;
    std::vector<int32_t> operands;
    int slot;
    ForceEffectKind kind;
    int32_t direction, magnitude;
    uint32_t duration, period;
  } rows[] = {
      {kCmdForceUp, {50}, kForceSlotUp, ForceEffectKind::Constant, 18000, 5000, 100000, 0},
      {kCmdForceDown, {100}, kForceSlotDown, ForceEffectKind::Constant, 0, 10000, 100000, 0},
      {kCmdForceLeft, {1}, kForceSlotLeft, ForceEffectKind::Constant, 9000, 100, 100000, 0},
      {kCmdForceRight, {0}, kForceSlotRight, ForceEffectKind::Constant, 27000, 0, 100000, 0},
      {kCmdForceAngle, {50, 90, 1500}, kForceSlotAngle, ForceEffectKind::Constant, 9000, 5000, 1550000, 0},
      {kCmdForceAngle, {50, 360, 500}, kForceSlotAngle, ForceEffectKind::Constant, 36000, 5000, 550000, 0},
      {kCmdForceShoot, {80, 0}, kForceSlotShoot, ForceEffectKind::Constant, 0, 8000, kEffectEndless, 0},
      {kCmdForceChainsaw, {50, 1500}, kForceSlotChainsaw, ForceEffectKind::Periodic, 0, 5000, 1550000, 50000},
      {kCmdForceImpact, {20, 1}, kForceSlotImpact, ForceEffectKind::Periodic, 0, 2000, 51000, 100000},
  };
  for (const auto& row : rows) {
    platform::headless::ClearRecordedForceCalls();
    EXPECT_EQ(Run(row.id, row.operands), static_cast<std::ptrdiff_t>(row.operands.size() + 1)) << row.id;
    const RecordedForceCall call = LastEffect();
    EXPECT_EQ(call.kind, Kind::Update) << row.id;  // made when the stick was chosen
    EXPECT_EQ(call.slot, row.slot) << row.id;
    EXPECT_EQ(call.effect.kind, row.kind) << row.id;
    EXPECT_TRUE(call.effect.polar) << row.id;
    EXPECT_EQ(call.effect.direction, row.direction) << row.id;
    EXPECT_EQ(call.effect.magnitude, row.magnitude) << row.id;
    EXPECT_EQ(call.effect.durationMicros, row.duration) << row.id;
    EXPECT_EQ(call.effect.periodMicros, row.period) << row.id;
    EXPECT_EQ(call.effect.gain, 10000) << row.id;
    EXPECT_EQ(platform::headless::RecordedForceCalls().back().kind, Kind::Start) << row.id;
    EXPECT_EQ(PendingErrorCode, 0) << row.id;
  }
}

TEST_F(ForceFeedbackTest, WaterIsTwoDampersAlongTheDiagonal) {
  ChooseStick();
  Run(kCmdForceWaterEffect, {40, 200});
  std::vector<RecordedForceCall> dampers;
  for (const RecordedForceCall& call : platform::headless::RecordedForceCalls()) {
    if (call.kind == Kind::Update) dampers.push_back(call);
  }
  ASSERT_EQ(dampers.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const ForceEffect& effect = dampers[static_cast<std::size_t>(i)].effect;
    EXPECT_EQ(dampers[static_cast<std::size_t>(i)].slot, kForceSlotWater1 + i);
    EXPECT_EQ(effect.kind, ForceEffectKind::Damper);
    EXPECT_FALSE(effect.polar);
    EXPECT_EQ(effect.directionX, i == 0 ? 1 : -1);
    EXPECT_EQ(effect.directionY, i == 0 ? 1 : -1);
    EXPECT_EQ(effect.positiveCoefficient, 2000);
    EXPECT_EQ(effect.negativeCoefficient, 0);
    EXPECT_EQ(effect.positiveSaturation, 10000);
    EXPECT_EQ(effect.negativeSaturation, 0);
    EXPECT_EQ(effect.deadBand, 0);
    EXPECT_EQ(effect.durationMicros, 250000u);
  }
}

// The checks in their order: no device (a warning, whatever the numbers), then the magnitude, the
// angle and the delay; every path goes on after the operands.
TEST_F(ForceFeedbackTest, ChecksComeInTheirOrder) {
  const struct {
    bool chosen;
    int32_t id;
    std::vector<int32_t> operands;
    RuntimeErrorCode error;
    bool warning;
  } rows[] = {
      {false, kCmdForceUp, {50}, 4101, true},
      {false, kCmdForceAngle, {500, 500, -1}, 4101, true},
      {false, kCmdForceNoEffect, {}, 4101, true},
      {false, kCmdForceAutoCenterOn, {}, 4101, true},
      {true, kCmdForceUp, {101}, 4102, false},
      {true, kCmdForceDown, {-1}, 4102, false},
      {true, kCmdForceAngle, {50, 361, 100}, 4104, false},
      {true, kCmdForceAngle, {50, -1, -1}, 4104, false},
      {true, kCmdForceAngle, {101, 361, -1}, 4102, false},
      {true, kCmdForceChainsaw, {50, -1}, 4103, false},
      {true, kCmdForceWaterEffect, {100, -5}, 4103, false},
      {true, kCmdForceImpact, {100, 0}, 0, false},
  };
  for (const auto& row : rows) {
    Reset();
    if (row.chosen) ChooseStick();
    EXPECT_EQ(Run(row.id, row.operands), static_cast<std::ptrdiff_t>(row.operands.size() + 1)) << row.id;
    EXPECT_EQ(PendingErrorCode, row.error) << row.id;
    if (row.error != 0) {
      EXPECT_EQ(PendingErrorIsWarning != 0, row.warning) << row.id;
      EXPECT_NE(LastEffect().kind, Kind::Update) << row.id;
    }
  }
}

TEST_F(ForceFeedbackTest, NoDeviceMeansAnEmptyListAndAWarning) {
  Run(kCmdPerformChecklistForControlDevices, {});
  EXPECT_EQ(Checklist.exists, 1);
  EXPECT_EQ(Checklist.count, 0);
  ControlDeviceName = "before";
  RunText(kCmdSetControlDevice, "Missing Stick");
  EXPECT_EQ(PendingErrorCode, 4001);
  EXPECT_NE(PendingErrorIsWarning, 0);
  EXPECT_EQ(ControlDeviceName, "before");
  EXPECT_EQ(ForceFeedbackState.ready, 0);
}

TEST_F(ForceFeedbackTest, TheChecklistMarksForceFeedbackDevices) {
  platform::headless::AttachFakeControlDevice("Plain Pad", false);
  platform::headless::AttachFakeControlDevice("Force Stick", true);
  Run(kCmdPerformChecklistForControlDevices, {});
  ASSERT_EQ(Checklist.count, 2);
  EXPECT_EQ(Checklist.entries[0].text, "Plain Pad");
  EXPECT_EQ(Checklist.entries[0].a, 0);
  EXPECT_EQ(Checklist.entries[1].text, "Force Stick");
  EXPECT_EQ(Checklist.entries[1].a, 1);
  EXPECT_EQ(Checklist.entries[1].d, 0);
  EXPECT_EQ(Checklist.hasValues, 1);
  EXPECT_EQ(Checklist.hasStrings, 1);
}

// A plain pad is a control device without effects: the FORCE commands answer 4101.
TEST_F(ForceFeedbackTest, APlainPadHasNoEffects) {
  platform::headless::AttachFakeControlDevice("Plain Pad", false);
  RunText(kCmdSetControlDevice, "Plain Pad");
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(ControlDeviceName, "Plain Pad");
  Run(kCmdForceUp, {50});
  EXPECT_EQ(PendingErrorCode, 4101);
  EXPECT_TRUE(platform::headless::RecordedForceCalls().empty());
}

// Choosing a device makes its ten effects, none started; choosing another lets the first one's
// go and makes them anew on the second.
TEST_F(ForceFeedbackTest, ASwitchOfDeviceMakesTheEffectsAnew) {
  platform::headless::AttachFakeControlDevice("First", true);
  platform::headless::AttachFakeControlDevice("Second", true);
  RunText(kCmdSetControlDevice, "First");
  int made = 0;
  for (const RecordedForceCall& call : platform::headless::RecordedForceCalls()) {
    EXPECT_EQ(call.kind, Kind::Create);
    EXPECT_EQ(call.device, "First");
    ++made;
  }
  EXPECT_EQ(made, platform::kForceEffectSlots);
  platform::headless::ClearRecordedForceCalls();

  RunText(kCmdSetControlDevice, "Second");
  const auto& calls = platform::headless::RecordedForceCalls();
  ASSERT_EQ(calls.size(), 1u + platform::kForceEffectSlots);
  EXPECT_EQ(calls[0].kind, Kind::ReleaseAll);
  EXPECT_EQ(calls[0].device, "First");
  for (std::size_t i = 1; i != calls.size(); ++i) {
    EXPECT_EQ(calls[i].kind, Kind::Create);
    EXPECT_EQ(calls[i].device, "Second");
  }
  EXPECT_EQ(ControlDeviceName, "Second");
  EXPECT_EQ(platform::headless::OpenFakeControlDevice(), "Second");

  // The run's end lets the device and its effects go.
  ReleaseForceEffects();
  EXPECT_EQ(ForceFeedbackState.ready, 0);
  EXPECT_EQ(platform::headless::OpenFakeControlDevice(), "");
}

// A device that offers no periodic wave form: the chainsaw and impact slots stay empty, and their
// commands do nothing, without an error, even with a magnitude out of range.
TEST_F(ForceFeedbackTest, AnEffectTheDeviceRefusedDoesNothing) {
  platform::headless::AttachFakeControlDevice("No Waves", true, false);
  RunText(kCmdSetControlDevice, "No Waves");
  platform::headless::ClearRecordedForceCalls();
  Run(kCmdForceChainsaw, {500, 10});
  Run(kCmdForceImpact, {50, 10});
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_TRUE(platform::headless::RecordedForceCalls().empty());
  Run(kCmdForceUp, {50});
  EXPECT_EQ(LastEffect().slot, kForceSlotUp);
}

TEST_F(ForceFeedbackTest, NoEffectStopsAndAutoCentreSwitches) {
  ChooseStick();
  Run(kCmdForceNoEffect, {});
  Run(kCmdForceAutoCenterOn, {});
  Run(kCmdForceAutoCenterOff, {});
  const auto& calls = platform::headless::RecordedForceCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, Kind::StopAll);
  EXPECT_EQ(calls[1].kind, Kind::Autocentre);
  EXPECT_TRUE(calls[1].on);
  EXPECT_FALSE(calls[2].on);
}

// Device names of any length are kept whole, in the program's own case.
TEST_F(ForceFeedbackTest, LongNamesAreKeptWhole) {
  const std::string name(300, 'S');
  ChooseStick(name);
  EXPECT_EQ(ControlDeviceName, name);
  EXPECT_EQ(ForceFeedbackState.ready, 1);
}

}  // namespace
}  // namespace qm
