// The alarm through setitimer: ITIMER_REAL raises SIGALRM, ITIMER_VIRTUAL (CPU time) SIGVTALRM.
#include "platform/interval_alarm.h"

#include <sys/time.h>

#include <cmath>
#include <csignal>

namespace qm::platform {
namespace {

// ITIMER_VIRTUAL advances only while the process itself runs in user mode, so a program blocked or
// asleep does not move it; ITIMER_REAL counts wall-clock time.
int AlarmTimer(bool cpuTime) { return cpuTime ? ITIMER_VIRTUAL : ITIMER_REAL; }
int AlarmSignal(bool cpuTime) { return cpuTime ? SIGVTALRM : SIGALRM; }

}  // namespace

void StartIntervalAlarm(double seconds, bool cpuTime, AlarmHandler handler) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigaction(AlarmSignal(cpuTime), &action, nullptr);
  itimerval timer{};
  // The seconds are split into whole and fractional parts: 2.5 gives tv_sec 2 and tv_usec 500000.
  // it_interval stays zero, so the alarm fires once.
  timer.it_value.tv_sec = static_cast<time_t>(seconds);
  timer.it_value.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
  // An all-zero it_value would disarm the timer, so a request below a microsecond (0.0000001) is
  // raised to 1 µs.
  if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
  setitimer(AlarmTimer(cpuTime), &timer, nullptr);
}

void StopIntervalAlarm(bool cpuTime) {
  itimerval timer{};
  // The timer is disarmed before SIG_DFL goes back, so a late alarm cannot reach the default
  // action, which ends the process.
  setitimer(AlarmTimer(cpuTime), &timer, nullptr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(AlarmSignal(cpuTime), &action, nullptr);
}

}  // namespace qm::platform
