// The monotonic engine clock and the installed-clock switch.
#include "audio/engine_clock.h"

#include <chrono>

namespace qm::audio {
namespace {

class MonotonicEngineClock : public EngineClock {
 public:
  uint64_t Microseconds() override {
    // steady_clock's epoch is arbitrary, but the clock never goes backwards, as the EngineClock
    // contract needs.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
  }
};

MonotonicEngineClock& Monotonic() {
  static MonotonicEngineClock clock;
  return clock;
}

// Null means no clock is installed, so reads fall back to the monotonic clock.
std::atomic<EngineClock*> installed{nullptr};

}  // namespace

EngineClock& CurrentEngineClock() {
  // Acquire pairs with the release side of the exchange in InstallEngineClock, so a clock
  // installed on another thread is seen fully built.
  EngineClock* clock = installed.load(std::memory_order_acquire);
  return clock ? *clock : Monotonic();
}

EngineClock* InstallEngineClock(EngineClock* clock) {
  return installed.exchange(clock, std::memory_order_acq_rel);
}

uint32_t GetEngineClockMs() { return static_cast<uint32_t>(CurrentEngineClock().Microseconds() / 1000); }

uint64_t ReadEngineCounter() { return CurrentEngineClock().Microseconds(); }

}  // namespace qm::audio
