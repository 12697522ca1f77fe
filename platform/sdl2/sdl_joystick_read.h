// One read of an SDL joystick, shared by the first stick and the control device.
#pragma once
#include <SDL.h>

#include "platform/input_devices.h"

namespace qm::platform {

// The stick's axes, hats and buttons as SDL reports them; false when it is gone (or none).
bool ReadSdlJoystick(SDL_Joystick* stick, RawJoystick& joystick);

}  // namespace qm::platform
