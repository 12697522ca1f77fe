// RECORD SOUND, STOP RECORDING SOUND and SAVE SOUND. Like every sound command each starts the
// engine first, checks the sound number (3001), raises its failure only while the engine is ready,
// and skips its operands on every path.
#include <string>

#include "audio/sound_commands.h"
#include "audio/sound_recording.h"
#include "audio/sound_slots.h"
#include "audio/sound_subsystem.h"
#include "platform/files.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

// A loaded sound in the number goes first; a recording that cannot start (no capture device, a
// length beyond an hour) is 3002.
Pc RecordCommand(Operands& in, int32_t number, int64_t seconds) {
  const bool ready = InitialiseSound();
  if (!ValidSoundNumber(number)) {
    RaiseRuntimeError(kErrorSoundNumber);
    return in.Next();
  }
  if (GetSoundSlot(number)->loaded) DeleteSound(number);
  if (!RecordSound(number, seconds) && ready) RaiseRuntimeError(kErrorSoundLoadFailed);
  return in.Next();
}

Pc CmdRecordSound(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  return RecordCommand(in, number, 0);
}

Pc CmdRecordSoundFor(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t seconds = in.Int();
  return RecordCommand(in, number, seconds);
}

// Never an error: without a recording nothing happens.
Pc CmdStopRecordingSound(Pc at) {
  Operands in(at);
  InitialiseSound();
  const int number = StopRecordingSound();
  if (number != 0) ResetSoundSettings(number);
  return in.Next();
}

Pc CmdSaveSound(Pc at) {
  Operands in(at);
  const std::string name = CellText(in.String());
  const int32_t number = in.Int();
  const bool ready = InitialiseSound();
  if (!ValidSoundNumber(number)) {
    RaiseRuntimeError(kErrorSoundNumber);
    return in.Next();
  }
  if (!SaveSound(platform::ResolvePath(name), number) && ready) RaiseRuntimeError(kErrorSoundSaveFailed);
  return in.Next();
}

constexpr CommandRegistration kRecordingCommands[] = {
    {kCmdRecordSoundL, CmdRecordSound},
    {kCmdRecordSoundLL, CmdRecordSoundFor},
    {kCmdStopRecordingSound, CmdStopRecordingSound},
    {kCmdSaveSound, CmdSaveSound},
};

}  // namespace

constinit const CommandFamily kSoundRecordingCommandFamily{kRecordingCommands};

}  // namespace qm
