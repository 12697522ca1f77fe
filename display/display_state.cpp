// The display's process-wide state.
#include "display/display_state.h"

#include "platform/constant_init.h"

namespace qm {

DisplayState TheDisplay;
// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT DeviceCapabilities DeviceCaps;

void ResetDisplayState() {
  TheDisplay = DisplayState{};
  DeviceCaps = DeviceCapabilities{};
}

}  // namespace qm
