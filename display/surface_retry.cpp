// The display's surface call loop (see surface_retry.h).
#include "display/surface_retry.h"

#include "runtime/run_loop.h"
#include "runtime/system_flags.h"

namespace qm {

void MarkDisplayNotReady() {
  if (!AlwaysActiveFlag) DisplayReadyFlag = 0;
}

}  // namespace qm
