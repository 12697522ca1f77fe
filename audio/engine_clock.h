// The sound engine's own clock: 64-bit monotonic microseconds, apart from the program's clock
// (platform/clock.h), so that the engine's threads never move the program's time. Tests install
// a manual clock and advance it from any thread.
#pragma once
#include <atomic>
#include <cstdint>

namespace qm::audio {

class EngineClock {
 public:
  virtual ~EngineClock() = default;
  // Microseconds since an arbitrary start; never goes backwards.
  virtual uint64_t Microseconds() = 0;
};

// A clock that moves only when a test advances it; safe to read and advance from any thread.
class ManualEngineClock : public EngineClock {
 public:
  explicit ManualEngineClock(uint64_t startUs = 0) : now_(startUs) {}
  uint64_t Microseconds() override { return now_.load(std::memory_order_acquire); }
  void AdvanceMs(uint64_t ms) { now_.fetch_add(ms * 1000, std::memory_order_acq_rel); }
  void AdvanceUs(uint64_t us) { now_.fetch_add(us, std::memory_order_acq_rel); }
  void SetUs(uint64_t us) { now_.store(us, std::memory_order_release); }

 private:
  std::atomic<uint64_t> now_;
};

// The clock the engine reads: the monotonic clock unless a test installed another. Installing
// nullptr restores the monotonic clock; the previous clock is returned.
EngineClock& CurrentEngineClock();
EngineClock* InstallEngineClock(EngineClock* clock);

// Milliseconds of the engine clock, truncated to 32 bits (compare with unsigned differences).
uint32_t GetEngineClockMs();
// The engine's performance counter: the engine clock in microseconds (a frequency of 1 MHz).
uint64_t ReadEngineCounter();
inline constexpr uint64_t kEngineCounterFrequency = 1000000;

}  // namespace qm::audio
