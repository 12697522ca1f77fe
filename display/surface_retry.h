// The display's surface call loop: a call on a busy surface is repeated at once, and one on a lost
// surface is repeated once what was lost is restored. A restore that fails takes the display out of
// use and ends the loop.
#pragma once
#include "platform/display/display_result.h"

namespace qm {

// A lost surface that cannot be restored takes the display out of use, unless the program asked
// to run on while inactive.
void MarkDisplayNotReady();

// Calls `operation` until it is neither busy nor lost; `restore` brings back what was lost and
// answers false when it cannot. The last result: SurfaceLost only when a restore failed.
template <typename Operation, typename Restore>
platform::DisplayResult RetryWhileBusy(Operation&& operation, Restore&& restore) {
  for (;;) {
    const platform::DisplayResult result = operation();
    if (result == platform::DisplayResult::WasStillDrawing) continue;
    if (result != platform::DisplayResult::SurfaceLost) return result;
    if (!restore()) {
      MarkDisplayNotReady();
      return result;
    }
  }
}

}  // namespace qm
