// Thread priorities on Linux: niceness per thread (setpriority on the thread id), and SCHED_RR
// when real-time scheduling is allowed.
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qm::platform {
namespace {

// Lower niceness means more CPU time. kNormal and kUnchanged fall to the default of 0, and
// kBelowNormal yields with 5.
int NicenessFor(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::kBelowNormal:
      return 5;
    case ThreadPriority::kHighest:
      return -5;
    case ThreadPriority::kTimeCritical:
      return -10;
    default:
      return 0;
  }
}

bool SetRealTime(ThreadPriority priority) {
  const int lowest = sched_get_priority_min(SCHED_RR);
  sched_param parameter{};
  // Counted up from the round-robin minimum, so both levels stay inside the scheduler's range and
  // kTimeCritical ranks above kHighest.
  parameter.sched_priority = priority == ThreadPriority::kTimeCritical ? lowest + 10 : lowest + 5;
  return pthread_setschedparam(pthread_self(), SCHED_RR, &parameter) == 0;
}

}  // namespace

bool SetCurrentThreadPriority(ThreadPriority priority, bool allowRealTime) {
  if (priority == ThreadPriority::kUnchanged) return true;
  const bool raised = priority == ThreadPriority::kHighest || priority == ThreadPriority::kTimeCritical;
  // When real-time is not allowed or is refused, raised priorities fall back to negative niceness.
  if (raised && allowRealTime && SetRealTime(priority)) return true;
  // On Linux, setpriority on a thread id changes only that thread, not the whole process.
  const auto thread = static_cast<id_t>(gettid());
  return setpriority(PRIO_PROCESS, thread, NicenessFor(priority)) == 0;
}

}  // namespace qm::platform
