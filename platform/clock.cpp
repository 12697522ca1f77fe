// The real clock: monotonic milliseconds, calendar time from the system, sleeping.
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace qm::platform {
namespace {

constexpr std::chrono::microseconds kSpunTail{300};

CalendarTime FromTm(const std::tm& tm, int millisecond) {
  // std::tm counts years from 1900 and months from 0, so both are shifted to the calendar form.
  return CalendarTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,  tm.tm_hour,
                      tm.tm_min,         tm.tm_sec,     millisecond, tm.tm_wday};
}

class RealClock : public Clock {
 public:
  uint32_t Milliseconds() override {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Truncating the steady clock to 32 bits gives the wrapping count that Clock promises (about
    // 49.7 days a turn).
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
  CalendarTime UtcNow() override { return Now(false); }
  CalendarTime LocalNow() override { return Now(true); }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void WaitUntilMs(uint32_t deadline) override {
    using std::chrono::steady_clock;
    const steady_clock::time_point now = steady_clock::now();
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    // The signed difference of wrapping counts handles a deadline across the wrap: with a deadline
    // of 5 and a count of 0xFFFFFFFE, left is 7. A deadline more than 2^31 ms ahead counts as
    // passed.
    const auto left = static_cast<int32_t>(deadline - static_cast<uint32_t>(nowMs.count()));
    if (left <= 0) return;
    // The moment the millisecond count reaches the deadline.
    const steady_clock::time_point tick{nowMs + std::chrono::milliseconds(left)};
    // Waking from a sleep takes up to some tenths of a millisecond: that much is spun instead.
    std::this_thread::sleep_until(tick - kSpunTail);
    while (steady_clock::now() < tick) std::this_thread::yield();
  }

 private:
  static CalendarTime Now(bool local) {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    // The reentrant _r forms fill the local tm rather than a shared static one.
    if (local)
      localtime_r(&seconds, &tm);
    else
      gmtime_r(&seconds, &tm);
    return FromTm(tm, ms);
  }
};

RealClock gRealClock;
Clock* gClock = &gRealClock;

}  // namespace

Clock& SystemClock() { return *gClock; }

Clock* InstallClock(Clock* clock) {
  Clock* previous = gClock;
  // A null clock restores the real one. The previous clock is returned so that a test can put it
  // back.
  gClock = clock ? clock : &gRealClock;
  return previous;
}

}  // namespace qm::platform
