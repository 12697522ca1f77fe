// A one-shot alarm after a number of seconds, of wall-clock time or of the process's own CPU time,
// that calls a signal handler: what a run limit needs to stop a program that never yields.
#pragma once

namespace qm::platform {

using AlarmHandler = void (*)(int);

// Installs `handler` and starts the alarm; `seconds` is held to at least a microsecond. A second
// alarm of the same clock replaces the first.
void StartIntervalAlarm(double seconds, bool cpuTime, AlarmHandler handler);
// Stops the alarm of that clock and puts the default handling back.
void StopIntervalAlarm(bool cpuTime);

}  // namespace qm::platform
