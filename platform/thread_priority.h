// Scheduling priority of the calling thread, best effort: the sound engine's threads ask for more
// than the default, and a system that refuses keeps them running at the priority they have.
#pragma once

namespace qm::platform {

enum class ThreadPriority { kUnchanged, kBelowNormal, kNormal, kHighest, kTimeCritical };

// Sets the calling thread's priority. The raised priorities use a lower niceness; real-time
// scheduling (round robin) is asked for only when allowRealTime is set, since a busy real-time
// thread can starve the machine. Answers whether the system took the request; a refusal is no error.
bool SetCurrentThreadPriority(ThreadPriority priority, bool allowRealTime);

}  // namespace qm::platform
