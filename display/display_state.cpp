// The display's process-wide state.
#include "display/display_state.h"

namespace qm {

DisplayState TheDisplay;
// Constant-initialised: no start-up code writes its pages.
constinit DeviceCapabilities DeviceCaps;

void ResetDisplayState() {
  TheDisplay = DisplayState{};
  DeviceCaps = DeviceCapabilities{};
}

}  // namespace qm
