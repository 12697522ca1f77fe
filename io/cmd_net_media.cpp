// The net messages that carry memory blocks, pictures, sounds and meshes: SEND NET MESSAGE MEMBLOCK,
// IMAGE, BITMAP, SOUND and MESH, and NET MESSAGE MEMBLOCK, IMAGE, BITMAP, SOUND and MESH. Pictures,
// sounds and meshes travel in the memory-block layouts through the transfer block 257; the display,
// the sound subsystem and the 3D engine make them and read them back. A payload from a peer is
// checked against its layout before anything is made of it (ReceiveNetPicture and the others).
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "io/io_commands.h"
#include "io/net_message.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/frame_services.h"
#include "runtime/interpreter.h"
#include "runtime/memblocks.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// The display's numbers and errors for the pictures it makes.
constexpr int32_t kLastImage = 65535;
constexpr int32_t kLastBitmap = 31;
constexpr RuntimeErrorCode kErrorImageAllocation = 500;
constexpr RuntimeErrorCode kErrorImageNumber = 501;
constexpr RuntimeErrorCode kErrorBitmapAllocation = 1000;
constexpr RuntimeErrorCode kErrorBitmapNumber = 1001;
// The sound subsystem's.
constexpr int32_t kLastSound = 1025;
constexpr RuntimeErrorCode kErrorSoundAllocation = 3000;
constexpr RuntimeErrorCode kErrorSoundNumber = 3001;
// The 3D engine's.
constexpr int32_t kLastMesh = 65534;
constexpr RuntimeErrorCode kErrorMeshAllocation = 7000;
constexpr RuntimeErrorCode kErrorMeshNumber = 7001;

Memblock& TransferBlock() { return *MemblockEntry(kTransferMemblock); }

bool CheckNumber(bool inRange, RuntimeErrorCode error) {
  if (!inRange) RaiseRuntimeError(error);
  return inRange;
}

// ---- sending ----

void SendBlock(int32_t type, int32_t player, const Memblock& block, bool guaranteed) {
  BuildAndSendNetMessage(type, player, std::span<const uint8_t>(block.data, block.size), guaranteed);
}

void SendMemblock(Operands& in, bool withGuarantee) {
  const int32_t player = in.Int();
  const int32_t number = in.Int();
  const bool guaranteed = withGuarantee && in.Int() == 1;
  if (const Memblock* block = ExistingProgramMemblock(number))
    SendBlock(kNetMemblock, player, *block, guaranteed);
}

Pc CmdSendNetMessageMemblockLL(Pc at) {
  Operands in(at);
  SendMemblock(in, false);
  return in.Next();
}

Pc CmdSendNetMessageMemblockLLL(Pc at) {
  Operands in(at);
  SendMemblock(in, true);
  return in.Next();
}

// The picture made in the transfer block is sent and the block freed again.
void SendTransferBlock(int32_t type, int32_t player, bool guaranteed) {
  SendBlock(type, player, TransferBlock(), guaranteed);
  FreeMemblock(TransferBlock());
}

// A missing image sends nothing, and says nothing.
Pc CmdSendNetMessageImage(Pc at) {
  Operands in(at);
  const int32_t player = in.Int();
  const int32_t image = in.Int();
  const bool guaranteed = in.Int() == 1;
  if (CheckNumber(image >= 1 && image <= kLastImage, kErrorImageNumber) &&
      Services().display->MakeMemblockFromImage(TransferBlock(), image))
    SendTransferBlock(kNetImage, player, guaranteed);
  return in.Next();
}

// A bitmap that does not exist raises 1002 (the display's own error) and sends nothing.
Pc CmdSendNetMessageBitmap(Pc at) {
  Operands in(at);
  const int32_t player = in.Int();
  const int32_t bitmap = in.Int();
  const bool guaranteed = in.Int() == 1;
  if (CheckNumber(bitmap >= 0 && bitmap <= kLastBitmap, kErrorBitmapNumber) &&
      Services().display->MakeMemblockFromBitmap(TransferBlock(), bitmap))
    SendTransferBlock(kNetBitmap, player, guaranteed);
  return in.Next();
}

