// The engine's threads and timing: priority codes, threads stopped by a flag and a join, the
// engine clock apart from the program's, the sleep, and the CPU-share meter.
#include <gtest/gtest.h>

#include <atomic>

#include "audio/engine_clock.h"
#include "audio/engine_threads.h"
#include "platform/clock.h"

namespace qm::audio {
namespace {

using platform::ThreadPriority;

TEST(EngineThreadsTest, PriorityCodesMapToPriorities) {
  const struct {
    int code;
    ThreadPriority priority;
  } cases[] = {{0, ThreadPriority::kNormal},       {1, ThreadPriority::kHighest},
               {2, ThreadPriority::kTimeCritical}, {-1, ThreadPriority::kBelowNormal},
               {3, ThreadPriority::kUnchanged},    {-7, ThreadPriority::kUnchanged}};
  for (const auto& c : cases) EXPECT_EQ(PriorityForCode(c.code), c.priority) << "code " << c.code;
}

// Every code gives a running thread, whether or not the system took the priority, and the
// thread ends by its stop flag and a join.
TEST(EngineThreadsTest, ThreadsRunAtAnyPriorityAndStopByJoin) {
  for (int code : {0, 1, 2, -1, 3}) {
    std::atomic<int> passes{0};
    auto thread = CreateEngineThread(
        [&passes](EngineThread& self) {
          while (!self.StopRequested()) {
            passes.fetch_add(1);
            SleepMs(1);
          }
        },
        code);
    ASSERT_NE(thread, nullptr);
    while (passes.load() < 3) SleepMs(1);
    thread->Stop();
    EXPECT_FALSE(thread->Running()) << "code " << code;
    const int after = passes.load();
    SleepMs(5);
    EXPECT_EQ(passes.load(), after) << "the body ran on after the stop";
  }
}

TEST(EngineThreadsTest, DestroyingAThreadStopsIt) {
  std::atomic<bool> ended{false};
  {
    auto thread = CreateEngineThread(
        [&ended](EngineThread& self) {
          while (!self.StopRequested()) SleepMs(0);
          ended = true;
        },
        kPriorityTimeCritical);
  }
  EXPECT_TRUE(ended.load());
}

TEST(EngineThreadsTest, CallerThreadIdsDifferBetweenThreads) {
  std::thread::id other;
  auto thread = CreateEngineThread([&other](EngineThread&) { other = GetCallerThreadId(); }, kPriorityNormal);
  thread->Stop();
  EXPECT_NE(other, GetCallerThreadId());
  EXPECT_EQ(GetCallerThreadId(), GetCallerThreadId());
}

// Engine sleeps never move the program's clock, even a manual one.
TEST(EngineClockTest, SleepingLeavesTheProgramClockAlone) {
  platform::ManualClock programClock(1000);
  platform::Clock* previous = platform::InstallClock(&programClock);
  SleepMs(0);
  SleepMs(2);
  EXPECT_EQ(programClock.Milliseconds(), 1000u);
  EXPECT_EQ(programClock.SleptMs(), 0u);
  platform::InstallClock(previous);
}

TEST(EngineClockTest, MonotonicClockNeverGoesBack) {
  uint64_t last = ReadEngineCounter();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = ReadEngineCounter();
    EXPECT_GE(now, last);
    last = now;
  }
}

TEST(EngineClockTest, ManualClockAdvancesFromAnyThread) {
  ManualEngineClock clock(5000);
  EngineClock* previous = InstallEngineClock(&clock);
  auto thread = CreateEngineThread([&clock](EngineThread&) { clock.AdvanceMs(250); }, kPriorityNormal);
  thread->Stop();
  EXPECT_EQ(GetEngineClockMs(), 255u);
  clock.SetUs(uint64_t{0x1'0000'0000} * 1000 + 7000);  // past 2^32 ms: the 32-bit answer wraps
  EXPECT_EQ(GetEngineClockMs(), 7u);
  InstallEngineClock(previous);
}

class CpuUsageTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = InstallEngineClock(&clock_); }
  void TearDown() override { InstallEngineClock(previous_); }

  // One measured block: `busyUs` inside, then `idleUs` until the next one.
  float Block(CpuUsageRecord& record, uint64_t busyUs, uint64_t idleUs) {
    ReadPerformanceCounter(record);
    clock_.AdvanceUs(busyUs);
    const float share = UpdateCpuUsage(record, 0.9f);
    clock_.AdvanceUs(idleUs);
    return share;
  }

  ManualEngineClock clock_{1'000'000};
  EngineClock* previous_ = nullptr;
};

TEST_F(CpuUsageTest, FirstAnswerIsNearlyZeroAndAQuarterBusyConvergesOn25) {
  CpuUsageRecord record;
  EXPECT_LT(Block(record, 6250, 18750), 1.0f);
  float share = 0.0f;
  for (int i = 0; i < 100; ++i) share = Block(record, 6250, 18750);
  EXPECT_NEAR(share, 25.0f, 0.5f);
}

// The counter's low 32 bits wrap between two readings; the intervals still come out right.
TEST_F(CpuUsageTest, CounterWrapBetweenReadingsMeasuresRight) {
  clock_.SetUs(0xFFFF'0000ull);
  CpuUsageRecord record;
  record.previousBlockEnd = static_cast<uint32_t>(clock_.Microseconds() - 25000);
  float share = 0.0f;
  for (int i = 0; i < 100; ++i) share = Block(record, 12500, 12500);
  EXPECT_NEAR(share, 50.0f, 0.5f);
}

}  // namespace
}  // namespace qm::audio
