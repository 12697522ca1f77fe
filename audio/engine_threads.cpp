// Engine threads on std::thread with best-effort priorities; the CPU-share meter.
#include "audio/engine_threads.h"

#include <chrono>

#include "audio/engine_clock.h"

namespace qm::audio {
namespace {

// Each new thread reads this once as it starts, so a change reaches only threads made afterwards.
std::atomic<bool> realTimeAllowed{false};

}  // namespace

platform::ThreadPriority PriorityForCode(int code) {
  switch (code) {
    case kPriorityNormal:
      return platform::ThreadPriority::kNormal;
    case kPriorityHighest:
      return platform::ThreadPriority::kHighest;
    case kPriorityTimeCritical:
      return platform::ThreadPriority::kTimeCritical;
    case kPriorityBelowNormal:
      return platform::ThreadPriority::kBelowNormal;
    default:
      // Any other code, such as 5, keeps the system default priority.
      return platform::ThreadPriority::kUnchanged;
  }
}

void SetRealTimeThreadPriorities(bool allowed) { realTimeAllowed.store(allowed, std::memory_order_release); }

// thread_ is the last member, so the three flags are already built when the body starts; the
// priority call runs inside the new thread, before the body.
EngineThread::EngineThread(std::function<void(EngineThread&)> body, int priorityCode)
    : thread_([this, run = std::move(body), priorityCode] {
        const bool taken = platform::SetCurrentThreadPriority(
            PriorityForCode(priorityCode), realTimeAllowed.load(std::memory_order_acquire));
        priorityTaken_.store(taken, std::memory_order_release);
        run(*this);
        running_.store(false, std::memory_order_release);
      }) {}

EngineThread::~EngineThread() { Stop(); }

void EngineThread::Stop() {
  stop_.store(true, std::memory_order_release);
  // Joining its own thread would throw, so a Stop from inside the body only sets the flag.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::unique_ptr<EngineThread> CreateEngineThread(std::function<void(EngineThread&)> body, int priorityCode) {
  try {
    return std::make_unique<EngineThread>(std::move(body), priorityCode);
  } catch (const std::system_error&) {
    return nullptr;
  }
}

std::thread::id GetCallerThreadId() { return std::this_thread::get_id(); }

void SleepMs(uint32_t ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ReadPerformanceCounter(CpuUsageRecord& record) {
  record.blockStart = static_cast<uint32_t>(ReadEngineCounter());
}

float UpdateCpuUsage(CpuUsageRecord& record, float smoothing) {
  const auto now = static_cast<uint32_t>(ReadEngineCounter());
  record.blockEnd = now;
  // Differences on the low 32 bits, unsigned, so a wrap between two readings still measures right.
  const auto period = static_cast<float>(now - record.previousBlockEnd);
  // periodSum is an exponential sum, and (1 - smoothing) times it is the weighted average: at 0.9
  // with a steady 25,000 µs period it settles at 250,000, giving 25,000; a 5,000 µs busy block
  // then adds 20 each time, so busySum settles at 200 and the answer at 20 percent.
  record.periodSum = smoothing * record.periodSum + period;
  const float averagePeriod = (1.0f - smoothing) * record.periodSum;
  const auto busy = static_cast<float>(record.blockEnd - record.blockStart);
  // A zero average period leaves busySum unchanged instead of dividing by zero.
  if (averagePeriod > 0.0f) record.busySum = smoothing * record.busySum + busy / averagePeriod * 100.0f;
  record.previousBlockEnd = now;
  return (1.0f - smoothing) * record.busySum;
}

}  // namespace qm::audio