// A sound that does not exist raises 3004 while the sound engine is ready, and sends nothing.
Pc CmdSendNetMessageSound(Pc at) {
  Operands in(at);
  const int32_t player = in.Int();
  const int32_t sound = in.Int();
  const bool guaranteed = in.Int() == 1;
  if (CheckNumber(sound >= 1 && sound <= kLastSound, kErrorSoundNumber) &&
      Services().sound->MakeMemblockFromSound(TransferBlock(), sound))
    SendTransferBlock(kNetSound, player, guaranteed);
  return in.Next();
}

// A mesh that does not exist raises 7003 (the 3D engine's own error) and sends nothing.
Pc CmdSendNetMessageMesh(Pc at) {
  Operands in(at);
  const int32_t player = in.Int();
  const int32_t mesh = in.Int();
  const bool guaranteed = in.Int() == 1;
  if (CheckNumber(mesh >= 1 && mesh <= kLastMesh, kErrorMeshNumber) &&
      Services().engine3d->MakeMemblockFromMesh(TransferBlock(), mesh))
    SendTransferBlock(kNetMesh, player, guaranteed);
  return in.Next();
}

// ---- receiving ----

bool CurrentMessageIs(int32_t type) { return NetCurrentMessage.type == type; }

// Only a memory-block message does anything, whatever the number: the block becomes a copy of the
// payload (an empty payload is refused like a block of size 0, with 5104).
Pc CmdNetMessageMemblock(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  if (!CurrentMessageIs(kNetMemblock)) return in.Next();
  Memblock* block = ProgramMemblock(number);
  if (block == nullptr) return in.Next();
  const std::vector<uint8_t>& payload = NetCurrentMessage.payload;
  if (CheckNumber(AllocateMemblock(*block, payload.size()), kErrorMemblockAllocation))
    std::memcpy(block->data, payload.data(), payload.size());
  return in.Next();
}

template <int32_t type, int32_t first, int32_t last, RuntimeErrorCode numberError,
          RuntimeErrorCode allocationError>
Pc CmdNetMessagePicture(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  if (!CurrentMessageIs(type) || NetCurrentMessage.payload.empty()) return in.Next();
  if (CheckNumber(number >= first && number <= last, numberError)) ReceiveNetPicture(number, allocationError);
  return in.Next();
}

Pc CmdNetMessageSound(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  if (!CurrentMessageIs(kNetSound) || NetCurrentMessage.payload.empty()) return in.Next();
  if (CheckNumber(number >= 1 && number <= kLastSound, kErrorSoundNumber))
    ReceiveNetSound(number, kErrorSoundAllocation);
  return in.Next();
}

Pc CmdNetMessageMesh(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  if (!CurrentMessageIs(kNetMesh) || NetCurrentMessage.payload.empty()) return in.Next();
  if (CheckNumber(number >= 1 && number <= kLastMesh, kErrorMeshNumber))
    ReceiveNetMesh(number, kErrorMeshAllocation);
  return in.Next();
}

constexpr CommandRegistration kNetMediaCommands[] = {
    {kCmdSendNetMessageMemblockLL, CmdSendNetMessageMemblockLL},
    {kCmdSendNetMessageMemblockLLL, CmdSendNetMessageMemblockLLL},
    {kCmdSendNetMessageImage, CmdSendNetMessageImage},
    {kCmdSendNetMessageBitmap, CmdSendNetMessageBitmap},
    {kCmdSendNetMessageSound, CmdSendNetMessageSound},
    {kCmdNetMessageMemblock, CmdNetMessageMemblock},
    {kCmdNetMessageSound, CmdNetMessageSound},
    {kCmdSendNetMessageMesh, CmdSendNetMessageMesh},
    {kCmdNetMessageMesh, CmdNetMessageMesh},
    {kCmdNetMessageImage,
     CmdNetMessagePicture<kNetImage, 1, kLastImage, kErrorImageNumber, kErrorImageAllocation>},
    {kCmdNetMessageBitmap,
     CmdNetMessagePicture<kNetBitmap, 0, kLastBitmap, kErrorBitmapNumber, kErrorBitmapAllocation>},
};

}  // namespace

constinit const CommandFamily kNetMediaFamily{kNetMediaCommands, {}};

}  // namespace qm
