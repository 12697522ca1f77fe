// The engine's threads and timing primitives: threads made at one of the priority codes and
// stopped by a flag and a join (never killed), the caller's thread id, the sleep, and the smoothed
// CPU-share meter of the mixer.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/thread_priority.h"

namespace qm::audio {

// Priority codes of CreateEngineThread: 0 normal, 1 highest (stream and record threads),
// 2 time-critical (mixer), -1 below normal; any other code keeps the system default.
inline constexpr int kPriorityNormal = 0;
inline constexpr int kPriorityHighest = 1;
inline constexpr int kPriorityTimeCritical = 2;
inline constexpr int kPriorityBelowNormal = -1;
platform::ThreadPriority PriorityForCode(int code);

// Real-time scheduling for the raised priorities, off unless a setting asks for it.
void SetRealTimeThreadPriorities(bool allowed);

// One engine thread. The body runs until it returns; it polls StopRequested between its steps.
class EngineThread {
 public:
  EngineThread(std::function<void(EngineThread&)> body, int priorityCode);
  ~EngineThread();  // stops and joins
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
  // Asks the body to end and waits until it has.
  void Stop();
  // Whether the system took the requested priority (a refusal leaves the thread running).
  bool PriorityTaken() const { return priorityTaken_.load(std::memory_order_acquire); }
  bool Running() const { return running_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> priorityTaken_{false};
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// Starts a thread at once at the priority of the code; null when the system cannot make one.
std::unique_ptr<EngineThread> CreateEngineThread(std::function<void(EngineThread&)> body, int priorityCode);

std::thread::id GetCallerThreadId();
// Gives up the processor for `ms` milliseconds of real time; 0 only yields. Never moves a clock.
void SleepMs(uint32_t ms);

// The smoothed share of time spent inside a measured block, on the engine counter's low 32 bits.
struct CpuUsageRecord {
  uint32_t blockStart = 0;
  uint32_t blockEnd = 0;
  uint32_t previousBlockEnd = 0;
  float busySum = 0.0f;
  float periodSum = 0.0f;
};

// Stores the counter's low 32 bits as the block start.
void ReadPerformanceCounter(CpuUsageRecord& record);
// Ends the block and answers the smoothed CPU share in percent; the mixer passes 0.9.
float UpdateCpuUsage(CpuUsageRecord& record, float smoothing);

}  // namespace qm::audio
