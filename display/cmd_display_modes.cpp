// Display-mode commands: PERFORM CHECKLIST FOR DISPLAY MODES, SET DISPLAY MODE, SCREEN WIDTH,
// HEIGHT, DEPTH, TYPE, FPS and INVALID, CHECK DISPLAY MODE, SET GAMMA.
#include <algorithm>
#include <string>

#include "display/display_commands.h"
#include "display/display_modes.h"
#include "display/display_state.h"
#include "platform/display/display_device.h"
#include "resources/command_ids.h"
#include "runtime/checklist.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// Reads and changes the display mode that the program has asked for, kept in TheDisplay, and
// answers questions about the modes the display device lists. SET DISPLAY MODE and CHECK DISPLAY
// MODE share CheckModeArguments, so both report a bad depth before a bad size. The checklist and
// CHECK DISPLAY MODE both read TheDisplay.directDraw->EnumDisplayModes() and list or match nothing
// without a display object. The four size and rate queries share one template that reads a
// DisplayState field through a member pointer.
constexpr int32_t kLowestListedDepth = 16;  // modes of 8 bits are never listed

// Only 16, 24 and 32 pass, so a program can neither set nor check an 8-bit mode.
bool ValidModeDepth(int32_t depth) { return depth == 16 || depth == 24 || depth == 32; }

// Depth is checked before the size; true when both are valid (else the error is raised).
bool CheckModeArguments(int32_t width, int32_t height, int32_t depth) {
  if (!ValidModeDepth(depth)) {
    RaiseRuntimeError(kErrorDisplayModeDepth);
    return false;
  }
  if (width <= 0 || height <= 0) {
    RaiseRuntimeError(kErrorDisplayModeSize);
    return false;
  }
  return true;
}

// The checklist holds 512 entries: modes beyond them are left out.
Pc CmdPerformChecklistForDisplayModes(Pc at) {
  ChecklistBegin(true, true);
  platform::DisplayDevice* display = TheDisplay.directDraw;
  if (display != nullptr) {
    for (const platform::DisplayMode& mode : display->EnumDisplayModes()) {
      if (mode.bitsPerPixel < kLowestListedDepth) continue;
      // Each entry's text is width x height x depth, for example 640x480x16, and a, b and c hold
      // the same three numbers.
      ChecklistEntry* entry = ChecklistAppend(std::to_string(mode.width) + "x" + std::to_string(mode.height) +
                                              "x" + std::to_string(mode.bitsPerPixel));
      // A null entry means the checklist is full, so the loop stops instead of skipping.
      if (entry == nullptr) break;
      entry->a = mode.width;
      entry->b = mode.height;
      entry->c = mode.bitsPerPixel;
    }
  }
  ChecklistEnd(display != nullptr);
  return at + 1;
}

Pc CmdSetDisplayMode(Pc at) {
  Operands in(at);
  // The operands are read in order: width, height, then depth.
  int32_t width = in.Int(), height = in.Int(), depth = in.Int();
  if (!CheckModeArguments(width, height, depth)) return in.Next();
  int32_t& emulation = TheDisplay.emulationModeFlag;
  // The requested fields change only when ResetDisplay reports success, so after a failed change
  // SCREEN WIDTH, HEIGHT and DEPTH still answer the old mode.
  if (ResetDisplay(width, height, depth, emulation, TheDisplay.requestedWidth, TheDisplay.requestedHeight,
                   TheDisplay.requestedDepth, emulation)) {
    TheDisplay.requestedWidth = width;
    TheDisplay.requestedHeight = height;
    TheDisplay.requestedDepth = depth;
    TheDisplay.requestedBitDepth = depth;
  }
  // This is set whether or not the reset succeeded, so every valid request ends the slice.
  StopFlag = 1;
  return in.Next();
}

template <int32_t DisplayState::*field>
Pc CmdScreenValue(Pc at) {
  // at[1] is the result operand, so the handler returns at + 2 to step over the command and that
  // operand.
  at[1].cell->i = TheDisplay.*field;
  return at + 2;
}

Pc CmdScreenType(Pc at) {
  // A flag of 1 answers 0 and a flag of 0 answers 1.
  at[1].cell->i = 1 - TheDisplay.systemMemoryModeFlag;
  return at + 2;
}

Pc CmdScreenInvalid(Pc at) {
  at[1].cell->i = TheDisplay.screenInvalidFlag;
  // Reading clears the flag, so a second query answers 0 until the flag is set again.
  TheDisplay.screenInvalidFlag = 0;
  return at + 2;
}

// 0 when the modes cannot be listed (no display object).
Pc CmdCheckDisplayMode(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t width = in.Int(), height = in.Int(), depth = in.Int();
  if (!CheckModeArguments(width, height, depth)) return in.Next();
  // The result is cleared only after the arguments pass, so after an error it keeps its old value.
  result = 0;
  if (TheDisplay.directDraw == nullptr) return in.Next();
  const std::vector<platform::DisplayMode>& modes = TheDisplay.directDraw->EnumDisplayModes();
  const platform::DisplayMode wanted{width, height, depth};
  // The match uses DisplayMode equality against width, height and depth together.
  result = std::find(modes.begin(), modes.end(), wanted) != modes.end() ? 1 : 0;
  return in.Next();
}

Pc CmdSetGamma(Pc at) {
  Operands in(at);
  const int32_t red = in.Int(), green = in.Int(), blue = in.Int();
  // Each channel must lie in 0 to 511, inclusive at both ends.
  auto inRange = [](int32_t value) { return value >= 0 && value <= 511; };
  if (!inRange(red) || !inRange(green) || !inRange(blue)) {
    // Only a warning is raised and the gamma stays as it was, but the slice still ends.
    RaiseRuntimeWarning(kWarningGammaRange);
  } else {
    SetGamma(red, green, blue);
  }
  StopFlag = 1;
  return in.Next();
}

constexpr CommandRegistration kDisplayModeCommands[] = {
    {kCmdPerformChecklistForDisplayModes, CmdPerformChecklistForDisplayModes},
    {kCmdSetDisplayMode, CmdSetDisplayMode},
    {kCmdScreenWidth, CmdScreenValue<&DisplayState::requestedWidth>},
    {kCmdScreenHeight, CmdScreenValue<&DisplayState::requestedHeight>},
    {kCmdScreenDepth, CmdScreenValue<&DisplayState::requestedDepth>},
    {kCmdScreenType, CmdScreenType},
    {kCmdScreenFps, CmdScreenValue<&DisplayState::framesPerSecond>},
    {kCmdScreenInvalid, CmdScreenInvalid},
    {kCmdCheckDisplayMode, CmdCheckDisplayMode},
    {kCmdSetGamma, CmdSetGamma},
};

}  // namespace

constinit const CommandFamily kDisplayModeFamily{kDisplayModeCommands, {}};

}  // namespace qm
