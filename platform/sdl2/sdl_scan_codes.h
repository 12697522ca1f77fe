// SDL's physical keys in the system's scan-code numbering.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace qm::platform {

// The scan code of the key at an SDL scancode's place (Up 200, keypad Enter 156), 0 for keys the
// numbering has no code for.
uint8_t ScanCodeOfSdlScancode(SDL_Scancode scancode);

}  // namespace qm::platform
